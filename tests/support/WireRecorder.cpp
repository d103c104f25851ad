/*
 * Relays each accepted loopback connection to the target port on a fresh socket, appending what
 * clients send, across all connections, to m_clientBytes; server-to-client bytes pass through
 * unrecorded.
 */
#include "WireRecorder.h"

#include <QTcpServer>
#include <QTcpSocket>

WireRecorder::WireRecorder(quint16 targetPort)
    : m_server(new QTcpServer(this)), m_target(targetPort)
{
    // Port 0 lets the system pick a free port, which port() reads back.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("the wire recorder cannot listen: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, &WireRecorder::accept);
}

quint16 WireRecorder::port() const
{
    return m_server->serverPort();
}

void WireRecorder::accept()
{
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        client->setParent(this);
        auto *server = new QTcpSocket(this);
        // Bytes from the client wait in its socket until the server is connected.
        const auto toServer = [this, client, server] {
            // Runs on the client's readyRead and on the server's connected; until the server side
            // connects, client bytes stay in the client socket, and the connected signal flushes
            // them.
            if (server->state() != QAbstractSocket::ConnectedState)
                return;
            const QByteArray bytes = client->readAll();
            m_clientBytes += bytes;
            server->write(bytes);
        };
        connect(client, &QTcpSocket::readyRead, this, toServer);
        connect(server, &QTcpSocket::connected, this, toServer);
        connect(server, &QTcpSocket::readyRead, this,
                [client, server] { client->write(server->readAll()); });
        // Either side hanging up closes the other.
        connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
        connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        server->connectToHost(QHostAddress::LocalHost, m_target);
    }
}
