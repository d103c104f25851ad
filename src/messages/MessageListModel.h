#pragma once
// The rows of the message list in their current order, with the two mark
// counters. Columns: 0 "Toggle" (the mark image), 1 "Sender", 2 "Subject",
// 3 "Received", 4 "Priority", 5 "Size". Sorting reorders the rows
// themselves, so whoever reads them later sees the order on screen. The
// sender, date and size show as ListTexts makes them; where that is less
// than the row holds, the whole value is the cell's tooltip.

#include "ListTexts.h"
#include "MessageRow.h"

#include <QAbstractTableModel>
#include <QList>

class QTimer;

#include <functional>
#include <vector>

class MessageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ToggleColumn,
        SenderColumn,
        SubjectColumn,
        ReceivedColumn,
        PriorityColumn,
        SizeColumn,
        JunkColumn,
        ColumnCount
    };
    // The mark text of a row ("Mark"/"Unmark"), for any column.
    static constexpr int MarkRole = Qt::UserRole + 1;

    explicit MessageListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Every row, held ones too (see holdAppendedRows).
    const MessageRow &row(int position) const { return m_rows.at(position); }
    const QList<MessageRow> &rows() const { return m_rows; }
    // Appends a row and counts its mark; returns its position.
    int appendRow(const MessageRow &row);

    // While rows are held (a retrieval fills the list), appended rows are
    // listed and counted but kept from the views, and showHeldRows() shows
    // all of them in one insert: views and accessibility pay per insert,
    // not per row. rowCount() counts the rows shown; sorting and clearing
    // show the held rows first. Ending the hold shows them.
    void holdAppendedRows(bool hold);
    void showHeldRows();
    int heldRowCount() const { return int(m_rows.size()) - m_shownCount; }
    // Replaces the texts of a row; its mark and key stay.
    void updateRow(int position, const MessageRow &row);
    // The same for the row with this key, wherever it stands by now; false
    // when no row has it. Looks from the end, where new rows are.
    bool updateRowByKey(const QString &key, const MessageRow &row);
    void setMark(int position, const QString &mark);

    enum class MarkChange { Toggle, Keep, Delete };
    // Changes the marks of the rows flagged in selected (one flag per row,
    // in the current order), counting each change; one update for all.
    void changeMarks(const std::vector<char> &selected, MarkChange change);

    // Orders the rows by one column, by what it means (see MessageOrder),
    // rows that compare equal keeping their order. Marks, keys and
    // persistent indexes (the view's selection) go with their rows.
    void sortByColumn(int column, Qt::SortOrder order = Qt::AscendingOrder);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The column and direction of the last sort; -1 before the first sort
    // and after clear().
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    void clear();

    // Fills a row's junk cell (MessageRow::junkPercent and the rest) after
    // the row was appended or updated. Rows wait for it and are scored a
    // few milliseconds' worth at a time when the event loop has time, and
    // not while rows are held (a retrieval lists them): neither the
    // listing nor the window waits for the scores. Sorting by the "Junk"
    // column and suggestedRows() score the waiting rows first. None leaves
    // the cells empty.
    using Scorer = std::function<void(MessageRow &)>;
    void setScorer(Scorer scorer);
    // Scores every row again, as after learning changed the scores; the
    // rows keep their cells until then.
    void rescoreRows();
    // Scores the waiting rows now.
    void scoreWaitingRows();
    // Rows waiting for their score.
    qsizetype waitingScores() const { return m_waitingScores; }
    // The positions of the rows in the junk band, of the shown rows (any
    // waiting row scored first).
    std::vector<char> suggestedRows();

    qint64 deleteCount() const { return m_deleteCount; }
    qint64 fetchCount() const { return m_fetchCount; }

    // The text a row holds for a column as the server sent it, which find
    // and the filter lists match; empty for "Toggle" and "Size".
    static const QString &columnText(const MessageRow &row, int column);
    // The text the list shows for it.
    QString displayText(const MessageRow &row, int column) const;
    // The time, zone and locale that dates are shown in.
    void setClock(ListTexts::Clock clock);

Q_SIGNALS:
    void countersChanged();

private:
    bool isShown(int position) const { return position < m_shownCount; }

    QList<MessageRow> m_rows;
    int m_shownCount = 0; // the first rows, those the views know of
    bool m_holding = false;
    qint64 m_deleteCount = 0;
    qint64 m_fetchCount = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    ListTexts::Clock m_clock;
    // Marks a row to be scored, and has the scoring come.
    void waitForScore(MessageRow &row, int position);
    // Scores waiting rows for a few milliseconds, or all of them.
    void scoreSlice(bool all);

    Scorer m_scorer;
    qsizetype m_waitingScores = 0;
    int m_firstWaiting = 0; // no row before it waits
    QTimer *m_scoreTimer = nullptr;
};
