#include "DeletionRun.h"

#include "HeaderRetrieval.h"
#include "MessageListModel.h"
#include "Pop3Text.h"

#include <cmath>

DeletionRun::DeletionRun(Pop3Session &session, MessageListModel &messages,
                         std::function<void()> resetDesktop)
    : m_session(session), m_messages(messages), m_resetDesktop(std::move(resetDesktop))
{
}

DeletionResult DeletionRun::DeleteMarked()
{
    DeletionResult result;
    // The marks as they stand when the run starts, in the list's order.
    QList<MessageRow> marked;
    for (const MessageRow &row : m_messages.rows())
        if (row.mark == kMarkDelete)
            marked.append(row);
    const qint64 total = marked.size();

    auto end = [&]() {
        m_session.CloseConnection();
        if (m_session.viewAlive()) {
            m_session.view().showStatus(QStringLiteral("Disconnected"));
            m_session.view().showProgress(0);
        }
        result.failure = m_session.failure();
        return result;
    };

    if (m_session.ConnectServer() != Pop3Session::kConnected || m_session.LoginServer() != 1)
        return end();

    bool anyUid = false;
    for (const MessageRow &row : marked)
        anyUid = anyUid || !row.uid.isEmpty();
    if (anyUid) {
        Pop3Reply reply;
        if (!m_session.exchange("UIDL", ReplyMode::MultiLine, &reply))
            return end();
        m_haveUidl = reply.ok();
        for (const QByteArray &line : reply.lines) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2)
                m_numberByUid.insert(QString::fromLatin1(parts[1]), parts[0].toLongLong());
        }
    }

    m_session.view().showProgressMaximum(total);
    qint64 accepted = 0;
    for (qint64 i = 0; i < total; ++i) {
        const MessageRow &row = marked[i];
        bool ok = true;
        const qint64 number = currentNumber(row, &ok);
        if (!ok)
            return end();
        if (number <= 0) {
            result.notFound.append(row);
        } else {
            Pop3Reply reply;
            if (!m_session.exchange("DELE " + QByteArray::number(number), ReplyMode::SingleLine,
                                    &reply))
                return end();
            if (reply.ok())
                ++accepted;
            else
                result.refused.append(row);
        }
        m_session.view().showStatus(QStringLiteral("Deleted %1 of %2").arg(i + 1).arg(total));
        m_session.view().showProgress(i + 1);
    }

    // The server removes the messages only when it processes QUIT; a
    // session that ends any other way deletes nothing.
    Pop3Reply quit;
    if (!m_session.exchange("QUIT", ReplyMode::SingleLine, &quit))
        return end();
    if (!quit.ok()) {
        m_session.fail(SessionFailure::Kind::ServerError,
                       QStringLiteral("The server did not accept QUIT, so no message was deleted."),
                       quit.statusText());
        return end();
    }
    result.committed = true;
    result.deletedCount = accepted;
    if (m_resetDesktop)
        m_resetDesktop();
    return end();
}

qint64 DeletionRun::currentNumber(const MessageRow &row, bool *ok)
{
    *ok = true;
    if (!row.uid.isEmpty() && m_haveUidl)
        return m_numberByUid.value(row.uid, 0);

    // No unique id: the message at the listed number must still be the
    // listed one, by size and by its header values.
    const qint64 number = row.number();
    if (number <= 0)
        return 0;
    const QByteArray text = QByteArray::number(number);
    Pop3Reply list;
    if (!m_session.exchange("LIST " + text, ReplyMode::SingleLine, &list)) {
        *ok = false;
        return 0;
    }
    if (!list.ok())
        return 0;
    const qint64 octets = qint64(std::floor(LeadingNumber(ReplyWord(list.statusText(), 3))));
    if (row.octets >= 0 && octets != row.octets)
        return 0;
    Pop3Reply top;
    if (!m_session.exchange("TOP " + text + " 0", ReplyMode::MultiLine, &top)) {
        *ok = false;
        return 0;
    }
    if (!top.ok())
        return 0;
    const HeaderValues now = ReadHeaderValues(top.body());
    if (now.messageId != row.messageId || now.sender != row.sender || now.subject != row.subject
        || now.date != row.date)
        return 0;
    return number;
}
