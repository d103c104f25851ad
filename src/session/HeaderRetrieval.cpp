#include "HeaderRetrieval.h"

#include "MessageListModel.h"
#include "Pop3Text.h"

#include <QHash>

#include <cmath>

HeaderValues ReadHeaderValues(const QByteArray &header)
{
    HeaderValues v;
    v.sender = HeaderField(header, "From:");
    v.subject = HeaderField(header, "Subject:");
    v.date = HeaderField(header, "Date:");
    v.priority = HeaderField(header, "Priority:");
    v.messageId = HeaderField(header, "Message-ID:");
    return v;
}

HeaderRetrieval::HeaderRetrieval(Pop3Session &session, MessageListModel &messages)
    : m_session(session), m_messages(messages)
{
}

RetrievalResult HeaderRetrieval::finish()
{
    if (m_session.viewAlive())
        m_session.view().showProgress(0);
    RetrievalResult result;
    result.messageCount = m_listed;
    result.failure = m_session.failure();
    return result;
}

RetrievalResult HeaderRetrieval::RetrieveHeaders()
{
    if (m_session.ConnectServer() != Pop3Session::kConnected) {
        m_session.CloseConnection();
        return finish();
    }
    if (m_session.LoginServer() != 1) {
        m_session.CloseConnection();
        return finish();
    }
    Pop3Reply reply;
    if (!m_session.exchange("STAT", ReplyMode::SingleLine, &reply)) {
        m_session.CloseConnection();
        return finish();
    }
    if (!reply.ok()) {
        m_session.fail(SessionFailure::Kind::ServerError,
                       QStringLiteral("The server could not tell how many messages are waiting."),
                       reply.statusText());
        m_session.QuitServer();
        m_session.CloseConnection();
        return finish();
    }
    // Half rounds to even, as the count has always been read.
    const double value = std::nearbyint(LeadingNumber(ReplyWord(reply.statusText(), 2)));
    const qint64 count = value > 0 ? qint64(std::min(value, 9e15)) : 0;
    m_session.view().showTotal(count);
    if (count == 0) {
        m_session.QuitServer();
        m_session.CloseConnection();
        return finish();
    }

    // Unique ids, when the server keeps them, let the deletion run find
    // each listed message again whatever its number is by then.
    QHash<qint64, QString> uids;
    if (!m_session.exchange("UIDL", ReplyMode::MultiLine, &reply)) {
        m_session.CloseConnection();
        return finish();
    }
    if (reply.ok()) {
        for (const QByteArray &line : reply.lines) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2)
                uids.insert(parts[0].toLongLong(), QString::fromLatin1(parts[1]));
        }
    }

    m_session.view().showProgressMaximum(count);
    for (qint64 n = 1; n <= count; ++n) {
        bool stop = false;
        if (!listMessage(n, count, uids.value(n), &stop) || stop)
            break;
    }
    if (!m_session.failure().failed() || m_session.failure().kind == SessionFailure::Kind::NoTop)
        m_session.QuitServer();
    m_session.CloseConnection();
    return finish();
}

bool HeaderRetrieval::listMessage(qint64 n, qint64 count, const QString &uid, bool *stop)
{
    const QByteArray number = QByteArray::number(n);
    Pop3Reply top;
    if (!m_session.exchange("TOP " + number + " 0", ReplyMode::MultiLine, &top))
        return false;
    if (!top.ok() && n == 1) {
        // TOP is optional in POP3; without it the headers cannot be had
        // without downloading every message whole.
        m_session.fail(SessionFailure::Kind::NoTop,
                       QStringLiteral("The server does not offer the TOP command, so Trawlet "
                                      "cannot read the headers without downloading the whole "
                                      "messages."),
                       top.statusText());
        *stop = true;
        return true;
    }
    const HeaderValues values = ReadHeaderValues(top.ok() ? top.body() : QByteArray());
    MessageRow row;
    row.key = QStringLiteral("S") + QString::number(n);
    row.sender = values.sender;
    row.subject = values.subject;
    row.date = values.date;
    row.priority = values.priority;
    row.messageId = values.messageId;
    row.uid = uid;
    // The row shows at once; its size follows with the LIST reply.
    const int position = m_messages.appendRow(row);
    ++m_listed;

    Pop3Reply list;
    if (!m_session.exchange("LIST " + number, ReplyMode::SingleLine, &list))
        return false;
    const double octets = std::floor(LeadingNumber(ReplyWord(list.statusText(), 3)));
    row.octets = list.ok() && octets >= 0 ? qint64(octets) : -1;
    row.size = SizeText(qint64(octets));
    m_messages.updateRow(position, row);

    m_session.view().showStatus(QStringLiteral("Fetched %1 of %2").arg(n).arg(count));
    m_session.view().showProgress(n);
    return true;
}
