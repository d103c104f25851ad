/*
 * Runs a fake org.freedesktop.Notifications server on a session-bus connection named for this
 * instance. NotificationStandInObject is exported with all its slots, and it passes each incoming
 * call to the private members of NotificationStandIn. Those members record Notify calls, choose
 * ids and track which ids are open. Each call is then answered at once, held as a delayed reply,
 * or answered with a D-Bus error. The test-side methods send ActionInvoked and NotificationClosed
 * over the same connection. start() resets all state before it connects, and stop() unregisters,
 * disconnects and waits until the bus has released the name.
 */
#include "NotificationStandIn.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

// What the bus sees: the server's interface, its methods as slots.
class NotificationStandInObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The server pointer is not owned: the server's m_object owns this object, so this object
    // never outlives the server.
    explicit NotificationStandInObject(NotificationStandIn *server) : m_server(server) {}

public Q_SLOTS:
    // The trailing QDBusMessage parameter makes Qt pass the incoming call, so the server can turn
    // the answer into a delayed reply; the returned list is then not sent.
    QStringList GetCapabilities(const QDBusMessage &message)
    {
        return m_server->capabilities(message);
    }
    // Qt sends the non-const reference parameters as extra out-arguments after the return value,
    // so the reply is name, vendor, version, protocol version.
    QString GetServerInformation(QString &vendor, QString &version, QString &protocolVersion)
    {
        vendor = QStringLiteral("Trawlet tests");
        version = QStringLiteral("1.0");
        protocolVersion = QStringLiteral("1.2");
        return QStringLiteral("NotificationStandIn");
    }
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout, const QDBusMessage &message)
    {
        // The id of 0 here is a placeholder that received() replaces.
        return m_server->received(
            {appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, 0},
            message);
    }
    void CloseNotification(uint id) { m_server->closeCalled(id); }

private:
    NotificationStandIn *m_server;
};

NotificationStandIn::NotificationStandIn()
{
    static int instances = 0;
    m_connectionName = QStringLiteral("notification-stand-in-%1").arg(++instances);
}

NotificationStandIn::~NotificationStandIn()
{
    stop();
}

bool NotificationStandIn::start(QString *problem, Options options)
{
    // A restart first drops the old connection and any held calls, so nothing from a previous run
    // is answered.
    stop();
    m_options = options;
    m_received.clear();
    m_closeCalls.clear();
    m_lastId = 0;
    m_errorName.clear();
    m_errorMessage.clear();
    m_connection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName));
    // On failure stop() still releases the unconnected QDBusConnection object.
    if (!m_connection->isConnected()) {
        *problem = QStringLiteral("no session bus: ") + m_connection->lastError().message();
        stop();
        return false;
    }
    m_object = std::make_unique<NotificationStandInObject>(this);
    // The object is registered before the name is taken, so a client that sees the name owned
    // already finds the object at the path.
    if (!m_connection->registerObject(kPath, m_object.get(), QDBusConnection::ExportAllSlots)) {
        *problem = QStringLiteral("cannot register %1").arg(kPath);
        stop();
        return false;
    }
    if (!m_connection->registerService(kService)) {
        *problem =
            QStringLiteral("cannot own %1: %2").arg(kService, m_connection->lastError().message());
        stop();
        return false;
    }
    return true;
}

void NotificationStandIn::stop()
{
    if (m_connection) {
        m_connection->unregisterObject(kPath);
        m_connection.reset();
        // Only disconnectFromBus closes the named connection; resetting the pointer just drops
        // this copy.
        QDBusConnection::disconnectFromBus(m_connectionName);
        // Until the bus has let the name go, a call would still reach us.
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Polls on the process's default connection every 10 ms, for up to 10 s, and stops early
        // if that connection is down; msleep runs no event loop.
        QDeadlineTimer deadline(10000);
        while (bus.isConnected() && bus.interface()->isServiceRegistered(kService).value() &&
               !deadline.hasExpired())
            QThread::msleep(10);
    }
    // Destroyed only after the connection is gone, so no call can be dispatched to a deleted
    // object.
    m_object.reset();
    m_held.clear();
    m_heldCapabilities.clear();
    m_open.clear();
    m_stalled = false;
    m_capabilitiesStalled = false;
    m_capabilitiesAsked = 0;
}

QString NotificationStandIn::uniqueName() const
{
    // Empty when the server has not been started.
    return m_connection ? m_connection->baseService() : QString();
}

bool NotificationStandIn::waitForNotices(qsizetype count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // qWait runs the event loop, so the connection can deliver Notify calls while this waits; e.g.
    // count 2 waits until the second call is recorded.
    while (m_received.size() < count && !deadline.hasExpired())
        QTest::qWait(10);
    return m_received.size() >= count;
}

void NotificationStandIn::invokeAction(uint id, const QString &actionKey)
{
    // Sent from the server's own connection, so the signal's sender is the owner of the
    // notification name.
    emitSignal(QStringLiteral("ActionInvoked"), {id, actionKey});
}

void NotificationStandIn::dismiss(uint id, uint reason)
{
    // The signal is emitted even for an id that was not open.
    m_open.remove(id);
    emitSignal(QStringLiteral("NotificationClosed"), {id, reason});
}

void NotificationStandIn::setStalled(bool stalled)
{
    m_stalled = stalled;
    if (stalled || !m_connection)
        return;
    // m_held is emptied before the replies go out; each reply carries the id chosen when its call
    // arrived, in arrival order.
    const auto held = std::exchange(m_held, {});
    for (const auto &[call, id] : held)
        m_connection->send(call.createReply(QVariant::fromValue(id)));
}

void NotificationStandIn::refuseWith(const QString &errorName, const QString &errorMessage)
{
    m_errorName = errorName;
    m_errorMessage = errorMessage;
}

QStringList NotificationStandIn::capabilityList() const
{
    // "body" is always listed; with default Options the list is body, body-markup, actions.
    QStringList capabilities{QStringLiteral("body")};
    if (m_options.bodyMarkup)
        capabilities << QStringLiteral("body-markup");
    if (m_options.actions)
        capabilities << QStringLiteral("actions");
    return capabilities;
}

QStringList NotificationStandIn::capabilities(const QDBusMessage &message)
{
    // Counted whether or not the call is held.
    ++m_capabilitiesAsked;
    if (m_capabilitiesStalled) {
        message.setDelayedReply(true);
        m_heldCapabilities << message;
    }
    return capabilityList();
}

void NotificationStandIn::setCapabilitiesStalled(bool stalled)
{
    m_capabilitiesStalled = stalled;
    if (stalled || !m_connection)
        return;
    const QList<QDBusMessage> held = std::exchange(m_heldCapabilities, {});
    for (const QDBusMessage &call : held)
        m_connection->send(call.createReply(QVariant::fromValue(capabilityList())));
}

uint NotificationStandIn::received(const Received &notice, const QDBusMessage &message)
{
    Received recorded = notice;
    // While refusing, no id is taken: recorded.id stays 0 and m_lastId does not move.
    if (m_errorName.isEmpty()) {
        // A notice still open keeps its id when it is replaced.
        recorded.id = m_open.contains(notice.replacesId) ? notice.replacesId : ++m_lastId;
        m_open.insert(recorded.id);
    }
    // Refused and held calls are recorded too, and noticeReceived fires for each one.
    m_received << recorded;
    Q_EMIT noticeReceived();
    if (!m_errorName.isEmpty()) {
        message.setDelayedReply(true);
        // The error goes out at once; the 0 returned is not sent, because the reply is delayed.
        m_connection->send(message.createErrorReply(m_errorName, m_errorMessage));
        return 0;
    }
    if (m_stalled) {
        message.setDelayedReply(true);
        // The held notice is already open under its id before its caller receives the id.
        m_held.append({message, recorded.id});
        return 0;
    }
    return recorded.id;
}

void NotificationStandIn::closeCalled(uint id)
{
    // Every call is recorded, duplicates included, but NotificationClosed with reason 3 is sent
    // only if the id was open.
    m_closeCalls << id;
    if (m_open.remove(id))
        emitSignal(QStringLiteral("NotificationClosed"), {id, 3u});
}

void NotificationStandIn::emitSignal(const QString &name, const QList<QVariant> &arguments)
{
    // Before start() or after stop() the signal is dropped.
    if (!m_connection)
        return;
    // Created with no destination, so the signal is broadcast.
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, name);
    signal.setArguments(arguments);
    m_connection->send(signal);
}

#include "NotificationStandIn.moc"
