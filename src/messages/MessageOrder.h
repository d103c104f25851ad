#pragma once
// How the rows of the message list compare when sorted by a column, by
// what the column means: dates by the instant they name (dates that cannot
// be read after the others, by text), priorities by rank, sizes by number,
// senders by the name the list shows and subjects by text, letter case
// ignored.

#include "MessageRow.h"

#include <QList>
#include <QStringView>

#include <vector>

namespace MessageOrder {

// 1 for the most urgent ("1", "Highest", "urgent") through 3 for normal,
// empty or unknown, to 5 for the least ("5", "Lowest", "non-urgent").
int priorityRank(QStringView priority);

// The rows' positions in sorted order, a stable sort: rows that compare
// equal keep their order, in either direction. Rows whose date or size
// cannot be read come after the others in both directions.
std::vector<int> sortedPositions(const QList<MessageRow> &rows, int column, Qt::SortOrder order);

} // namespace MessageOrder
