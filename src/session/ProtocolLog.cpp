#include "ProtocolLog.h"

#include "OAuthMessages.h"
#include "PrivateAppendFile.h"

#include <QDateTime>
#include <QMutexLocker>

namespace {
const QByteArray &kMask = SignInSecrets::kMask;
} // namespace

std::unique_ptr<ProtocolLog> ProtocolLog::open(const QString &path, QString *problem)
{
    std::unique_ptr<ProtocolLog> log(new ProtocolLog(path));
    if (const auto failure = openPrivateAppendFile(&log->m_file, path)) {
        *problem = failure->description;
        return nullptr;
    }
    return log;
}

void ProtocolLog::write(const QString &endpoint, const char *mark, QByteArrayView text)
{
    // Held for the whole line, its time included, so that the file's lines
    // stay whole and in time order when several sessions write at once.
    const QMutexLocker lock(&m_mutex);
    if (m_stopped)
        return;
    QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
    line += ' ';
    line += endpoint.toUtf8();
    line += ' ';
    line += mark;
    if (!text.isEmpty()) {
        line += ' ';
        line += text;
    }
    line += '\n';
    // Written through at once: the log matters most when the program is
    // about to be killed.
    if (const auto failure = appendToPrivateFile(&m_file, line)) {
        // A full disk, say: a log with holes would mislead, so it ends here.
        m_stopped = true;
        m_failure = failure->description;
        m_file.close();
    }
}

std::optional<QString> ProtocolLog::takeFailure()
{
    const QMutexLocker lock(&m_mutex);
    if (!m_stopped || m_failureTaken)
        return std::nullopt;
    m_failureTaken = true;
    return m_failure;
}

QByteArray loggedClientLine(const Pop3Command &command)
{
    if (!command.hasSecret())
        return command.line;
    return command.line.left(command.secretFrom) + kMask;
}

void LoggedTransport::note(const QString &text)
{
    m_log.write(m_endpoint, "*", text.toUtf8());
}

void LoggedTransport::open(const QString &host, quint16 port, bool tls)
{
    m_endpoint = host + QLatin1Char(':') + QString::number(port);
    m_secrets = SignInSecrets(m_password.toUtf8());
    m_signedIn = false;
    note(tls ? QStringLiteral("connecting with TLS") : QStringLiteral("connecting"));
    m_inner.open(host, port, tls);
}

WaitResult LoggedTransport::startTls(const WaitTimes &times)
{
    note(QStringLiteral("TLS handshake"));
    const WaitResult result = m_inner.startTls(times);
    if (result.end == WaitEnd::Reply)
        note(QStringLiteral("TLS established"));
    else
        logWaitEnd(result);
    return result;
}

void LoggedTransport::send(const Pop3Command &command)
{
    m_log.write(m_endpoint, "C:", loggedClientLine(command));
    if (command.hasSecret()) {
        const QByteArray secret = command.secret().toByteArray();
        if (command.secretIsPassword)
            m_secrets.addPassword(secret);
        else
            m_secrets.addSent(secret);
        // An OAuth2 response carries the access token, which a server may
        // repeat on its own.
        if (const QByteArray token = bearerTokenIn(secret); !token.isEmpty())
            m_secrets.addPassword(token);
    }
    m_inner.send(command);
}

void LoggedTransport::writeServerLine(QByteArrayView line)
{
    m_log.write(m_endpoint, "S:", m_signedIn ? line.toByteArray() : m_secrets.mask(line));
}

WaitResult LoggedTransport::readReply(const Pop3Command &command, const WaitTimes &times)
{
    const WaitResult result = m_inner.readReply(command, times);
    if (result.end != WaitEnd::Reply) {
        logWaitEnd(result);
        return result;
    }
    const Pop3Reply &reply = result.reply;
    // A challenge in an AUTH exchange carries sign-in data.
    if (command.exchangeStep && reply.statusLine.startsWith('+') && !reply.ok()) {
        m_log.write(m_endpoint, "S:", "+ " + kMask);
        return result;
    }
    writeServerLine(reply.statusLine);
    // The server's +OK to a line of the sign-in (one that carried a secret,
    // or a step of an AUTH exchange) ends it; what the server says from
    // then on is logged as it stands.
    const bool signedInNow = (command.hasSecret() || command.exchangeStep) && reply.ok();
    if (command.mode == ReplyMode::MultiLine && reply.ok()) {
        qsizetype at = 0;
        const QByteArray &data = reply.data;
        while (at < data.size()) {
            qsizetype end = data.indexOf("\r\n", at);
            if (end < 0)
                end = data.size();
            const QByteArrayView line(data.constData() + at, end - at);
            // As on the wire: a data line that begins with "." is stuffed.
            writeServerLine(line.startsWith('.') ? "." + line.toByteArray() : line.toByteArray());
            at = end + 2;
        }
        if (reply.truncated)
            note(QStringLiteral("(%1 lines in all; the rest was not kept)").arg(reply.lineCount));
        m_log.write(m_endpoint, "S:", ".");
    }
    m_signedIn = m_signedIn || signedInNow;
    return result;
}

void LoggedTransport::close()
{
    note(QStringLiteral("closed"));
    m_inner.close();
}

void LoggedTransport::logWaitEnd(const WaitResult &result)
{
    switch (result.end) {
    case WaitEnd::Reply:
        return;
    case WaitEnd::Timeout:
        note(QStringLiteral("no answer within the time-out"));
        return;
    case WaitEnd::Deadline:
        note(QStringLiteral("the reply did not end within its deadline"));
        return;
    case WaitEnd::Closed:
        note(QStringLiteral("the server closed the connection"));
        return;
    case WaitEnd::Cancelled:
        note(QStringLiteral("ended by the program"));
        return;
    case WaitEnd::Error:
        note(QStringLiteral("connection failed: %1").arg(result.detail));
        return;
    case WaitEnd::TooLong:
        note(QStringLiteral("the reply went past its limit"));
        return;
    case WaitEnd::StrayData:
        note(QStringLiteral("bytes arrived before the TLS handshake"));
        return;
    }
}
