#include "ListMarks.h"

#include <QItemSelectionModel>

std::vector<char> ListMarks::selectedRows(const QItemSelectionModel &selection, int rowCount)
{
    std::vector<char> flags(size_t(qMax(rowCount, 0)), 0);
    for (const QItemSelectionRange &range : selection.selection()) {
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
    const int rows = m_model.rowCount();
    if (rows == 0)
        return;
    const QItemSelection all(m_model.index(0, 0),
                             m_model.index(rows - 1, MessageListModel::ColumnCount - 1));
    // Every row ends up selected, as when each row's flag is set; done as
    // clear-then-select so that a scattered selection before it does not
    // make the selection model compare range against range.
    if (m_selection.hasSelection())
        m_selection.clearSelection();
    m_selection.select(all, QItemSelectionModel::Select);
}

QString ListMarks::deleteLabel() const
{
    return QStringLiteral("Delete ") + QString::number(m_model.deleteCount());
}

QString ListMarks::fetchLabel() const
{
    return QStringLiteral("Fetch ") + QString::number(m_model.fetchCount());
}
