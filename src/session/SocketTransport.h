#pragma once
// The session's connection over a TCP socket. Its wait runs a local
// event loop that ends on a complete reply, the connection's end, a
// socket error, the inactivity time-out or a cancel; the program uses
// no CPU while it waits.

#include "Pop3Transport.h"

#include <QAbstractSocket>

class QTcpSocket;

class SocketTransport : public Pop3Transport {
public:
    SocketTransport();
    ~SocketTransport() override;

    void open(const QString &host, quint16 port) override;
    void send(const QByteArray &line) override;
    WaitResult readReply(ReplyMode mode, int timeoutMs) override;
    void close() override;
    void cancel() override;

private:
    QTcpSocket *m_socket = nullptr;
    ReplyReader m_reader;
    bool m_cancelled = false;
    class QEventLoop *m_loop = nullptr; // the running wait, if any
};
