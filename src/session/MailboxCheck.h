#pragma once
// A look at a mailbox in the background: signs in, counts the messages,
// lists their unique ids, reads the header and first lines of the messages
// not seen before, and quits. It deletes nothing and fills no list: what it
// found is its result, for the watcher to tell the user about.

#include "MailboxListing.h"
#include "MessageRow.h"
#include "Pop3Session.h"

#include <QList>
#include <QStringList>

#include <functional>

struct MailboxCheckResult {
    SessionFailure failure;
    // The messages in the mailbox now: the STAT count, no more than the
    // server's own listing names.
    qint64 messageCount = 0;
    // Whether the server keeps unique ids (UIDL); without them, new
    // messages are those numbered above the count seen last time.
    bool haveUidl = false;
    // The id listed for each message now, in message order (with UIDL).
    QStringList listedIds;
    // The unique ids of every new message, read or not (with UIDL).
    QStringList newIds;
    // The new messages that were read, in message order: header values,
    // size, first lines and unique id.
    QList<MessageRow> newRows;
    // New messages beyond the ones read (see MailboxCheck::kMaxRead).
    qint64 newNotRead = 0;
    // The least time between two sign-ins that the server asks for
    // (LOGIN-DELAY, RFC 2449); 0 when it asks for none.
    qint64 loginDelaySeconds = 0;

    qint64 newCount() const { return newRows.size() + newNotRead; }
};

class MailboxCheck {
public:
    // isKnown: whether the message with this unique id was seen before.
    // countSeen: without unique ids, how many messages there were at the
    // last check (-1 for none: every message is new).
    MailboxCheck(Pop3Session &session, std::function<bool(const QString &)> isKnown,
                 qint64 countSeen);

    // The newest new messages are read, at most this many a check: a
    // mailbox that fills by the thousand costs a bounded check.
    static constexpr qint64 kMaxRead = 200;
    // A LOGIN-DELAY beyond a day is read as a day.
    static constexpr qint64 kMaxLoginDelaySeconds = 24 * 60 * 60;
    // The whole check, from connecting to QUIT, ends after this long,
    // however slowly the server sends (each reply has its own bounds too).
    static constexpr int kMaxSeconds = 2 * 60;
    void setTimeLimitMs(int ms) { m_timeLimitMs = ms; }

    MailboxCheckResult run();

private:
    bool countMessages();
    // The numbers of the messages not seen before, in order.
    QList<qint64> newNumbers() const;
    bool readMessages(const QList<qint64> &numbers);
    qint64 loginDelay() const;

    Pop3Session &m_session;
    std::function<bool(const QString &)> m_isKnown;
    qint64 m_countSeen;
    qint64 m_previewLines;
    MailboxListing m_listing;
    MailboxCheckResult m_result;
    int m_timeLimitMs = kMaxSeconds * 1000;
};
