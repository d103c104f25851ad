/*
 * Runs a small HTTP listener on the loopback address that waits for one sign-in's redirect. The
 * constructor listens on a port the system chooses and builds the redirect URI from it. accept
 * takes each connection, caps how many are open and arms a time-out for each one. read gathers the
 * head in a property of the socket and lets LoopbackRequest judge it, and answer writes a short
 * plain-text reply and closes the connection. Once a redirect is answered, m_done turns away later
 * connections and close drops every other one.
 */
#include "LoopbackListener.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace {
// Holds the bytes of a connection's head received so far, across readyRead calls.
const char *const kBufferProperty = "trawletHead";
// Set on the connection that got the sign-in's page: it closes by itself.
const char *const kAnsweredProperty = "trawletAnswered";
} // namespace

LoopbackListener::LoopbackListener(const QString &state, const QString &page, QObject *parent)
    : QObject(parent), m_state(state), m_page(page)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackListener::accept);
    // When listen fails, the redirect URI stays empty and listening() is false, which the caller
    // checks.
    if (m_server.listen(QHostAddress::LocalHost, 0))
        m_redirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
}

LoopbackListener::~LoopbackListener()
{
    close();
}

void LoopbackListener::close()
{
    m_server.close();
    // The direct children are the sockets taken by accept; the answered one is left to finish
    // writing its page.
    for (QTcpSocket *socket : findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
        if (socket->property(kAnsweredProperty).toBool())
            continue;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void LoopbackListener::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // After the redirect, any connection still pending is dropped at once.
        if (m_done) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Too many open: the oldest goes, so that a flood of connections
        // that say nothing cannot keep the browser's out.
        m_open.removeAll(nullptr);
        // Sockets already deleted have turned null in their QPointer and were purged just before,
        // so only live ones count toward kMaxConnections.
        m_open.append(socket);
        while (m_open.size() > kMaxConnections) {
            QTcpSocket *oldest = m_open.takeFirst();
            oldest->disconnect(this);
            oldest->abort();
            oldest->deleteLater();
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        // A socket that closes deletes itself, which also nulls its entry in m_open.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A connection that says nothing, or says it slowly, is dropped.
        QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    }
}

void LoopbackListener::read(QTcpSocket *socket)
{
    QByteArray head = socket->property(kBufferProperty).toByteArray();
    // At most kMaxHead + 1 bytes are ever held, so a head that never ends grows just past the
    // limit and LoopbackRequest then refuses it.
    head += socket->read(LoopbackRequest::kMaxHead + 1 - head.size());
    socket->setProperty(kBufferProperty, head);
    const LoopbackRequest request = LoopbackRequest::read(head, "/", m_state);
    switch (request.verdict) {
    case LoopbackRequest::Verdict::Incomplete:
        return;
    case LoopbackRequest::Verdict::Refused:
        // It is detached first so that nothing more is read from it; its disconnect after the 400
        // then deletes it.
        socket->disconnect(this);
        answer(socket, "400 Bad Request",
               QStringLiteral("This is not the answer to a sign-in that Trawlet is waiting for."));
        return;
    case LoopbackRequest::Verdict::Answered:
        break;
    }
    if (m_done)
        return;
    m_done = true;
    socket->disconnect(this);
    // The mark makes close, called next, spare this socket while its page is written.
    socket->setProperty(kAnsweredProperty, true);
    answer(socket, "200 OK", m_page);
    // The answered connection finishes on its own; the rest go.
    close();
    // It is emitted after close, so the receiver finds the listener already shut.
    emit redirected(request);
}

void LoopbackListener::answer(QTcpSocket *socket, const QByteArray &status, const QString &text)
{
    // Content-Length counts the UTF-8 bytes, not the characters.
    const QByteArray body = text.toUtf8();
    socket->write("HTTP/1.1 " + status +
                  "\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n"
                  "Connection: close\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // disconnectFromHost lets the written bytes go out before the connection closes.
    socket->disconnectFromHost();
}
