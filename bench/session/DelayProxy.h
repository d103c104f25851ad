#pragma once
// A TCP proxy on a free loopback port that holds every byte for a fixed
// time in each direction, to give a local server a long-distance link.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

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

// A DelayProxy running in a thread of its own, so that its delays do not
// wait on the work of the program it serves or the other way round.
// Stopped when destroyed.
class DelayLink {
public:
    DelayLink(quint16 targetPort, int delayMs);
    ~DelayLink();
    DelayLink(const DelayLink &) = delete;
    DelayLink &operator=(const DelayLink &) = delete;
    quint16 port() const { return m_port; }

private:
    QThread m_thread;
    quint16 m_port;
};
