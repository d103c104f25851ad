#pragma once
// Which rows of the message list hold a text in their sender or subject,
// by the one matching rule of find and the filter lists (TextContains).

#include <QItemSelection>
#include <QStringView>

class MessageListModel;

namespace RowFinder {
// Every row whose column text contains item, as whole-row ranges of
// consecutive rows, first to last.
QItemSelection rowsContaining(const MessageListModel &model, int column, QStringView item);
} // namespace RowFinder
