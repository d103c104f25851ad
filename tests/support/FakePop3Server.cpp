/*
 * Plays queued POP3 scripts on loopback connections. play parses script text into Steps, and
 * accept gives each new socket the oldest queued script in a Connection. advance then walks the
 * steps, matching client lines from input and batching Send text into output, which pump writes
 * whole or a byte at a time. fail keeps the first failure, moves the connection past its last step
 * and aborts it. Connections stay in m_live until destruction so allPlayed can inspect them.
 */
#include "FakePop3Server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

FakePop3Server::FakePop3Server() : m_server(new QTcpServer(this))
{
    // A constructor cannot report failure, so the test run stops here; port 0 picks a free port.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("the fake POP3 server cannot listen: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, &FakePop3Server::accept);
}

FakePop3Server::~FakePop3Server()
{
    // Connections are plain heap objects, freed only here; each socket is aborted first.
    for (Connection *c : m_live) {
        if (c->socket)
            c->socket->abort();
        delete c;
    }
}

quint16 FakePop3Server::port() const
{
    return m_server->serverPort();
}

void FakePop3Server::play(const QString &script)
{
    QList<Step> steps;
    for (const QString &raw : script.split(QLatin1Char('\n'))) {
        // A trailing CR is stripped so scripts written with CR LF parse the same.
        const QString line = raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw;
        if (line.startsWith(QLatin1String("S: ")))
            steps.append(Step{Step::Send, line.mid(3).toUtf8() + "\r\n"});
        else if (line == QLatin1String("S:"))
            steps.append(Step{Step::Send, "\r\n"});
        else if (line.startsWith(QLatin1String("S~ "))) // raw bytes, no CR LF
            steps.append(Step{Step::Send, line.mid(3).toUtf8()});
        else if (line.startsWith(QLatin1String("S*")) && line.contains(QLatin1String(": ")))
            // "S*<n>: text": the line n times over
            steps.append(Step{Step::Send,
                              (line.section(QLatin1String(": "), 1, -1).toUtf8() + "\r\n")
                                  .repeated(line.mid(2).section(QLatin1Char(':'), 0, 0).toInt())});
        else if (line.startsWith(QLatin1String("C: ")))
            steps.append(Step{Step::Expect, line.mid(3).toUtf8()});
        else if (line == QLatin1String("C?"))
            steps.append(Step{Step::ExpectAny, {}});
        else if (line == QLatin1String("close"))
            steps.append(Step{Step::Close, {}});
        else if (line == QLatin1String("stall"))
            steps.append(Step{Step::Stall, {}});
        else if (!line.trimmed().isEmpty())
            qFatal("bad script line: %s", qPrintable(line));
    }
    // One script per call; accept takes them oldest first.
    m_scripts.append(steps);
}

bool FakePop3Server::allPlayed() const
{
    // A script no connection has taken yet is not played.
    if (!m_scripts.isEmpty())
        return false;
    for (const Connection *c : m_live)
        if (c->next < c->steps.size() && c->steps[c->next].kind != Step::Stall)
            return false;
    return true;
}

void FakePop3Server::fail(Connection *c, const QString &why)
{
    // Only the first failure is kept.
    if (m_failure.isEmpty())
        m_failure = why;
    c->next = int(c->steps.size());
    // Cleared output stops pump from writing anything more.
    c->output.clear();
    if (c->socket)
        c->socket->abort();
}

void FakePop3Server::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Counts every connection, unscripted ones included.
        ++m_connections;
        ++m_open;
        m_mostOpen = std::max(m_mostOpen, m_open);
        connect(socket, &QTcpSocket::disconnected, this, [this] { --m_open; });
        auto *c = new Connection;
        c->socket = socket;
        socket->setParent(this);
        // Disables Nagle so small replies leave at once, as the script splits them.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // An unscripted connection fails at once but still joins m_live so the destructor frees
        // it.
        if (m_scripts.isEmpty()) {
            m_live.append(c);
            fail(c, QStringLiteral("a connection that no script was queued for"));
            continue;
        }
        c->steps = m_scripts.takeFirst();
        m_live.append(c);
        connect(socket, &QTcpSocket::readyRead, this, [this, c] {
            c->input += c->socket->readAll();
            // Counts whole lines waiting before advance consumes them: three pipelined commands in
            // one segment give 3.
            m_mostWaiting = std::max(m_mostWaiting, int(c->input.count("\r\n")));
            m_mostBytesWaiting = std::max(m_mostBytesWaiting, c->input.size());
            advance(c);
        });
        // Advancing now sends the greeting without waiting for client input.
        advance(c);
    }
}

void FakePop3Server::advance(Connection *c)
{
    while (c->socket) {
        if (c->next >= c->steps.size()) {
            // After the script's end, a whole line is recorded and fails the connection; a partial
            // one just waits.
            const qsizetype end = c->input.indexOf("\r\n");
            if (end >= 0) {
                const QByteArray line = c->input.left(end);
                m_received << QString::fromUtf8(line);
                fail(c, QStringLiteral("the client sent \"%1\" after the script's end")
                            .arg(QString::fromUtf8(line)));
            }
            return;
        }
        const Step &step = c->steps[c->next];
        switch (step.kind) {
        case Step::Send:
            // Lines in a row go out in one write, as a server sends a
            // reply (or several) in one segment.
            c->output += step.text;
            ++c->next;
            // The five Send lines of a pipelining CAPA reply go out in one write, when the next
            // step is not a Send or there is none.
            if (c->next >= c->steps.size() || c->steps[c->next].kind != Step::Send)
                pump(c);
            continue;
        case Step::Expect:
        case Step::ExpectAny: {
            const qsizetype end = c->input.indexOf("\r\n");
            if (end < 0)
                return;
            const QByteArray line = c->input.left(end);
            // The line and its CR LF leave the buffer; any pipelined lines stay for the next turn.
            c->input.remove(0, end + 2);
            m_received << QString::fromUtf8(line);
            Q_EMIT lineReceived(QString::fromUtf8(line));
            // Slots of lineReceived run before this, so the socket may be gone afterwards.
            if (!c->socket)
                return;
            // ExpectAny takes any line, such as a nonce.
            if (step.kind == Step::Expect && line != step.text) {
                fail(c, QStringLiteral("expected \"%1\" but the client sent \"%2\"")
                            .arg(QString::fromUtf8(step.text), QString::fromUtf8(line)));
                return;
            }
            ++c->next;
            continue;
        }
        case Step::Close:
            // With byte-by-byte output still pending, pump calls advance once output empties,
            // which brings the loop back here.
            if (!c->output.isEmpty())
                return; // the pump comes back when everything is out
            // next moves past Close before disconnecting, so allPlayed sees the step done.
            ++c->next;
            c->socket->disconnectFromHost();
            return;
        case Step::Stall:
            // next stays on the Stall step and the connection stays open.
            return;
        }
    }
}

void FakePop3Server::pump(Connection *c)
{
    if (!c->socket || c->output.isEmpty())
        return;
    if (!m_byteByByte) {
        c->socket->write(c->output);
        c->output.clear();
        c->socket->flush();
        return;
    }
    // One byte now and the next after a pause, so each arrives on its own.
    c->socket->write(c->output.left(1));
    c->output.remove(0, 1);
    c->socket->flush();
    if (c->output.isEmpty()) {
        advance(c);
        return;
    }
    // The timer's context is this object, so pending ticks end with the server.
    QTimer::singleShot(m_pauseMs, this, [this, c] { pump(c); });
}

namespace Pop3Script {
QString greeting()
{
    // Every helper's lines end in a newline, so the pieces join into one script by plain
    // concatenation.
    return QStringLiteral("S: +OK POP3 server ready\n");
}

QString login(const QString &user, const QString &password)
{
    return QStringLiteral("C: USER %1\nS: +OK\nC: PASS %2\nS: +OK Logged in.\n")
        .arg(user, password);
}

QString capa(bool pipelining)
{
    // The pipelining reply is multi-line with a "." terminator; the other is a single -ERR.
    return pipelining ? QStringLiteral("C: CAPA\nS: +OK Capability list follows\nS: TOP\nS: UIDL\n"
                                       "S: PIPELINING\nS: .\n")
                      : QStringLiteral("C: CAPA\nS: -ERR Unknown command\n");
}

QString stat(qint64 count, qint64 octets)
{
    return QStringLiteral("C: STAT\nS: +OK %1 %2\n").arg(count).arg(octets);
}

QString uidl(qint64 count, const QStringList &ids)
{
    QString s = QStringLiteral("C: UIDL\nS: +OK\n");
    for (qint64 n = 1; n <= count; ++n)
        s += QStringLiteral("S: %1 %2\n")
                 .arg(n)
                 .arg(ids.isEmpty() ? QStringLiteral("uid-%1").arg(n) : ids.at(n - 1));
    return s + QStringLiteral("S: .\n");
}

QString uidlRefused()
{
    return QStringLiteral("C: UIDL\nS: -ERR Unknown command\n");
}

QString top(qint64 n, const QStringList &headerLines, qint64 lines, const QStringList &bodyLines)
{
    // lines only fills the TOP command; the body comes from bodyLines.
    QString s = QStringLiteral("C: TOP %1 %2\nS: +OK\n").arg(n).arg(lines);
    const auto add = [&s](const QStringList &data) {
        for (const QString &line : data)
            s += (line.startsWith(QLatin1Char('.')) ? QStringLiteral("S: .")
                                                    : QStringLiteral("S: ")) +
                 line + QLatin1Char('\n');
    };
    add(headerLines);
    // A bare "S:" sends the empty line between header and body.
    s += QStringLiteral("S:\n");
    add(bodyLines);
    return s + QStringLiteral("S: .\n");
}

QString list(qint64 n, qint64 octets)
{
    // Both %1 take n: list(3, 1200) expects "LIST 3" and replies "+OK 3 1200".
    return QStringLiteral("C: LIST %1\nS: +OK %1 %2\n").arg(n).arg(octets);
}

QString dele(qint64 n, bool accept)
{
    return accept ? QStringLiteral("C: DELE %1\nS: +OK message %1 deleted\n").arg(n)
                  : QStringLiteral("C: DELE %1\nS: -ERR message %1 already deleted\n").arg(n);
}

QString quit(bool accept)
{
    // The server closes after QUIT whether it accepts or refuses.
    return accept ? QStringLiteral("C: QUIT\nS: +OK Bye\nclose\n")
                  : QStringLiteral("C: QUIT\nS: -ERR cannot remove messages\nclose\n");
}

QStringList header(qint64 n)
{
    return {
        QStringLiteral("From: Sender %1 <s%1@example.org>").arg(n),
        QStringLiteral("Subject: Message %1").arg(n),
        QStringLiteral("Date: Mon, 7 Dec 2026 10:%1:00 +0000").arg(n % 60, 2, 10, QLatin1Char('0')),
        QStringLiteral("Message-ID: <m%1@example.org>").arg(n)};
}
} // namespace Pop3Script
