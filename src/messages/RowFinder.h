#pragma once
// Which rows of the message list hold a text in their sender or subject,
// by the one matching rule of find and the filter lists (TextContains).

#include <QItemSelection>
#include <QStringView>

class MessageListModel;
class QItemSelectionModel;

namespace RowFinder {
// Every row whose column text contains item, as whole-row ranges of
// consecutive rows, first to last.
QItemSelection rowsContaining(const MessageListModel &model, int column, QStringView item);

// Makes rows the whole selection. The old selection is cleared first, on
// its own: comparing two scattered selections range by range is quadratic
// in the selection model, clearing and then selecting are each linear.
void selectOnly(QItemSelectionModel &selection, const QItemSelection &rows);
} // namespace RowFinder
