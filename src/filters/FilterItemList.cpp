/*
 * Holds a filter list's items as a flat Qt list model. The items are kept in case-insensitive
 * order throughout: setItems sorts the whole list, and add inserts each new item at its sorted
 * place. findExact searches with binary search, which only works because that order holds. Each
 * change is wrapped in the model's begin/end signals, so an attached view updates itself.
 */
#include "FilterItemList.h"

#include <algorithm>

namespace {
bool lessIgnoringCase(const QString &a, const QString &b)
{
    // One comparison shared by setItems and add, so findExact's search can rely on the order they
    // produce.
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}
} // namespace

FilterItemList::FilterItemList(QObject *parent) : QAbstractListModel(parent)
{
}

int FilterItemList::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invisible root has rows, and any valid parent has none.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant FilterItemList::data(const QModelIndex &index, int role) const
{
    // Rows past the end give an empty value rather than reading out of range.
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_items.at(index.row());
    return {};
}

void FilterItemList::setItems(QStringList items)
{
    beginResetModel();
    // Sorting with stable_sort keeps equal items in the order they were given. For example, "b",
    // "B", "a" becomes "a", "b", "B".
    std::stable_sort(items.begin(), items.end(), lessIgnoringCase);
    m_items = std::move(items);
    endResetModel();
}

int FilterItemList::findExact(QStringView text) const
{
    // The list is sorted by the same comparison, so the equal items form
    // one run and its start is the first of them.
    const auto it = std::lower_bound(
        m_items.cbegin(), m_items.cend(), text, [](const QString &item, QStringView wanted) {
            return QStringView(item).compare(wanted, Qt::CaseInsensitive) < 0;
        });
    if (it != m_items.cend() && QStringView(*it).compare(text, Qt::CaseInsensitive) == 0)
        return int(it - m_items.cbegin());
    return -1;
}

int FilterItemList::add(const QString &text)
{
    // upper_bound returns the place after every equal item. For example, adding "b" to "a", "B",
    // "c" gives position 2, after "B".
    const auto it = std::upper_bound(m_items.cbegin(), m_items.cend(), text, lessIgnoringCase);
    const int position = int(it - m_items.cbegin());
    beginInsertRows(QModelIndex(), position, position);
    m_items.insert(position, text);
    endInsertRows();
    return position;
}

QString FilterItemList::takeAt(int position)
{
    // position must be an existing row; the view is told about the removal around the take.
    beginRemoveRows(QModelIndex(), position, position);
    QString text = m_items.takeAt(position);
    endRemoveRows();
    return text;
}

void FilterItemList::clear()
{
    beginResetModel();
    m_items.clear();
    endResetModel();
}

int FilterItemList::selectionAfterTake(int position, int count)
{
    // Examples: taking row 1 out of three leaves count 2, and 1 is selected, which is the item
    // that followed. Taking row 2 out of three gives 1, the new last item. Taking row 0 out of one
    // item gives -1.
    if (position < count)
        return position;
    return position > 0 ? position - 1 : -1;
}
