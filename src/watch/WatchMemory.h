#pragma once
// What the watcher remembers of one profile's mailbox between checks and
// between runs: the messages it has seen (told about, or listed by the
// user), those it told about that the user has not listed yet, and, for a
// server without unique ids, how many messages there were. Messages are
// remembered by a digest of their unique id, never by the id itself; only
// ids the mailbox still lists are kept, so the memory is as large as the
// mailbox at most. Kept in $XDG_STATE_HOME/Trawlet/watch/, one file per
// profile; a file that cannot be read is a memory that starts afresh.

#include "WholeFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class WatchMemory {
public:
    // The most ids remembered; a mailbox that lists more is remembered in
    // part, and the rest may be told about again.
    static constexpr qsizetype kMaxIds = 200'000;
    // The file is never read beyond this size.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    static QString pathFor(const QString &profile);
    // The memory kept at path; an empty memory when there is none, or it
    // cannot be read.
    static WatchMemory load(const QString &path);
    std::optional<FileFailure> save(const QString &path) const;

    // Whether a message with this unique id was seen or told about.
    bool knows(const QString &uniqueId) const;

    // After a check of a server with unique ids: the ids listed now, and
    // of those the ones new to this memory, which now wait for the user.
    // Ids the mailbox no longer lists are forgotten.
    void checkedIds(const QStringList &listedIds, const QStringList &newIds);
    // After a check of a server without: the messages now, and how many
    // of them are new.
    void checkedCount(qint64 messageCount, qint64 newCount);
    // The user listed the mailbox: every id listed (or, without ids, every
    // message) has been seen, and none of them waits any more; complete:
    // that was the whole mailbox, so nothing else waits either.
    void listed(const QStringList &uniqueIds, qint64 messageCount, bool complete);

    // New messages told about that the user has not listed yet.
    qint64 waiting() const { return m_waitingIds.size() + m_waitingCount; }
    // Without unique ids: the messages at the last check or listing; -1
    // before the first.
    qint64 countSeen() const { return m_countSeen; }

    // The last check that got an answer, and the last sign-in to the
    // server (a check's or the user's), with the least time between two
    // sign-ins the server asked for.
    QDateTime lastCheck;
    QDateTime lastSignIn;
    qint64 loginDelaySeconds = 0;

    bool operator==(const WatchMemory &) const = default;

private:
    static QByteArray digestOf(const QString &uniqueId);

    QSet<QByteArray> m_seen;       // digests of ids seen, waiting or not
    QSet<QByteArray> m_waitingIds; // digests of ids told about, not listed
    qint64 m_waitingCount = 0;     // without ids: told about, not listed
    qint64 m_countSeen = -1;
};
