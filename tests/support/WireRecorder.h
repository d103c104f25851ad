#pragma once
// A TCP relay on a free loopback port in front of a local server that
// keeps every byte the client sent, to check what went over the wire.

#include <QByteArray>
#include <QObject>

class QTcpServer;

class WireRecorder : public QObject {
    Q_OBJECT
public:
    explicit WireRecorder(quint16 targetPort);
    quint16 port() const;
    // Everything the clients sent, all connections in order.
    const QByteArray &clientBytes() const { return m_clientBytes; }

private:
    void accept();

    QTcpServer *m_server;
    quint16 m_target;
    QByteArray m_clientBytes;
};
