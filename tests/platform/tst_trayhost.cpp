// Whether the desktop has a tray host, found out on a private session bus
// without a blocking call: no watcher; a watcher with a host, without one,
// and with one that comes later; a watcher that never answers, which
// counts as no host once its time is up and holds nothing meanwhile.

#include "PrivateSessionBus.h"
#include "SilentBusService.h"
#include "TrayHost.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using State = TrayHost::State;

namespace {
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// A host's watcher as the panels have it: the property the tray icon asks,
// and the signal for a host that comes.
class WatcherObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered MEMBER hostRegistered)
public:
    bool hostRegistered = false;
Q_SIGNALS:
    void StatusNotifierHostRegistered();
};

struct StandInWatcher {
    QString connectionName = QStringLiteral("tray-watcher-stand-in");
    QDBusConnection connection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    WatcherObject object;

    bool start(bool host)
    {
        object.hostRegistered = host;
        return connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &object,
                                         QDBusConnection::ExportAllProperties |
                                             QDBusConnection::ExportAllSignals) &&
               connection.registerService(kWatcher);
    }
    void hostComes()
    {
        object.hostRegistered = true;
        connection.send(QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"),
                                                   kWatcher,
                                                   QStringLiteral("StatusNotifierHostRegistered")));
    }
    ~StandInWatcher()
    {
        connection.unregisterService(kWatcher);
        QDBusConnection::disconnectFromBus(connectionName);
    }
};
} // namespace

class tst_TrayHost : public QObject {
    Q_OBJECT
    PrivateSessionBus m_bus;

private Q_SLOTS:
    void initTestCase()
    {
        SESSION_BUS_OR_SKIP(m_bus);
        qRegisterMetaType<TrayHost::State>();
    }

    void noWatcher()
    {
        TrayHost host;
        QCOMPARE(host.state(), State::Unknown);
        QTRY_COMPARE(host.state(), State::NoWatcher);
    }

    void watcherAnswers_data()
    {
        QTest::addColumn<bool>("host");
        QTest::newRow("with a host") << true;
        QTest::newRow("without a host") << false;
    }
    void watcherAnswers()
    {
        QFETCH(bool, host);
        StandInWatcher watcher;
        QVERIFY(watcher.start(host));
        TrayHost tray;
        QTRY_COMPARE(tray.state(), host ? State::Present : State::Absent);
        if (host)
            return;
        // A host that comes later is heard.
        watcher.hostComes();
        QTRY_COMPARE(tray.state(), State::Present);
    }

    // A watcher that owns the name and answers nothing: the host is asked
    // what the tray icon would ask, both at once; until the time-out it is
    // not known, then there is none, and the calls are still unanswered.
    void hungWatcherIsNoHost()
    {
        SilentBusService hung;
        QString problem;
        QVERIFY2(hung.start(kWatcher, &problem), qPrintable(problem));
        TrayHost tray(300);
        QSignalSpy changed(&tray, &TrayHost::stateChanged);
        QTRY_COMPARE(hung.held(), 2);
        QCOMPARE(tray.state(), State::Unknown);
        QVERIFY(changed.wait());
        QCOMPARE(tray.state(), State::Absent);
        QCOMPARE(hung.held(), 2);
        QCOMPARE(
            hung.calls(),
            (QStringList{"/StatusNotifierWatcher org.freedesktop.DBus.Introspectable.Introspect",
                         "/StatusNotifierWatcher org.freedesktop.DBus.Properties.Get"}));
        // Once the name goes, there is no watcher.
        hung.stop();
        QTRY_COMPARE(tray.state(), State::NoWatcher);
    }
};

QTEST_GUILESS_MAIN(tst_TrayHost)
#include "tst_trayhost.moc"
