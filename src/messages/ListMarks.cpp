/*
 * Turns the view's selection into one flag per model row and passes the flags, with the kind of
 * change, to the model's changeMarks, which alters only the flagged rows and keeps the counters;
 * select-all replaces the selection through RowFinder.
 */
#include "ListMarks.h"

#include "RowFinder.h"

#include <QItemSelectionModel>

std::vector<char> ListMarks::selectedRows(const QItemSelectionModel &selection, int rowCount)
{
    std::vector<char> flags(size_t(qMax(rowCount, 0)), 0);
    for (const QItemSelectionRange &range : selection.selection()) {
        // Ranges under a parent are skipped, and each range is clipped to rows 0 to rowCount - 1,
        // so no range writes past the flags.
        if (!range.isValid() || range.parent().isValid())
            continue;
        const int top = qMax(range.top(), 0);
        const int bottom = qMin(range.bottom(), rowCount - 1);
        for (int row = top; row <= bottom; ++row)
            flags[size_t(row)] = 1;
    }
    return flags;
}

void ListMarks::change(MessageListModel::MarkChange change)
{
    m_model.changeMarks(selectedRows(m_selection, m_model.rowCount()), change);
}

void ListMarks::ToggleSelectedMarks()
{
    change(MessageListModel::MarkChange::Toggle);
}

void ListMarks::MarkSelectedForFetch()
{
    change(MessageListModel::MarkChange::Keep);
}

void ListMarks::MarkSelectedForDelete()
{
    change(MessageListModel::MarkChange::Delete);
}

void ListMarks::selectAll()
{
    RowFinder::selectOnly(m_selection, RowFinder::allRows(m_model));
}
