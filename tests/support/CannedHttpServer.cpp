/*
 * Serves one canned HTTP reply on loopback. Each socket's bytes collect in a dynamic "buffer"
 * property until wholeRequest finds the blank line and the body its Content-Length names. The
 * request is then recorded and either answered at once or parked in m_held while stalled.
 * setStalled(false) hands the parked sockets to answer. Sockets are children of this object and
 * leave m_held when they disconnect.
 */
#include "CannedHttpServer.h"

#include <QTcpSocket>

namespace {
// read aborts a socket once its buffered bytes pass this size.
constexpr qsizetype kMaxRequest = 1024 * 1024;

// Whether buffer holds one whole request: its headers and the body its
// Content-Length names.
bool wholeRequest(const QByteArray &buffer)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    qsizetype length = 0;
    // Only the header block is split; lines keep their CR, which trimmed drops, and mid(15) skips
    // the 15 characters of "content-length:"; without the header the body length stays 0.
    for (const QByteArray &line : buffer.left(end).split('\n'))
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    // With the blank line at index 100 and Content-Length: 20, the request is whole once 124 bytes
    // are buffered.
    return buffer.size() >= end + 4 + length;
}
} // namespace

CannedHttpServer::CannedHttpServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several pending connections, so all are taken.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // Dropping the socket here keeps setStalled from answering a socket that is being
                // deleted.
                m_held.removeAll(socket);
                socket->deleteLater();
            });
        }
    });
}

CannedHttpServer::~CannedHttpServer() = default;

bool CannedHttpServer::listen()
{
    // Port 0 lets the system pick a free port, which url reads back.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString CannedHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

void CannedHttpServer::setReply(int status, const QByteArray &body)
{
    m_status = status;
    m_body = body;
}

void CannedHttpServer::setStalled(bool stalled)
{
    m_stalled = stalled;
    if (stalled)
        return;
    // m_held is emptied first, so disconnect handlers removing sockets cannot change the list
    // being walked.
    const QList<QTcpSocket *> held = std::exchange(m_held, {});
    for (QTcpSocket *socket : held)
        answer(socket);
}

void CannedHttpServer::read(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    if (buffer.size() > kMaxRequest) {
        socket->abort();
        return;
    }
    if (!wholeRequest(buffer)) {
        socket->setProperty("buffer", buffer);
        return;
    }
    // Cleared so later bytes on this socket start a fresh request.
    socket->setProperty("buffer", QByteArray());
    m_requests << buffer;
    if (m_stalled)
        m_held << socket;
    else
        answer(socket);
    // Emitted last, so a slot already sees requests() and held() updated.
    Q_EMIT requestReceived();
}

void CannedHttpServer::answer(QTcpSocket *socket)
{
    socket->write("HTTP/1.1 " + QByteArray::number(m_status) +
                  " Canned\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
    socket->disconnectFromHost();
}
