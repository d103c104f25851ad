#pragma once
// What a multi-line UIDL or LIST reply (RFC 1939 §7, §5) says about the
// mailbox: one "number word" line per message, the word being the unique
// id or the size. The one reading of those replies, for the header
// retrieval and the deletion run alike.
//
// A unique id identifies a message only when the listing names it once,
// and its number once: servers that derive ids from the content repeat
// them, and an id listed twice could delete the wrong message.

#include "ReplyReader.h"

#include <QHash>
#include <QString>

class MailboxListing {
public:
    MailboxListing() = default;
    // An empty listing for a reply that is not "+OK".
    explicit MailboxListing(const Pop3Reply &reply);

    // Lines that name a message (a number of 1 or more), and the highest
    // number named; 0 when none.
    qint64 messageCount() const { return m_count; }
    qint64 lastNumber() const { return m_last; }

    // The word listed for the message, also when it is not unique; empty
    // when the listing does not name the message once.
    QString wordOf(qint64 number) const;
    // The message a unique id names; 0 when the listing does not hold the
    // id, or holds it (or its number) more than once.
    qint64 numberOfUniqueId(const QString &id) const;
    // The message's id when it identifies the message; else empty.
    QString uniqueIdOf(qint64 number) const;
    // True when the listing holds the word at all.
    bool holds(const QString &word) const { return m_timesListed.contains(word); }

private:
    QHash<qint64, QString> m_wordByNumber;     // numbers listed once
    QHash<QString, qint64> m_numberByUniqueId; // ids that identify a message
    QHash<QString, int> m_timesListed;
    qint64 m_count = 0;
    qint64 m_last = 0;
};
