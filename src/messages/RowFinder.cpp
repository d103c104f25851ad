#include "RowFinder.h"

#include "MessageListModel.h"
#include "TextMatch.h"

#include <QItemSelectionModel>

QItemSelection RowFinder::rowsContaining(const MessageListModel &model, int column,
                                         QStringView item)
{
    QItemSelection found;
    const int rows = model.rowCount();
    int start = -1;
    auto close = [&](int end) {
        if (start >= 0)
            found.append(QItemSelectionRange(model.index(start, 0),
                                             model.index(end, MessageListModel::ColumnCount - 1)));
        start = -1;
    };
    for (int i = 0; i < rows; ++i) {
        if (TextContains(MessageListModel::columnText(model.row(i), column), item)) {
            if (start < 0)
                start = i;
        } else {
            close(i - 1);
        }
    }
    close(rows - 1);
    return found;
}

void RowFinder::selectOnly(QItemSelectionModel &selection, const QItemSelection &rows)
{
    if (selection.hasSelection())
        selection.clearSelection();
    if (!rows.isEmpty())
        selection.select(rows, QItemSelectionModel::Select);
}
