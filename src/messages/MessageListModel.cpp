/*
 * Holds the message rows in m_rows and shows the first m_shownCount of them; rows appended while
 * holding stay hidden until holdAppendedRows(false) or a sort shows them in one insertion. Junk
 * scoring runs apart from appending: waitForScore flags and counts a row, and a single-shot timer
 * runs scoreSlice, which scores flagged rows from m_firstWaiting on for about four milliseconds
 * per turn. Two counters, one for rows marked kMarkDelete and one for all others, move with every
 * mark change and are reported through countersChanged. Sorting reorders m_rows and moves
 * persistent indexes with their rows.
 */
#include "MessageListModel.h"

#include "MarkImages.h"
#include "MessageOrder.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

MessageListModel::MessageListModel(QObject *parent)
    : QAbstractTableModel(parent), m_scoreTimer(new QTimer(this))
{
    // With interval 0 the timeout comes once control is back in the event loop, so each slice runs
    // between the view's own events.
    m_scoreTimer->setSingleShot(true);
    m_scoreTimer->setInterval(0);
    connect(m_scoreTimer, &QTimer::timeout, this, [this] { scoreSlice(false); });
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    // Held rows are not counted, so views never see an index past m_shownCount.
    return parent.isValid() ? 0 : m_shownCount;
}

int MessageListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Returns the value held for the column; toggle, size and junk columns get row.text.
const QString &MessageListModel::columnText(const MessageRow &row, int column)
{
    switch (column) {
    case SenderColumn:
        return row.sender;
    case SubjectColumn:
        return row.subject;
    case ReceivedColumn:
        return row.date;
    case PriorityColumn:
        return row.priority;
    default:
        return row.text;
    }
}

// Sender, date, size and score are formatted; other columns show what the row holds.
QString MessageListModel::displayText(const MessageRow &row, int column) const
{
    switch (column) {
    case SenderColumn:
        return ListTexts::senderName(row.sender);
    case ReceivedColumn:
        return ListTexts::receivedText(row.date, m_clock);
    case SizeColumn:
        return ListTexts::sizeText(row.octets);
    case JunkColumn:
        return ListTexts::junkText(row.junkPercent, row.junkSuggested);
    default:
        return columnText(row, column);
    }
}

void MessageListModel::setClock(ListTexts::Clock clock)
{
    m_clock = std::move(clock);
    // Only the Received texts depend on the clock, so only that column is refreshed.
    if (m_shownCount > 0)
        Q_EMIT dataChanged(index(0, ReceivedColumn), index(m_shownCount - 1, ReceivedColumn));
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    // Held rows answer nothing for any role.
    if (!index.isValid() || !isShown(index.row()))
        return {};
    const MessageRow &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(r, index.column());
    case Qt::ToolTipRole:
        // The whole sender and the date as it was sent, where the list
        // shows less.
        if (index.column() == SenderColumn || index.column() == ReceivedColumn) {
            const QString &held = columnText(r, index.column());
            if (held != displayText(r, index.column()))
                return held;
        }
        if (index.column() == JunkColumn && r.junkPercent >= 0)
            return r.junkReasons;
        return {};
    case MarkRole:
        return r.mark;
    case Qt::TextAlignmentRole:
        // The size text is padded on the left to line the numbers up.
        if (index.column() == SizeColumn || index.column() == JunkColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    case Qt::DecorationRole:
        if (index.column() == ToggleColumn)
            return MarkImages::icon(r.mark);
        return {};
    case Qt::AccessibleTextRole:
        // The toggle cell has only an image, so its accessible text names the mark's action: a
        // kMarkDelete row reads "Delete", any other "Fetch".
        if (index.column() == ToggleColumn)
            return r.mark == kMarkDelete ? QStringLiteral("Delete") : QStringLiteral("Fetch");
        return displayText(r, index.column());
    default:
        return {};
    }
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const captions[] = {"Toggle",   "Sender", "Subject", "Received",
                                           "Priority", "Size",   "Junk"};
    // Captions are indexed by section, so their order follows the column numbers.
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(captions[section])
                                                 : QVariant();
}

int MessageListModel::appendRow(const MessageRow &row)
{
    const int position = int(m_rows.size());
    m_rows.append(row);
    // The flag is cleared on the stored copy so that waitForScore counts the row once in
    // m_waitingScores; a flag carried in from the argument would skip the count.
    m_rows.last().junkToScore = false;
    if (m_scorer)
        waitForScore(m_rows.last(), position);
    if (!m_holding)
        showHeldRows();
    (row.mark == kMarkDelete ? m_deleteCount : m_fetchCount) += 1;
    // The counter just raised is the delete one for a kMarkDelete row and the fetch one otherwise;
    // listeners hear of it even while the row is held.
    Q_EMIT countersChanged();
    return position;
}

void MessageListModel::holdAppendedRows(bool hold)
{
    m_holding = hold;
    if (hold)
        return;
    // Releasing shows every held row and restarts the scoring that scoreSlice skipped while rows
    // were held.
    showHeldRows();
    if (m_waitingScores > 0)
        m_scoreTimer->start();
}

void MessageListModel::showHeldRows()
{
    const int count = int(m_rows.size());
    if (m_shownCount == count)
        return;
    // One insertion covers every held row, from the first hidden one to the last.
    beginInsertRows(QModelIndex(), m_shownCount, count - 1);
    m_shownCount = count;
    endInsertRows();
}

void MessageListModel::updateRow(int position, const MessageRow &row)
{
    MessageRow &target = m_rows[position];
    // Mark, key and waiting flag survive the update, so the counters and m_waitingScores stay
    // true; the new row's own values for them are dropped. position must lie inside m_rows.
    const QString mark = target.mark;
    const QString key = target.key;
    const bool waiting = target.junkToScore;
    target = row;
    target.mark = mark;
    target.key = key;
    target.junkToScore = waiting;
    if (m_scorer)
        waitForScore(target, position);
    // A held row sends no change, since views do not know it yet.
    if (isShown(position))
        Q_EMIT dataChanged(index(position, 0), index(position, ColumnCount - 1));
}

bool MessageListModel::updateRowByKey(const QString &key, const MessageRow &row)
{
    // Searching from the end updates the newest row when keys repeat; false when no row has the
    // key.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (m_rows[i].key == key) {
            updateRow(int(i), row);
            return true;
        }
    }
    return false;
}

void MessageListModel::setMark(int position, const QString &mark)
{
    MessageRow &target = m_rows[position];
    // An unchanged mark sends nothing; otherwise one count moves from the old mark's counter to
    // the new one's.
    if (target.mark == mark)
        return;
    (target.mark == kMarkDelete ? m_deleteCount : m_fetchCount) -= 1;
    (mark == kMarkDelete ? m_deleteCount : m_fetchCount) += 1;
    target.mark = mark;
    if (isShown(position))
        Q_EMIT dataChanged(index(position, ToggleColumn), index(position, ToggleColumn));
    Q_EMIT countersChanged();
}

void MessageListModel::setScorer(Scorer scorer)
{
    m_scorer = std::move(scorer);
    // A new scorer queues every row; none clears every score and the waiting state, so the junk
    // column reads empty.
    if (m_scorer) {
        rescoreRows();
        return;
    }
    for (MessageRow &row : m_rows) {
        row.junkPercent = -1;
        row.junkSuggested = false;
        row.junkReasons.clear();
        row.junkToScore = false;
    }
    m_waitingScores = 0;
    m_scoreTimer->stop();
    if (m_shownCount > 0)
        Q_EMIT dataChanged(index(0, JunkColumn), index(m_shownCount - 1, JunkColumn));
}

void MessageListModel::waitForScore(MessageRow &row, int position)
{
    // A row already waiting is not counted twice, though m_firstWaiting still moves down to it.
    if (!row.junkToScore) {
        row.junkToScore = true;
        ++m_waitingScores;
    }
    m_firstWaiting = std::min(m_firstWaiting, position);
    // While rows are held the timer stays off; holdAppendedRows starts it on release.
    if (!m_holding && !m_scoreTimer->isActive())
        m_scoreTimer->start();
}

void MessageListModel::rescoreRows()
{
    if (!m_scorer)
        return;
    for (int i = 0; i < m_rows.size(); ++i)
        waitForScore(m_rows[i], i);
}

void MessageListModel::scoreWaitingRows()
{
    scoreSlice(true);
}

void MessageListModel::scoreSlice(bool all)
{
    // About a frame's worth of rows at a time: a row with long first lines
    // costs a few hundred microseconds.
    constexpr qint64 kSliceNs = 4'000'000;
    // While a retrieval holds the rows, the listing has the time: the
    // waiting rows are scored once it ends.
    if (!m_scorer || m_waitingScores == 0 || (m_holding && !all))
        return;
    // With all set, as scoreWaitingRows calls it, every waiting row is scored in this one call,
    // held or not, with no time budget.
    QElapsedTimer clock;
    clock.start();
    const int count = int(m_rows.size());
    int first = -1;
    int last = -1;
    int i = m_firstWaiting;
    // Scoring starts at m_firstWaiting, below which no row waits, and stops as soon as none are
    // left.
    for (; i < count && m_waitingScores > 0; ++i) {
        MessageRow &row = m_rows[i];
        if (!row.junkToScore)
            continue;
        row.junkToScore = false;
        --m_waitingScores;
        m_scorer(row);
        if (first < 0)
            first = i;
        last = i;
        // Past the budget, i moves beyond the row just scored so the next slice resumes after it.
        if (!all && clock.nsecsElapsed() > kSliceNs) {
            ++i;
            break;
        }
    }
    // With none waiting, count serves as the start, and the next waitForScore lowers it to its own
    // row.
    m_firstWaiting = m_waitingScores > 0 ? i : count;
    // The change spans first to last, rows between them included, cut to shown rows; held rows are
    // drawn fresh when shown.
    const int shownLast = std::min(last, m_shownCount - 1);
    if (first >= 0 && first <= shownLast)
        Q_EMIT dataChanged(index(first, JunkColumn), index(shownLast, JunkColumn));
    if (m_waitingScores > 0)
        m_scoreTimer->start();
}

std::vector<char> MessageListModel::suggestedRows()
{
    // Scoring every waiting row first makes each shown row's flag current; held rows get no flag.
    scoreWaitingRows();
    std::vector<char> flags(size_t(m_shownCount), 0);
    for (int i = 0; i < m_shownCount; ++i)
        flags[size_t(i)] = m_rows[i].junkSuggested;
    return flags;
}

void MessageListModel::clear()
{
    // Sort state and scoring queue are reset too, so rows appended afterwards start unsorted with
    // none waiting.
    beginResetModel();
    m_rows.clear();
    m_shownCount = 0;
    m_deleteCount = 0;
    m_fetchCount = 0;
    m_sortColumn = -1;
    m_sortOrder = Qt::AscendingOrder;
    m_waitingScores = 0;
    m_firstWaiting = 0;
    m_scoreTimer->stop();
    endResetModel(); // whoever hears of it finds the list as it now is
    Q_EMIT countersChanged();
}

void MessageListModel::changeMarks(const std::vector<char> &selected, MarkChange change)
{
    // The flags come from a view's selection: they are for shown rows.
    const int count = int(std::min<size_t>(selected.size(), size_t(m_shownCount)));
    int first = -1;
    int last = -1;
    for (int i = 0; i < count; ++i) {
        if (!selected[size_t(i)])
            continue;
        MessageRow &target = m_rows[i];
        // Only a kMarkDelete mark counts as marked: Keep leaves any other mark as it is, while
        // Toggle and Delete turn it into kMarkDelete.
        const bool marked = target.mark == kMarkDelete;
        bool toDelete = marked;
        switch (change) {
        case MarkChange::Toggle:
            toDelete = !marked;
            break;
        case MarkChange::Keep:
            toDelete = false;
            break;
        case MarkChange::Delete:
            toDelete = true;
            break;
        }
        if (toDelete == marked)
            continue;
        target.mark = toDelete ? kMarkDelete : kMarkKeep;
        // Worked: a kMarkKeep row under Toggle becomes kMarkDelete, the delete counter rises by
        // one and the fetch counter falls by one.
        m_deleteCount += toDelete ? 1 : -1;
        m_fetchCount += toDelete ? -1 : 1;
        if (first < 0)
            first = i;
        last = i;
    }
    if (first < 0)
        return;
    // One change covers first to last, unchanged rows between them included.
    Q_EMIT dataChanged(index(first, ToggleColumn), index(last, ToggleColumn));
    Q_EMIT countersChanged();
}

void MessageListModel::sortByColumn(int column, Qt::SortOrder sortOrder)
{
    if (column < 0 || column >= ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = sortOrder;
    // Held rows are shown first so that every row takes a place in the order.
    showHeldRows();
    // Every row is placed by its score.
    if (column == JunkColumn)
        scoreWaitingRows();
    // Waiting rows may be anywhere now.
    m_firstWaiting = 0;
    const int n = int(m_rows.size());
    const std::vector<int> order = MessageOrder::sortedPositions(m_rows, column, sortOrder);
    // order[i] is the old position of the row that goes to place i; an ascending order is the
    // identity, so no layout signals are sent.
    if (std::is_sorted(order.begin(), order.end()))
        return; // already in this order: nothing moves

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newPosition(static_cast<size_t>(n));
    QList<MessageRow> sorted;
    sorted.reserve(n);
    for (int i = 0; i < n; ++i) {
        // newPosition inverts order: for order {2, 0, 1}, row 2 moves to 0, row 0 to 1 and row 1
        // to 2, and persistent indexes such as the selection follow their rows.
        newPosition[size_t(order[size_t(i)])] = i;
        sorted.append(std::move(m_rows[order[size_t(i)]]));
    }
    m_rows = std::move(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &old : from)
        to.append(index(newPosition[size_t(old.row())], old.column()));
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void MessageListModel::sort(int column, Qt::SortOrder order)
{
    // The model's sort override does just what sortByColumn does.
    sortByColumn(column, order);
}
