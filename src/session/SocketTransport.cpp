#include "SocketTransport.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

SocketTransport::SocketTransport() = default;

SocketTransport::~SocketTransport()
{
    cancel();
    delete m_socket;
}

void SocketTransport::open(const QString &host, quint16 port)
{
    delete m_socket;
    m_socket = new QTcpSocket;
    m_reader.clear();
    m_socket->connectToHost(host, port);
}

void SocketTransport::send(const QByteArray &line)
{
    if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->write(line);
}

WaitResult SocketTransport::readReply(ReplyMode mode, int timeoutMs)
{
    WaitResult result;
    if (m_cancelled) {
        result.end = WaitEnd::Cancelled;
        return result;
    }
    if (!m_socket) {
        result.end = WaitEnd::Closed;
        return result;
    }
    m_reader.append(m_socket->readAll());
    if (m_reader.take(mode, &result.reply)) {
        result.end = WaitEnd::Reply;
        return result;
    }
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        result.end = m_socket->error() == QAbstractSocket::RemoteHostClosedError
                             || m_socket->error() == QAbstractSocket::UnknownSocketError
                         ? WaitEnd::Closed
                         : WaitEnd::Error;
        result.detail = m_socket->errorString();
        return result;
    }

    QEventLoop loop;
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(timeoutMs);
    // Unset until something ends the wait; a loop ended from outside (the
    // application quitting) counts as cancelled.
    std::optional<WaitEnd> ending;
    auto finish = [&](WaitEnd end) {
        if (!ending)
            ending = end;
        loop.quit();
    };
    QObject::connect(&silence, &QTimer::timeout, &loop, [&] { finish(WaitEnd::Timeout); });
    QObject::connect(m_socket, &QTcpSocket::readyRead, &loop, [&] {
        m_reader.append(m_socket->readAll());
        if (m_reader.take(mode, &result.reply))
            finish(WaitEnd::Reply);
        else
            silence.start();
    });
    QObject::connect(m_socket, &QTcpSocket::disconnected, &loop, [&] { finish(WaitEnd::Closed); });
    QObject::connect(m_socket, &QTcpSocket::errorOccurred, &loop,
                     [&](QAbstractSocket::SocketError error) {
                         if (error == QAbstractSocket::RemoteHostClosedError) {
                             // The bytes sent before the close may still complete the reply.
                             m_reader.append(m_socket->readAll());
                             if (m_reader.take(mode, &result.reply))
                                 finish(WaitEnd::Reply);
                             else
                                 finish(WaitEnd::Closed);
                         } else {
                             result.detail = m_socket->errorString();
                             finish(WaitEnd::Error);
                         }
                     });
    silence.start();
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    result.end = ending.value_or(WaitEnd::Cancelled);
    if (m_cancelled)
        result.end = WaitEnd::Cancelled;
    if (result.end == WaitEnd::Closed) {
        // A close right after the last bytes: those bytes may hold the reply.
        m_reader.append(m_socket->readAll());
        if (m_reader.take(mode, &result.reply))
            result.end = WaitEnd::Reply;
    }
    return result;
}

void SocketTransport::close()
{
    if (!m_socket)
        return;
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void SocketTransport::cancel()
{
    m_cancelled = true;
    if (m_loop)
        m_loop->quit();
}
