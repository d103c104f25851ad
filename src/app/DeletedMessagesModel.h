#pragma once
// The deleted-message history of the profile in use as a table, newest
// first: when it was deleted, sender, subject, its date, size, and whether
// the user said it was not junk. Narrowed by a find text (the one matching
// rule of find, over sender, subject and first lines); "Not Junk" on an
// entry teaches that it was good.

#include "JunkDatabase.h"
#include "JunkLearner.h"

#include <QAbstractTableModel>
#include <QList>

#include <optional>

class ProfileJunk;

class DeletedMessagesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        DeletedColumn,
        SenderColumn,
        SubjectColumn,
        DateColumn,
        SizeColumn,
        JunkColumn,
        ColumnCount
    };

    explicit DeletedMessagesModel(ProfileJunk &junk, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Reads the history again, keeping only the entries that hold the find
    // text (all of them for an empty one). False when it could not be read.
    bool load(const QString &find = QString());
    const QString &findText() const { return m_find; }
    const JunkDeletedEntry &entry(int row) const { return m_entries.at(row); }

    // The entry was not junk: what it taught moves to good, and the list
    // shows it so. What went wrong when that could not be saved.
    JunkProblem notJunk(int row);
    // The entry the latest "Not Junk" was said of, until it is taken back.
    const JunkDeletedEntry *lastNotJunk() const
    {
        return m_lastNotJunk ? &m_lastNotJunk->entry : nullptr;
    }
    // Takes the latest "Not Junk" back: the message is learned as it was
    // before, and its entry is junk again. What went wrong when that could
    // not be saved (the "Not Junk" then stands).
    JunkProblem takeBackNotJunk();

private:
    struct Said {
        JunkDeletedEntry entry;
        JunkLessons lessons;
    };

    ProfileJunk &m_junk;
    QList<JunkDeletedEntry> m_entries;
    QString m_find;
    std::optional<Said> m_lastNotJunk;
};
