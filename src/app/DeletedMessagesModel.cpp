/*
 * Shows the profile's deleted-message history as a six-column table and lets the user say an entry
 * was not junk, then take that back. load() replaces every row inside a model reset. notJunk()
 * keeps the changed entry and the lessons it returned in m_lastNotJunk, so takeBackNotJunk() can
 * undo exactly that call; each new notJunk() replaces what was kept.
 */
#include "DeletedMessagesModel.h"

#include "ListTexts.h"
#include "ProfileJunk.h"
#include "TextMatch.h"

#include <QLocale>

DeletedMessagesModel::DeletedMessagesModel(ProfileJunk &junk, QObject *parent)
    : QAbstractTableModel(parent), m_junk(junk)
{
}

int DeletedMessagesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int DeletedMessagesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DeletedMessagesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const JunkDeletedEntry &e = m_entries.at(index.row());
    // The tooltip carries the whole sender, while the cell shows only what senderName() makes of
    // it.
    if (role == Qt::ToolTipRole && index.column() == SenderColumn)
        return e.sender;
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    // Screen readers get the same text as the cell.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (index.column()) {
    case DeletedColumn:
        return QLocale().toString(e.deletedAt.toLocalTime(), QLocale::ShortFormat);
    case SenderColumn:
        return ListTexts::senderName(e.sender);
    case SubjectColumn:
        return e.subject;
    case DateColumn:
        return e.date;
    case SizeColumn:
        return ListTexts::sizeText(e.octets);
    case JunkColumn:
        return e.notJunk ? QStringLiteral("Not junk") : QStringLiteral("Junk");
    default:
        return {};
    }
}

QVariant DeletedMessagesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const captions[] = {"Deleted", "Sender", "Subject",
                                           "Date",    "Size",   "Learned as"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(captions[section])
                                                 : QVariant();
}

bool DeletedMessagesModel::load(const QString &find)
{
    m_find = find;
    QList<JunkDeletedEntry> entries;
    bool ok = true;
    // Without a database, entries stays empty and ok stays true, so the table shows no rows and
    // load() still reports success.
    m_junk.retryWhenBusy();
    if (JunkDatabase *db = m_junk.database()) {
        // Left empty when there is no find text, so deletedEntries() is given no filter.
        std::function<bool(QStringView)> matches;
        if (!find.isEmpty())
            matches = [find](QStringView text) { return TextContains(text, find); };
        ok = db->deletedEntries(&entries, matches);
    }
    beginResetModel();
    // A failed read empties the table rather than leaving the previous rows.
    m_entries = ok ? std::move(entries) : QList<JunkDeletedEntry>();
    endResetModel();
    return ok;
}

JunkProblem DeletedMessagesModel::notJunk(int row)
{
    // A row out of range, or one already not junk, changes nothing and returns a problem that has
    // not failed.
    if (row < 0 || row >= m_entries.size() || m_entries[row].notJunk)
        return JunkProblem();
    JunkLessons lessons;
    const JunkProblem problem = m_junk.notJunk(m_entries[row].id, &lessons);
    if (problem.failed())
        return problem;
    m_entries[row].notJunk = true;
    m_lastNotJunk = Said{m_entries[row], lessons};
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    return problem;
}

JunkProblem DeletedMessagesModel::takeBackNotJunk()
{
    if (!m_lastNotJunk)
        return JunkProblem();
    const qint64 id = m_lastNotJunk->entry.id;
    // When saving fails, m_lastNotJunk is kept, so the take-back can be tried again.
    if (const JunkProblem problem = m_junk.takeBackNotJunk(id, m_lastNotJunk->lessons);
        problem.failed())
        return problem;
    m_lastNotJunk.reset();
    // Shown when the find text still holds it.
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries[row].id == id) {
            m_entries[row].notJunk = false;
            Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
        }
    }
    return JunkProblem();
}
