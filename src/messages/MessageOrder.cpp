/*
 * Computes the order of the message list for one column. Each row gets a sort key once, then a
 * stable sort of positions compares those keys. The rows themselves are never moved here: the
 * caller reorders them by the returned positions. Keys are built before sorting, so date parsing
 * and case folding run once per row rather than once per comparison.
 */
#include "MessageOrder.h"

#include "ListTexts.h"
#include "MailDate.h"
#include "MessageListModel.h"

#include <algorithm>
#include <numeric>

namespace {

// What a row is sorted by: rows that cannot be read (unread) after the
// others, then the number, then the text.
struct SortKey {
    bool unread = false;
    qint64 number = 0;
    QString text;
};

// Dates that MailDate cannot parse become unread and sort among themselves by their folded text. A
// negative size or junk score becomes unread with no text, so such rows tie and keep their order.
SortKey keyOf(const MessageRow &row, int column)
{
    SortKey key;
    switch (column) {
    case MessageListModel::ReceivedColumn:
        if (const auto instant = MailDate::parse(row.date))
            key.number = *instant;
        else
            key = {true, 0, row.date.toCaseFolded()};
        break;
    case MessageListModel::PriorityColumn:
        key.number = MessageOrder::priorityRank(row.priority);
        break;
    case MessageListModel::SizeColumn:
        if (row.octets >= 0)
            key.number = row.octets;
        else
            key.unread = true;
        break;
    case MessageListModel::JunkColumn:
        // Rows without a score after the others, as unknown sizes are.
        if (row.junkPercent >= 0)
            key.number = row.junkPercent;
        else
            key.unread = true;
        break;
    case MessageListModel::SenderColumn:
        // As the list shows it: by name, quotation marks aside.
        key.text = ListTexts::senderName(row.sender).toCaseFolded();
        break;
    default:
        key.text = MessageListModel::columnText(row, column).toCaseFolded();
        break;
    }
    return key;
}

} // namespace

namespace MessageOrder {

// Digits win over words: "2 (High)" ranks 2 because its second character is no digit, while "10"
// and "0" fall to 3. Words must match whole after trimming, with case ignored.
int priorityRank(QStringView priority)
{
    const QStringView value = priority.trimmed();
    if (!value.isEmpty() && value[0].isDigit()) {
        // "1", "2 (High)": the number as X-Priority has it.
        const int number = value[0].unicode() - '0';
        const bool single = value.size() == 1 || !value[1].isDigit();
        return single && number >= 1 && number <= 5 ? number : 3;
    }
    static const struct {
        const char *word;
        int rank;
    } words[] = {{"urgent", 1}, {"highest", 1}, {"high", 2},   {"normal", 3},
                 {"medium", 3}, {"low", 4},     {"lowest", 5}, {"non-urgent", 5}};
    for (const auto &w : words)
        if (value.compare(QLatin1String(w.word), Qt::CaseInsensitive) == 0)
            return w.rank;
    return 3;
}

std::vector<int> sortedPositions(const QList<MessageRow> &rows, int column, Qt::SortOrder order)
{
    std::vector<SortKey> keys;
    keys.reserve(size_t(rows.size()));
    for (const MessageRow &row : rows)
        keys.push_back(keyOf(row, column));
    std::vector<int> positions(size_t(rows.size()));
    std::iota(positions.begin(), positions.end(), 0);
    const bool descending = order == Qt::DescendingOrder;
    // Unread is decided before direction. Rows with sizes 500, -1 and 200 give positions 2, 0, 1
    // ascending and 0, 2, 1 descending, so the unknown size stays last both ways.
    std::stable_sort(positions.begin(), positions.end(), [&keys, descending](int a, int b) {
        const SortKey &x = keys[size_t(a)];
        const SortKey &y = keys[size_t(b)];
        if (x.unread != y.unread)
            return y.unread;
        if (x.number != y.number)
            return descending ? y.number < x.number : x.number < y.number;
        return descending ? y.text < x.text : x.text < y.text;
    });
    return positions;
}

} // namespace MessageOrder
