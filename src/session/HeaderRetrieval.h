#pragma once
// Header retrieval: lists every message of the mailbox as a row (sender,
// subject, date, priority, size) from its header lines alone, with the
// unique id, size and Message-ID the deletion run checks later.

#include "Pop3Session.h"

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
    bool listMessage(qint64 n, qint64 count, const QString &uid, bool *stop);
    RetrievalResult finish();

    Pop3Session &m_session;
    MessageListModel &m_messages;
    qint64 m_listed = 0;
};

// The header values of a TOP reply as the list shows them.
struct HeaderValues {
    QString sender, subject, date, priority, messageId;
};
HeaderValues ReadHeaderValues(const QByteArray &header);
