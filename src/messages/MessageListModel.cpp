#include "MessageListModel.h"

MessageListModel::MessageListModel(QObject *parent) : QAbstractTableModel(parent)
{
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MessageListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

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
    case SizeColumn:
        return row.size;
    default:
        return row.text;
    }
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const MessageRow &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return columnText(r, index.column());
    case MarkRole:
        return r.mark;
    case Qt::AccessibleTextRole:
        if (index.column() == ToggleColumn)
            return r.mark == kMarkDelete ? QStringLiteral("Delete") : QStringLiteral("Fetch");
        return columnText(r, index.column());
    default:
        return {};
    }
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const captions[] = {"Toggle",   "Sender",   "Subject",
                                           "Received", "Priority", "Size"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(captions[section])
                                                 : QVariant();
}

int MessageListModel::appendRow(const MessageRow &row)
{
    const int position = int(m_rows.size());
    beginInsertRows(QModelIndex(), position, position);
    m_rows.append(row);
    endInsertRows();
    (row.mark == kMarkDelete ? m_deleteCount : m_fetchCount) += 1;
    Q_EMIT countersChanged();
    return position;
}

void MessageListModel::updateRow(int position, const MessageRow &row)
{
    MessageRow &target = m_rows[position];
    const QString mark = target.mark;
    const QString key = target.key;
    target = row;
    target.mark = mark;
    target.key = key;
    Q_EMIT dataChanged(index(position, 0), index(position, ColumnCount - 1));
}

void MessageListModel::setMark(int position, const QString &mark)
{
    MessageRow &target = m_rows[position];
    if (target.mark == mark)
        return;
    (target.mark == kMarkDelete ? m_deleteCount : m_fetchCount) -= 1;
    (mark == kMarkDelete ? m_deleteCount : m_fetchCount) += 1;
    target.mark = mark;
    Q_EMIT dataChanged(index(position, ToggleColumn), index(position, ToggleColumn));
    Q_EMIT countersChanged();
}

void MessageListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
    m_deleteCount = 0;
    m_fetchCount = 0;
    Q_EMIT countersChanged();
}
