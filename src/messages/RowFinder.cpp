/*
 * Builds selections of whole rows from the model's shown rows and applies them, grouping matching
 * rows into as few ranges as possible.
 */
#include "RowFinder.h"

#include "MessageListModel.h"
#include "TextMatch.h"

#include <QItemSelectionModel>

QItemSelection RowFinder::rowsWhere(const MessageListModel &model,
                                    const std::function<bool(const MessageRow &)> &test)
{
    QItemSelection found;
    const int rows = model.rowCount();
    int start = -1;
    // Ends an open run at end. With no run open it only resets start, so a failing row after
    // another failing row adds nothing.
    auto close = [&](int end) {
        if (start >= 0)
            found.append(QItemSelectionRange(model.index(start, 0),
                                             model.index(end, MessageListModel::ColumnCount - 1)));
        start = -1;
    };
    for (int i = 0; i < rows; ++i) {
        if (test(model.row(i))) {
            if (start < 0)
                start = i;
        } else {
            close(i - 1);
        }
    }
    // Matches at rows 0, 1 and 3 of five give ranges 0-1 and 3-3. This final close ends a run that
    // reaches the last row.
    close(rows - 1);
    return found;
}

QItemSelection RowFinder::rowsContaining(const MessageListModel &model, int column,
                                         QStringView item)
{
    return rowsWhere(model, [column, item](const MessageRow &row) {
        return TextContains(MessageListModel::columnText(row, column), item);
    });
}

QItemSelection RowFinder::allRows(const MessageListModel &model)
{
    const int rows = model.rowCount();
    if (rows == 0)
        return {};
    return QItemSelection(model.index(0, 0),
                          model.index(rows - 1, MessageListModel::ColumnCount - 1));
}

void RowFinder::selectOnly(QItemSelectionModel &selection, const QItemSelection &rows)
{
    if (selection.hasSelection())
        selection.clearSelection();
    if (!rows.isEmpty())
        selection.select(rows, QItemSelectionModel::Select);
}
