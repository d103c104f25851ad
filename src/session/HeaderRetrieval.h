#pragma once
// Header retrieval: lists every message of the mailbox as a row (sender,
// subject, date, priority, size) from its header lines, with the unique
// id, size and Message-ID the deletion run checks later, and the preview
// of its text from the body lines that the profile's PreviewLines asks
// TOP for in the same command.

#include "HeaderValues.h"
#include "MailboxListing.h"
#include "Pop3Session.h"

#include "MessageRow.h"

class CommandPipeline;
class MessageListModel;

struct RetrievalResult {
    qint64 messageCount = 0; // rows listed
    SessionFailure failure;
};

class HeaderRetrieval {
public:
    HeaderRetrieval(Pop3Session &session, MessageListModel &messages);
    // Connects, logs in, lists and closes; the rows go into the model.
    RetrievalResult RetrieveHeaders();

private:
    // The number of messages to list: the STAT count, but no more than the
    // server's own listing (UIDL, else LIST) names. False when the session
    // cannot go on.
    bool countMessages(qint64 *count);
    // Lists messages 1 to count; false when the session failed.
    bool listMessages(qint64 count);
    void addRow(const MessageRow &row);
    // A TOP worked: the server has TOP, and the rows held back are listed.
    void topWorked();
    // A row whose TOP was refused while no TOP has worked yet is held back.
    // Two such rows, or the last message's, mean the server has no TOP:
    // false, with the failure recorded.
    bool holdBack(const MessageRow &row, bool last, const Pop3Reply &top);
    RetrievalResult finish();

    Pop3Session &m_session;
    MessageListModel &m_messages;
    MailboxListing m_listing;
    qint64 m_previewLines;
    bool m_haveUidl = false;
    // Whether the server has TOP at all: CAPA says so, or a TOP worked.
    bool m_topWorks = false;
    QList<MessageRow> m_heldBack;
    qint64 m_listed = 0;
};
