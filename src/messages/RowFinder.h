#pragma once
// Which rows of the message list to select, and selecting them: find, the
// filter lists and select-all all end here. Rows match by the one matching
// rule of find and the filter lists (TextContains) or by a test of their own.

#include <QItemSelection>
#include <QStringView>

#include <functional>

class MessageListModel;
struct MessageRow;
class QItemSelectionModel;

namespace RowFinder {
// Every row that passes the test, as whole-row ranges of consecutive rows,
// first to last.
QItemSelection rowsWhere(const MessageListModel &model,
                         const std::function<bool(const MessageRow &)> &test);
// Every row whose column text contains item.
QItemSelection rowsContaining(const MessageListModel &model, int column, QStringView item);
// Every row, as one range (empty for an empty list).
QItemSelection allRows(const MessageListModel &model);

// Makes rows the whole selection. The old selection is cleared first, on
// its own: comparing two scattered selections range by range is quadratic
// in the selection model, clearing and then selecting are each linear.
void selectOnly(QItemSelectionModel &selection, const QItemSelection &rows);
} // namespace RowFinder
