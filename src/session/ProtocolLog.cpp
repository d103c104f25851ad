#include "ProtocolLog.h"

#include "OAuthMessages.h"
#include "PrivateAppendFile.h"

#include <QDateTime>

namespace {
const QByteArray &kMask = SignInSecrets::kMask;

QByteArray withoutLineEnd(QByteArrayView line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line.toByteArray();
}

// The first n words of a line, then the mask, when the line has more;
// what the mask stands for goes to secret.
QByteArray keepWords(const QByteArray &line, int n, QByteArray *secret)
{
    qsizetype at = 0;
    for (int i = 0; i < n; ++i) {
        at = line.indexOf(' ', at);
        if (at < 0)
            return line;
        ++at;
    }
    *secret = line.mid(at);
    return line.left(at) + kMask;
}

bool isCommand(const QByteArray &line, const char *name)
{
    const qsizetype length = qsizetype(qstrlen(name));
    return line.size() >= length && line.left(length).toUpper() == name &&
           (line.size() == length || line[length] == ' ');
}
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
    if (!m_stopped || m_failureTaken)
        return std::nullopt;
    m_failureTaken = true;
    return m_failure;
}

QByteArray maskedClientLine(QByteArrayView raw, bool *inSignIn, QByteArray *secret)
{
    QByteArray ignored;
    if (!secret)
        secret = &ignored;
    secret->clear();
    const QByteArray line = withoutLineEnd(raw);
    if (*inSignIn) {
        // A client answer inside an AUTH exchange; "*" cancels it.
        if (line == "*") {
            *inSignIn = false;
            return line;
        }
        *secret = line;
        return kMask;
    }
    if (isCommand(line, "PASS"))
        return keepWords(line, 1, secret);
    if (isCommand(line, "APOP"))
        return keepWords(line, 2, secret);
    if (isCommand(line, "AUTH")) {
        const QList<QByteArray> words = line.split(' ');
        // "AUTH" alone lists the mechanisms; with one, an exchange starts.
        if (words.size() >= 2 && !words[1].isEmpty())
            *inSignIn = true;
        return keepWords(line, 2, secret);
    }
    return line;
}

void LoggedTransport::note(const QString &text)
{
    m_log.write(m_endpoint, "*", text.toUtf8());
}

void LoggedTransport::open(const QString &host, quint16 port, bool tls)
{
    m_endpoint = host + QLatin1Char(':') + QString::number(port);
    m_inSignIn = false;
    m_secrets = SignInSecrets(m_password.toUtf8());
    m_signInLineSent = false;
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

void LoggedTransport::send(const QByteArray &line)
{
    QByteArray secret;
    m_log.write(m_endpoint, "C:", maskedClientLine(line, &m_inSignIn, &secret));
    if (isCommand(line, "PASS"))
        m_secrets.addPassword(secret);
    else
        m_secrets.addSent(secret);
    // An OAuth2 response carries the access token, which a server may
    // repeat on its own.
    if (const QByteArray token = bearerTokenIn(secret); !token.isEmpty())
        m_secrets.addPassword(token);
    // A +OK to a line of the sign-in says that the server accepted it.
    m_signInLineSent = m_inSignIn || !secret.isEmpty();
    m_inner.send(line);
}

void LoggedTransport::writeServerLine(QByteArrayView line)
{
    m_log.write(m_endpoint, "S:", m_signedIn ? line.toByteArray() : m_secrets.mask(line));
}

WaitResult LoggedTransport::readReply(ReplyMode mode, const ReplyLimits &limits,
                                      const WaitTimes &times)
{
    const WaitResult result = m_inner.readReply(mode, limits, times);
    if (result.end != WaitEnd::Reply) {
        logWaitEnd(result);
        return result;
    }
    const Pop3Reply &reply = result.reply;
    if (m_inSignIn) {
        // A challenge goes on with the exchange; any other reply ends it.
        if (reply.statusLine.startsWith('+') && !reply.ok()) {
            m_log.write(m_endpoint, "S:", "+ " + kMask);
            return result;
        }
        m_inSignIn = false;
    }
    writeServerLine(reply.statusLine);
    // The server's +OK after a secret was sent ends the sign-in; what it
    // says from then on is logged as it stands.
    const bool signedInNow = m_signInLineSent && reply.ok();
    if (mode == ReplyMode::MultiLine && reply.ok()) {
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
