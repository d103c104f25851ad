#pragma once
// The deletion run: deletes on the server exactly the listed messages the
// user marked for deletion, and only when the server still holds them as
// listed. Deletions count once the server has committed them with QUIT.

#include "Pop3Session.h"

#include "MessageRow.h"

#include <QList>

#include <functional>
#include <optional>

class MessageListModel;

struct DeletionResult {
    qint64 deletedCount = 0; // DELE accepted and committed by QUIT
    bool committed = false;  // QUIT answered +OK: the list is stale now
    // QUIT went out after DELE was accepted, and no +OK came back: the
    // server may have removed some of the messages, or all, or none. The
    // failure says so; deletedCount is not known.
    bool mayHaveDeleted = false;
    // Marked, but gone or changed on the server (another size, another
    // header): left there.
    QList<MessageRow> notFound;
    QList<MessageRow> refused; // the server refused DELE; listed again after the run
    SessionFailure failure;
};

class DeletionRun {
public:
    // resetDesktop runs right after the server accepted QUIT; the rows of
    // the messages the server refused to delete are then listed again.
    DeletionRun(Pop3Session &session, MessageListModel &messages,
                std::function<void()> resetDesktop);
    DeletionResult DeleteMarked();

private:
    // Where each marked row's message is now, in the order of the marks:
    // its number, 0 for one that is gone or differs.
    struct Located {
        QList<qint64> numbers;
        // A row still to compare with the server's message before any DELE.
        struct Check {
            qint64 row;  // position in the marks
            bool header; // LIST and TOP (a row found by its number); else LIST alone
        };
        QList<Check> checks;
    };

    // The marks as they stand when the run starts, in the list's order.
    QList<MessageRow> markedRows() const;
    // Finds each marked row's message by its unique id in a fresh UIDL,
    // else by its listed number. Nothing when the session failed.
    std::optional<Located> locate(const QList<MessageRow> &marked);
    // Compares each message found with its row by "LIST n" (and "TOP n 0"
    // for one found by number); one that differs is not deleted. False
    // when the session failed.
    bool verify(const QList<MessageRow> &marked, Located *located);
    // The positions in the marks to send DELE for: each message once,
    // whichever rows led to it; the others' numbers become 0.
    static QList<qint64> deletionList(QList<qint64> *numbers);
    // Sends DELE for those, and sorts the marks into not found and
    // refused. The number of DELE the server accepted; nothing when the
    // session failed.
    std::optional<qint64> sendDeletions(const QList<MessageRow> &marked,
                                        const QList<qint64> &numbers, const QList<qint64> &toDelete,
                                        DeletionResult *result);
    // QUIT, which alone makes the accepted deletions count.
    DeletionResult commitAtQuit(DeletionResult result, qint64 accepted);
    // Closes the connection and takes the session's failure.
    DeletionResult finish(DeletionResult result);

    // Whether a fresh LIST reply gives the listed size (any, when that
    // was not known).
    static bool sameSize(const MessageRow &row, const Pop3Reply &list);
    // Whether the fresh LIST and TOP replies show the listed message.
    static bool sameMessage(const MessageRow &row, const Pop3Reply &list, const Pop3Reply &top);

    Pop3Session &m_session;
    MessageListModel &m_messages;
    std::function<void()> m_resetDesktop;
};
