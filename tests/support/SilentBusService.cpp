/*
 * Holds every D-Bus method call sent to a name it owns. start opens a separately named connection
 * to the session bus, registers one virtual object over the whole tree and then claims the name;
 * the object passes each message to received, which records the call and keeps it unanswered until
 * answerHeldWithError or stop. stop undoes start and waits for the bus to drop the name, and start
 * calls it first, so a second start begins clean.
 */
#include "SilentBusService.h"

#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QThread>

// Takes every message to any path: virtual objects see a call before Qt
// answers it (introspection too).
class SilentBusObject : public QDBusVirtualObject {
public:
    explicit SilentBusObject(SilentBusService *service) : m_service(service) {}
    QString introspect(const QString &) const override { return QString(); }
    // Returning true tells Qt the message is handled, so Qt sends no reply of its own.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        m_service->received(message);
        return true;
    }

private:
    SilentBusService *m_service;
};

SilentBusService::SilentBusService()
{
    // A per-process counter gives each instance its own connection name, so two services never
    // share one connection.
    static int instances = 0;
    m_connectionName = QStringLiteral("silent-bus-service-%1").arg(++instances);
}

SilentBusService::~SilentBusService()
{
    stop();
}

bool SilentBusService::start(const QString &name, QString *problem)
{
    stop();
    m_name = name;
    m_connection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName));
    if (!m_connection->isConnected()) {
        *problem = QStringLiteral("no session bus: ") + m_connection->lastError().message();
        stop();
        return false;
    }
    m_object = std::make_unique<SilentBusObject>(this);
    // SubPath makes the one object receive calls to every path below "/" as well.
    if (!m_connection->registerVirtualObject(QStringLiteral("/"),
                                             static_cast<SilentBusObject *>(m_object.get()),
                                             QDBusConnection::SubPath)) {
        *problem = QStringLiteral("cannot register its objects");
        stop();
        return false;
    }
    if (!m_connection->registerService(name)) {
        *problem =
            QStringLiteral("cannot own %1: %2").arg(name, m_connection->lastError().message());
        stop();
        return false;
    }
    return true;
}

void SilentBusService::stop()
{
    if (m_connection) {
        m_connection->unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        m_connection.reset();
        // Qt keeps a named connection open until it is disconnected by name; resetting the pointer
        // alone would not end it.
        QDBusConnection::disconnectFromBus(m_connectionName);
        // Until the bus has let the name go, a call would still reach us.
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Polls every 10 ms for up to ten seconds, and returns quietly if the name is still owned
        // then.
        QDeadlineTimer deadline(10000);
        while (bus.isConnected() && bus.interface()->isServiceRegistered(m_name).value() &&
               !deadline.hasExpired())
            QThread::msleep(10);
    }
    m_object.reset();
    m_held.clear();
}

QStringList SilentBusService::calls() const
{
    return m_calls;
}

void SilentBusService::answerHeldWithError()
{
    // The list is emptied even without a connection, so held() reads zero afterwards.
    const QList<QDBusMessage> held = std::exchange(m_held, {});
    if (!m_connection)
        return;
    for (const QDBusMessage &call : held)
        m_connection->send(call.createErrorReply(QStringLiteral("org.example.Error.GaveUp"),
                                                 QStringLiteral("gave up")));
}

void SilentBusService::received(const QDBusMessage &message)
{
    // Signals and replies that reach the object are neither recorded nor held.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return;
    m_calls << message.path() + QLatin1Char(' ') + message.interface() + QLatin1Char('.') +
                   message.member();
    m_held << message;
    Q_EMIT called(message.member());
}
