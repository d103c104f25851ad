#pragma once
// A TCP proxy on a free loopback port that holds every byte for a fixed
// time in each direction, to give a local server a long-distance link.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;
class QTimer;

class DelayProxy : public QObject {
    Q_OBJECT
public:
    DelayProxy(quint16 targetPort, int delayMs);
    quint16 port() const;

private:
    struct Pending {
        qint64 due;
        QByteArray bytes;
    };
    struct Direction {
        QPointer<QTcpSocket> from, to;
        QList<Pending> queue;
        QTimer *timer = nullptr;
    };
    void accept();
    void forward(Direction *d);
    void deliver(Direction *d);

    QTcpServer *m_server;
    quint16 m_target;
    int m_delayMs;
    QElapsedTimer m_clock;
    QList<Direction *> m_directions;
};
