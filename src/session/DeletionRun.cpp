#include "DeletionRun.h"

#include "CommandPipeline.h"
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

    if (m_session.ConnectServer() != Pop3Session::kConnected || m_session.LoginServer() != 1 ||
        !m_session.QueryCapabilities())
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

    // Where each marked message is now; 0 for one that is gone or differs.
    QList<qint64> numbers(total, 0);
    {
        CommandPipeline checks(m_session);
        QList<qint64> checked;
        for (qint64 i = 0; i < total; ++i) {
            const MessageRow &row = marked[i];
            if (!row.uid.isEmpty() && m_haveUidl) {
                numbers[i] = m_numberByUid.value(row.uid, 0);
            } else if (row.number() > 0) {
                // No unique id: the message at the listed number must still
                // be the listed one, by size and by its header values.
                const QByteArray text = QByteArray::number(row.number());
                checks.add("LIST " + text, ReplyMode::SingleLine);
                checks.add("TOP " + text + " 0", ReplyMode::MultiLine);
                checked << i;
            }
        }
        for (qint64 i : checked) {
            Pop3Reply list, top;
            if (!checks.next(&list) || !checks.next(&top))
                return end();
            if (sameMessage(marked[i], list, top))
                numbers[i] = marked[i].number();
        }
    }

    m_session.view().showProgressMaximum(total);
    CommandPipeline deletions(m_session);
    for (qint64 i = 0; i < total; ++i)
        if (numbers[i] > 0)
            deletions.add("DELE " + QByteArray::number(numbers[i]), ReplyMode::SingleLine);
    qint64 accepted = 0;
    for (qint64 i = 0; i < total; ++i) {
        const MessageRow &row = marked[i];
        if (numbers[i] <= 0) {
            result.notFound.append(row);
        } else {
            Pop3Reply reply;
            if (!deletions.next(&reply))
                return end();
            if (reply.ok()) {
                ++accepted;
            } else if (deletions.pipelined()) {
                // With commands already sent ahead, a refusal means the
                // server is not where the run thinks it is: leave without
                // QUIT, so that nothing at all is deleted.
                m_session.fail(SessionFailure::Kind::ServerError,
                               QStringLiteral("The server refused to delete a marked message, so "
                                              "the session was ended without deleting anything."),
                               reply.statusText());
                return end();
            } else {
                result.refused.append(row);
            }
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

bool DeletionRun::sameMessage(const MessageRow &row, const Pop3Reply &list, const Pop3Reply &top)
{
    if (!list.ok() || !top.ok())
        return false;
    const qint64 octets = qint64(std::floor(LeadingNumber(ReplyWord(list.statusText(), 3))));
    if (row.octets >= 0 && octets != row.octets)
        return false;
    const HeaderValues now = ReadHeaderValues(top.body());
    return now.messageId == row.messageId && now.sender == row.sender &&
           now.subject == row.subject && now.date == row.date;
}
