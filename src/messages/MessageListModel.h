#pragma once
// The rows of the message list in their current order, with the two mark
// counters. Columns: 0 "Toggle" (the mark image), 1 "Sender", 2 "Subject",
// 3 "Received", 4 "Priority", 5 "Size". Sorting reorders the rows
// themselves, so whoever reads them later sees the order on screen.

#include "MessageRow.h"

#include <QAbstractTableModel>
#include <QList>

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

    const MessageRow &row(int position) const { return m_rows.at(position); }
    const QList<MessageRow> &rows() const { return m_rows; }
    // Appends a row and counts its mark; returns its position.
    int appendRow(const MessageRow &row);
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

    // Orders the rows by the text of one column: ascending, letter case
    // ignored, rows with equal texts keeping their order. Marks, keys and
    // persistent indexes (the view's selection) go with their rows.
    void sortByColumn(int column);
    // The view's sort request; there is one direction only, so order is
    // not used.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void clear();

    qint64 deleteCount() const { return m_deleteCount; }
    qint64 fetchCount() const { return m_fetchCount; }

    // The text a column shows for a row; the sort and find work on it.
    static const QString &columnText(const MessageRow &row, int column);

Q_SIGNALS:
    void countersChanged();

private:
    QList<MessageRow> m_rows;
    qint64 m_deleteCount = 0;
    qint64 m_fetchCount = 0;
};
