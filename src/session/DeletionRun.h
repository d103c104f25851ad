#pragma once
// The deletion run: deletes on the server exactly the listed messages the
// user marked for deletion, and only when the server still holds them as
// listed. Deletions count once the server has committed them with QUIT.

#include "Pop3Session.h"

#include "MessageRow.h"

#include <QList>

#include <functional>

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
    // Whether a fresh LIST reply gives the listed size (any, when that
    // was not known).
    static bool sameSize(const MessageRow &row, const Pop3Reply &list);
    // Whether the fresh LIST and TOP replies show the listed message.
    static bool sameMessage(const MessageRow &row, const Pop3Reply &list, const Pop3Reply &top);

    Pop3Session &m_session;
    MessageListModel &m_messages;
    std::function<void()> m_resetDesktop;
};
