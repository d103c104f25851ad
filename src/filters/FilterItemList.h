#pragma once
// The items of a filter list while it is edited: always in ascending order,
// letters compared without regard to case, duplicates and blank items kept.
// The list editor's list box shows this model.

#include <QAbstractListModel>
#include <QStringList>

class FilterItemList : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FilterItemList(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QStringList &items() const { return m_items; }
    // Replaces the items, sorted; equal items keep their given order.
    void setItems(QStringList items);
    // The first item equal to text, case ignored, or -1.
    int findExact(QStringView text) const;
    // Inserts text at its sorted place, after the items equal to it; returns
    // that position.
    int add(const QString &text);
    // Removes the item at position and returns its text.
    QString takeAt(int position);
    void clear();

    // The item to select after the one at position was taken out of a list
    // that now holds count items: the one that followed it, else the new
    // last one, else none (-1).
    static int selectionAfterTake(int position, int count);

private:
    QStringList m_items;
};
