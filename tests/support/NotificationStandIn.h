#pragma once
// A stand-in desktop notification server for tests: owns
// org.freedesktop.Notifications on the session bus (start a
// PrivateSessionBus first) on a bus connection of its own, so that every
// call crosses the bus as it would to the desktop's server. It records
// each Notify call and answers with increasing ids (a replaced notice
// keeps its id), answers GetCapabilities as configured and
// GetServerInformation, and closes notices on CloseNotification. A test
// plays the user with invokeDefault() and dismiss(), and the broken or
// slow server with setStalled(), setCapabilitiesStalled() and refuseWith().
//
//     NotificationStandIn server;
//     QVERIFY2(server.start(&problem), qPrintable(problem));
//     ... the code under test notifies ...
//     QVERIFY(server.waitForNotice());
//     QCOMPARE(server.notices().size(), 1);
//     server.invokeDefault(server.notices().first().id);

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class NotificationStandIn : public QObject {
    Q_OBJECT
public:
    // One Notify call as the server received it, and the id it gives (0
    // when it refused it); a stalled server has chosen the id already.
    struct Received {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0;
    };

    struct Options {
        bool bodyMarkup = true; // "body-markup" among the capabilities
        bool actions = true;    // "actions" among the capabilities
    };

    NotificationStandIn();
    ~NotificationStandIn() override;

    // Connects to the session bus and takes the name, as a new server: no
    // calls recorded, ids from 1. False, with the reason, when it cannot.
    bool start(QString *problem, Options options);
    bool start(QString *problem) { return start(problem, Options()); }
    // Leaves the bus; returns once the name has no owner (until another
    // server starts).
    void stop();
    // The unique name that owns the service while it runs.
    QString uniqueName() const;

    // Every Notify call since start() or clear(), in order.
    const QList<Received> &notices() const { return m_received; }
    // Waits until at least count Notify calls are recorded.
    bool waitForNotices(qsizetype count, int timeoutMs = 5000);
    bool waitForNotice(int timeoutMs = 5000) { return waitForNotices(1, timeoutMs); }
    void clear() { m_received.clear(); }
    // The ids on the screen now: given, and not yet closed.
    QSet<uint> open() const { return m_open; }
    // The ids that CloseNotification was called for, in order.
    const QList<uint> &closeCalls() const { return m_closeCalls; }

    // The user clicks the notice: ActionInvoked(id, "default").
    void invokeDefault(uint id) { invokeAction(id, QStringLiteral("default")); }
    void invokeAction(uint id, const QString &actionKey);
    // The notice goes away: NotificationClosed(id, reason); 2 is "dismissed
    // by the user", 1 "expired".
    void dismiss(uint id, uint reason = 2);

    // While stalled, Notify calls are recorded but not answered; stalling
    // no more answers the held ones in order.
    void setStalled(bool stalled);
    // The same for GetCapabilities, and how often it was asked.
    void setCapabilitiesStalled(bool stalled);
    int capabilitiesAsked() const { return m_capabilitiesAsked; }
    // Answers every later Notify with this D-Bus error; empty: answers again.
    void refuseWith(const QString &errorName, const QString &errorMessage);

Q_SIGNALS:
    void noticeReceived();

private:
    friend class NotificationStandInObject;
    QStringList capabilityList() const;
    QStringList capabilities(const QDBusMessage &message);
    uint received(const Received &notice, const QDBusMessage &message);
    void closeCalled(uint id);
    void emitSignal(const QString &name, const QList<QVariant> &arguments);

    QString m_connectionName;
    std::unique_ptr<QDBusConnection> m_connection;
    std::unique_ptr<QObject> m_object;
    Options m_options;
    QList<Received> m_received;
    QList<QPair<QDBusMessage, uint>> m_held; // calls not answered yet, and their ids
    QSet<uint> m_open;
    QList<uint> m_closeCalls;
    uint m_lastId = 0;
    bool m_stalled = false;
    bool m_capabilitiesStalled = false;
    int m_capabilitiesAsked = 0;
    QList<QDBusMessage> m_heldCapabilities;
    QString m_errorName;
    QString m_errorMessage;
};
