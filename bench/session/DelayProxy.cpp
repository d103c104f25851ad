/*
 * Gives a local server a slow link: each accepted client gets a new socket to the target port on
 * loopback and two Direction records, one for each way. forward queues every read with a due time
 * of now plus the delay and starts that direction's single-shot timer if it is idle. deliver
 * writes every chunk already due and rearms the timer for the next one. A closed source is passed
 * on at once if nothing waits, or by deliver after the last chunk. DelayLink builds the proxy,
 * reads its port and runs it in a thread of its own.
 */
#include "DelayProxy.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

DelayProxy::DelayProxy(quint16 targetPort, int delayMs)
    : m_server(new QTcpServer(this)), m_target(targetPort), m_delayMs(delayMs)
{
    m_clock.start();
    // Port 0 lets the system choose a free port, which port() then reports.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, &DelayProxy::accept);
}

quint16 DelayProxy::port() const
{
    return m_server->serverPort();
}

void DelayProxy::accept()
{
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        client->setParent(this);
        auto *server = new QTcpSocket(this);
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        server->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        server->connectToHost(QHostAddress::LocalHost, m_target);
        // The QPointer fields turn null when a socket is destroyed, and deliver then drops due
        // chunks instead of writing them.
        auto *up = new Direction{client, server, {}, new QTimer(this)};
        auto *down = new Direction{server, client, {}, new QTimer(this)};
        m_directions << up << down;
        for (Direction *d : {up, down}) {
            d->timer->setSingleShot(true);
            d->timer->setTimerType(Qt::PreciseTimer);
            connect(d->timer, &QTimer::timeout, this, [this, d] { deliver(d); });
            connect(d->from, &QTcpSocket::readyRead, this, [this, d] { forward(d); });
            connect(d->from, &QTcpSocket::disconnected, this, [d] {
                // Closing follows the last bytes after the same delay.
                if (d->queue.isEmpty() && d->to)
                    d->to->disconnectFromHost();
            });
        }
    }
}

void DelayProxy::forward(Direction *d)
{
    // Each chunk keeps its own due time, so with a 5 ms delay a read at 100 ms leaves at 105 ms,
    // and a burst keeps its order.
    d->queue.append({m_clock.elapsed() + m_delayMs, d->from->readAll()});
    // A running timer is already aimed at an earlier chunk; deliver reaches this one after that.
    if (!d->timer->isActive())
        d->timer->start(m_delayMs);
}

void DelayProxy::deliver(Direction *d)
{
    const qint64 now = m_clock.elapsed();
    while (!d->queue.isEmpty() && d->queue.first().due <= now) {
        if (d->to)
            d->to->write(d->queue.takeFirst().bytes);
        else
            d->queue.removeFirst();
    }
    // The timer is rearmed for the time left on the next chunk: due at 107 ms with now at 104 ms
    // gives 3 ms.
    if (!d->queue.isEmpty())
        d->timer->start(int(d->queue.first().due - now));
    else if (d->from && d->from->state() == QAbstractSocket::UnconnectedState && d->to)
        d->to->disconnectFromHost();
}

DelayLink::DelayLink(quint16 targetPort, int delayMs)
{
    auto *proxy = new DelayProxy(targetPort, delayMs);
    // The port is read before the proxy moves to the other thread.
    m_port = proxy->port();
    proxy->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, proxy, &QObject::deleteLater);
    m_thread.start();
}

DelayLink::~DelayLink()
{
    // wait blocks until the thread's loop has ended, so the proxy stops before the link is gone.
    m_thread.quit();
    m_thread.wait();
}
