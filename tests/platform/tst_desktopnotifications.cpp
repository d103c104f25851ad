// Desktop notifications against the stand-in server on a private session
// bus: what a notice carries, its text made safe for servers with and
// without markup, replacing by handle (also before the server has answered
// for the first), a click reaching the right handle, signals from strangers
// and for other programs' notices ignored, and every failure reported
// later, with the server's words apart from ours, never as a hang.

#include "AppPaths.h"
#include "DesktopNotifications.h"
#include "NoticeText.h"
#include "NotificationStandIn.h"
#include "PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using Kind = NoticeFailure::Kind;

namespace {
// Every field is filled, so noticeArrivesSafe can follow each one to the server. The default
// action "Open" arrives as the action pair "default", "Open". Expiry is 10000 ms and arrives as
// expireTimeout 10000.
Notice mailNotice(const QString &body)
{
    Notice notice;
    notice.summary = QStringLiteral("Work: 5 new, 3 look like junk");
    notice.body = body;
    notice.iconName = QStringLiteral("trawlet");
    notice.category = QStringLiteral("email.arrived");
    notice.defaultAction = QStringLiteral("Open");
    notice.expiryMs = 10000;
    return notice;
}

// Argument 0 of every emission of shown, activated, closed and failed is the handle. The index is
// not checked, so callers wait on the spy or compare its size before they read it.
NoticeHandle handleAt(const QSignalSpy &spy, qsizetype index)
{
    return spy.at(index).at(0).value<NoticeHandle>();
}

// A call to the bus and its answer: whatever the connection sent before
// has been passed on by the bus by then.
void roundTrip(QDBusConnection connection)
{
    // The reply is thrown away; only the blocking wait counts. A failed call just returns, after
    // at most 10 s.
    connection.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                   QStringLiteral("/org/freedesktop/DBus"),
                                                   QStringLiteral("org.freedesktop.DBus"),
                                                   QStringLiteral("GetId")),
                    QDBus::Block, 10000);
}
} // namespace

// The bus is set up once, in initTestCase. Each test function starts the server with the options
// it needs, and cleanup stops it again, so no server state is carried from one function or data
// row to the next.
class tst_DesktopNotifications : public QObject {
    Q_OBJECT
    PrivateSessionBus m_bus;
    // This one object serves every test function. Settings made on it, such as refuseWith, last
    // until they are set again.
    NotificationStandIn m_server;

    // Starts the server with default options; the tests that care about markup pass their own.
    bool startServer() { return startServer(NotificationStandIn::Options()); }
    bool startServer(NotificationStandIn::Options options)
    {
        QString problem;
        // On failure the server's reason goes to the test log, so a failed QVERIFY(startServer())
        // shows why.
        if (!m_server.start(&problem, options))
            qWarning("the stand-in server did not start: %s", qPrintable(problem));
        // Success is judged by problem staying empty, not by what start returned.
        return problem.isEmpty();
    }

    // The server's id for the notice whose body is body.
    uint idOf(const QString &body) const
    {
        // The first notice with a matching body wins, so tests give each notice its own body.
        for (const NotificationStandIn::Received &notice : m_server.notices())
            if (notice.body == body)
                return notice.id;
        // Zero means no such notice; lateAnswersAreKept relies on this when it checks that the id
        // is not 0.
        return 0;
    }

    // Notifies and waits for the server to take it.
    NoticeHandle shownNotice(DesktopNotifications &client, const QString &body)
    {
        // The spy exists before notify, so no emission is missed. A null handle comes back if
        // nothing is shown within QSignalSpy's default wait, or if the first notice shown belongs
        // to another handle.
        QSignalSpy shown(&client, &DesktopNotifications::shown);
        const NoticeHandle handle = client.notify(mailNotice(body));
        if (!shown.wait() || handleAt(shown, 0) != handle)
            return NoticeHandle{};
        return handle;
    }

private Q_SLOTS:
    // With no private session bus, the whole test is skipped.
    void initTestCase() { SESSION_BUS_OR_SKIP(m_bus); }
    // Runs after each function and after each data row.
    void cleanup() { m_server.stop(); }

    void noticeArrivesSafe_data()
    {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shownSummary");
        QTest::addColumn<QString>("shownBody");

        // The sender text holds angle brackets, an ampersand and double quotes. The expected rows
        // show that a markup server gets <, > and & escaped, while the quotes pass as they are.
        const QString subject = QStringLiteral("Eve <eve@example.org>: <b>Win</b> & \"prizes\"");
        const QString summary = QStringLiteral("Work: 1 new");
        QTest::newRow("markup server: the sender's markup escaped")
            << true << summary << subject << summary
            << QStringLiteral(
                   "Eve &lt;eve@example.org&gt;: &lt;b&gt;Win&lt;/b&gt; &amp; \"prizes\"");
        QTest::newRow("plain server: the same text as it stands")
            << false << summary << subject << summary << subject;
        QTest::newRow("control characters")
            << true << QStringLiteral(u"Work:\t1 new\r\nreally\x1b[0m\a ")
            << QStringLiteral(u"a\0b\r\nc\rd\x7f"
                              u"e\x85"
                              u"f\u2028g\x9b")
            << QStringLiteral("Work: 1 new really[0m") << QStringLiteral("ab\nc\nde\nf\ng");
        // U+202E, U+202C, U+2067 and U+2069 are removed. "gnp.exe" stays in its stored order, so
        // it cannot be shown reversed.
        QTest::newRow("bidirectional overrides")
            << false << QStringLiteral(u"\u202eWork")
            << QStringLiteral(u"Eve: \u202egnp.exe\u202c, \u2067x\u2069") << QStringLiteral("Work")
            << QStringLiteral("Eve: gnp.exe, x");
        // The lone high surrogate 0xd800 becomes U+FFFD, while the complete pair for U+1F600 is
        // kept.
        QTest::newRow("half a surrogate pair")
            << false << summary
            << QStringLiteral(u"x") + QChar(0xd800) + QStringLiteral(u"y \U0001F600") << summary
            << QStringLiteral(u"x\ufffdy \U0001F600");
        // Cut first, then escaped: the cut never falls inside an entity.
        QTest::newRow("long texts, markup server")
            << true << QString(300, QLatin1Char('x'))
            << QString(NoticeText::kMaxBody - 2, QLatin1Char('a')) + QStringLiteral("&<>")
            << QString(NoticeText::kMaxSummary - 1, QLatin1Char('x')) + QChar(0x2026)
            << QString(NoticeText::kMaxBody - 2, QLatin1Char('a')) + QStringLiteral("&amp;") +
                   QChar(0x2026);
        // On a plain server nothing is escaped, so the cut body is exactly kMaxBody-1 characters
        // followed by the ellipsis.
        QTest::newRow("long texts, plain server")
            << false << summary << QString(1500, QLatin1Char('b')) << summary
            << QString(NoticeText::kMaxBody - 1, QLatin1Char('b')) + QChar(0x2026);
    }

    // The handle is checked as soon as notify returns, before the server answers. The shown signal
    // must later carry that same handle.
    void noticeArrivesSafe()
    {
        QFETCH(bool, markup);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        // The first option sets whether the server takes markup; this is what decides whether the
        // body is escaped.
        QVERIFY(startServer({markup, true}));
        DesktopNotifications client;
        QSignalSpy shown(&client, &DesktopNotifications::shown);
        Notice notice = mailNotice(body);
        notice.summary = summary;
        const NoticeHandle handle = client.notify(notice);
        QVERIFY(!handle.isNull());
        QVERIFY(shown.wait());
        QCOMPARE(handleAt(shown, 0), handle);

        // Exactly one Notify call reached the server.
        QCOMPARE(m_server.notices().size(), 1);
        const NotificationStandIn::Received &received = m_server.notices().first();
        QTEST(received.summary, "shownSummary");
        QTEST(received.body, "shownBody");
        // The app name and the desktop-entry hint come from the client itself; the Notice does not
        // carry them.
        QCOMPARE(received.appName, QStringLiteral("Trawlet"));
        // A fresh notice replaces nothing, so replacesId is 0.
        QCOMPARE(received.replacesId, 0u);
        QCOMPARE(received.appIcon, QStringLiteral("trawlet"));
        QCOMPARE(received.actions,
                 QStringList({QStringLiteral("default"), QStringLiteral("Open")}));
        QCOMPARE(received.hints.value(QStringLiteral("category")).toString(),
                 QStringLiteral("email.arrived"));
        QCOMPARE(received.hints.value(QStringLiteral("desktop-entry")).toString(),
                 AppPaths::desktopId());
        QCOMPARE(received.expireTimeout, 10000);
    }

    // An empty default action sends no actions at all. An empty category leaves the hint out
    // entirely, rather than sending an empty one. The desktop-entry hint is still sent. An unset
    // expiry arrives as -1, which in the Desktop Notifications spec lets the server choose.
    void noticeWithoutActionOrCategory()
    {
        QVERIFY(startServer());
        DesktopNotifications client;
        QSignalSpy shown(&client, &DesktopNotifications::shown);
        Notice notice;
        notice.summary = QStringLiteral("Work: 1 new");
        client.notify(notice);
        QVERIFY(shown.wait());
        const NotificationStandIn::Received &received = m_server.notices().first();
        QVERIFY(received.actions.isEmpty());
        QVERIFY(!received.hints.contains(QStringLiteral("category")));
        QCOMPARE(received.hints.value(QStringLiteral("desktop-entry")).toString(),
                 AppPaths::desktopId());
        QCOMPARE(received.expireTimeout, -1);
    }

    void replacesByHandle_data()
    {
        // beforeAnswer stalls the server, so its answer to the first Notify is held back while the
        // replacements are made.
        QTest::addColumn<bool>("beforeAnswer");
        QTest::addColumn<int>("replacements");
        QTest::newRow("after the server's answer") << false << 1;
        QTest::newRow("before the server's answer") << true << 1;
        // The one between is never sent: the newest waits for the answer.
        QTest::newRow("twice before the server's answer") << true << 2;
    }

    // Replacing with a handle returns that same handle. The server must end with exactly two
    // notices, the second carrying the first's id as replacesId. It must show only one open
    // notice, and no failure may be reported.
    void replacesByHandle()
    {
        QFETCH(bool, beforeAnswer);
        QFETCH(int, replacements);
        QVERIFY(startServer());
        DesktopNotifications client;
        QSignalSpy shown(&client, &DesktopNotifications::shown);
        QSignalSpy failed(&client, &DesktopNotifications::failed);
        // The server is stalled before notify, so the first answer is held. waitForNotice still
        // confirms that the call itself arrived.
        m_server.setStalled(beforeAnswer);
        const NoticeHandle first = client.notify(mailNotice(QStringLiteral("first")));
        QVERIFY(m_server.waitForNotice());
        // In the row without stalling, waiting for shown guarantees the client knows the server's
        // id before it replaces.
        if (!beforeAnswer)
            QTRY_COMPARE(shown.size(), 1);
        QString last;
        for (int i = 1; i <= replacements; ++i) {
            last = QStringLiteral("replacement %1").arg(i);
            QCOMPARE(client.notify(mailNotice(last), first), first);
        }
        // Releasing the held answer gives the client the id. Only then does it send the newest
        // replacement with that id.
        m_server.setStalled(false);
        QVERIFY(m_server.waitForNotices(2));
        QTRY_COMPARE(shown.size(), 2);
        // Both shown emissions carry the first handle; a replacement gets no new handle.
        for (const QList<QVariant> &arguments : shown)
            QCOMPARE(arguments.at(0).value<NoticeHandle>(), first);

        const QList<NotificationStandIn::Received> &notices = m_server.notices();
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[1].body, last);
        QCOMPARE(notices[1].replacesId, notices[0].id);
        // The replacement took the first notice's place rather than opening a second.
        QCOMPARE(m_server.open().size(), 1);
        QVERIFY(failed.isEmpty());
    }

    void defaultActionActivatesItsNotice()
    {
        QVERIFY(startServer());
        DesktopNotifications client;
        QSignalSpy activated(&client, &DesktopNotifications::activated);
        const NoticeHandle home = shownNotice(client, QStringLiteral("Home"));
        const NoticeHandle work = shownNotice(client, QStringLiteral("Work"));
        QVERIFY(!home.isNull() && !work.isNull() && home != work);

        // The non-default action "other" is sent before Work's click. activated later totals 2,
        // with Work first, so "other" emitted nothing.
        m_server.invokeAction(idOf(QStringLiteral("Home")), QStringLiteral("other"));
        m_server.invokeDefault(idOf(QStringLiteral("Work")));
        QVERIFY(activated.wait());
        m_server.invokeDefault(idOf(QStringLiteral("Home")));
        QVERIFY(activated.wait());
        QCOMPARE(activated.size(), 2);
        // Each click maps through the server id to its own handle, and the order of the clicks is
        // kept.
        QCOMPARE(handleAt(activated, 0), work);
        QCOMPARE(handleAt(activated, 1), home);
    }

    void ignoresSignalsNotFromOurNotices_data()
    {
        // fromStranger sends the signal from another connection, not the server. toUsAlone
        // addresses it to the client's unique name instead of broadcasting it. ourId picks our
        // notice's id or another one.
        QTest::addColumn<bool>("fromStranger");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<bool>("toUsAlone");
        QTest::addColumn<bool>("ourId");
        const QString click = QStringLiteral("ActionInvoked");
        const QString closed = QStringLiteral("NotificationClosed");
        QTest::newRow("a stranger's click, to all") << true << click << false << true;
        QTest::newRow("a stranger's click, to us alone") << true << click << true << true;
        QTest::newRow("a stranger's dismissal, to us alone") << true << closed << true << true;
        QTest::newRow("the server's click on another notice") << false << click << false << false;
        QTest::newRow("the server's dismissal of another notice")
            << false << closed << false << false;
    }

    void ignoresSignalsNotFromOurNotices()
    {
        QFETCH(bool, fromStranger);
        QFETCH(QString, signal);
        QFETCH(bool, toUsAlone);
        QFETCH(bool, ourId);
        QVERIFY(startServer());
        DesktopNotifications client;
        QSignalSpy activated(&client, &DesktopNotifications::activated);
        QSignalSpy closed(&client, &DesktopNotifications::closed);
        const NoticeHandle handle = shownNotice(client, QStringLiteral("mail"));
        QVERIFY(!handle.isNull());
        const uint id = idOf(QStringLiteral("mail"));
        // id + 1000 is an id other than the one this notice got.
        const uint signalledId = ourId ? id : id + 1000;
        // The arguments follow each signal's signature: ActionInvoked takes an id and an action
        // key, NotificationClosed an id and a reason.
        const QList<QVariant> arguments =
            signal == QLatin1String("ActionInvoked")
                ? QList<QVariant>{signalledId, QStringLiteral("default")}
                : QList<QVariant>{signalledId, 2u};

        if (fromStranger) {
            // A named connection of its own gives the stranger a unique name different from the
            // server's.
            const QString name = QStringLiteral("stranger");
            {
                QDBusConnection stranger =
                    QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
                QVERIFY(stranger.isConnected());
                const QString path = QStringLiteral("/org/freedesktop/Notifications");
                const QString interface = QStringLiteral("org.freedesktop.Notifications");
                // The targeted signal goes to the unique name of the process's default session
                // connection.
                QDBusMessage message =
                    toUsAlone
                        ? QDBusMessage::createTargetedSignal(
                              QDBusConnection::sessionBus().baseService(), path, interface, signal)
                        : QDBusMessage::createSignal(path, interface, signal);
                message.setArguments(arguments);
                QVERIFY(stranger.send(message));
                // The round trip makes sure the signal has passed the bus before the connection is
                // closed.
                roundTrip(stranger);
            }
            // The connection is closed only after its QDBusConnection object has gone out of
            // scope.
            QDBusConnection::disconnectFromBus(name);
        } else if (signal == QLatin1String("ActionInvoked")) {
            m_server.invokeDefault(signalledId);
        } else {
            m_server.dismiss(signalledId);
        }

        // Then the real click, which comes after it: it alone counts. The
        // next notice's answer comes after both.
        m_server.invokeDefault(id);
        // The later notice's answer follows both signals on the bus. Once it is shown, every
        // earlier signal has been handled, so the counts below are final.
        QVERIFY(!shownNotice(client, QStringLiteral("later")).isNull());
        QCOMPARE(activated.size(), 1);
        QCOMPARE(handleAt(activated, 0), handle);
        // Neither a stranger's dismissal nor the server's dismissal of another id reaches closed.
        QVERIFY(closed.isEmpty());
    }

    void dismissedNoticeIsForgotten()
    {
        QVERIFY(startServer());
        DesktopNotifications client;
        QSignalSpy activated(&client, &DesktopNotifications::activated);
        QSignalSpy closed(&client, &DesktopNotifications::closed);
        const NoticeHandle handle = shownNotice(client, QStringLiteral("first"));
        // This spy is created after the first notice was shown, so its index 0 is the next notice.
        QSignalSpy shown(&client, &DesktopNotifications::shown);
        const uint id = idOf(QStringLiteral("first"));
        m_server.dismiss(id);
        QVERIFY(closed.wait());
        QCOMPARE(handleAt(closed, 0), handle);

        // A click on it now is no one's; sent before the next notice's
        // answer, it has been heard when that answer comes.
        m_server.invokeDefault(id);
        // The dismissed notice's handle no longer maps to a server id. Replacing with it yields a
        // new handle and sends replacesId 0.
        const NoticeHandle next = client.notify(mailNotice(QStringLiteral("next")), handle);
        QVERIFY(next != handle);
        QVERIFY(shown.wait());
        QCOMPARE(handleAt(shown, 0), next);
        QCOMPARE(m_server.notices().last().replacesId, 0u);
        QVERIFY(activated.isEmpty());
    }

    void closeWithdrawsTheNotice_data()
    {
        QTest::addColumn<bool>("beforeAnswer");
        QTest::newRow("after the server's answer") << false;
        QTest::newRow("before the server's answer") << true;
    }

    // When the notice is closed before the server answered, the close is held until the id
    // arrives. CloseNotification is then sent exactly once, with that id. The client's own close
    // never emits closed.
    void closeWithdrawsTheNotice()
    {
        QFETCH(bool, beforeAnswer);
        QVERIFY(startServer());
        DesktopNotifications client;
        QSignalSpy shown(&client, &DesktopNotifications::shown);
        QSignalSpy closed(&client, &DesktopNotifications::closed);
        m_server.setStalled(beforeAnswer);
        const NoticeHandle handle = client.notify(mailNotice(QStringLiteral("mail")));
        QVERIFY(m_server.waitForNotice());
        if (!beforeAnswer)
            QTRY_COMPARE(shown.size(), 1);
        client.close(handle);
        m_server.setStalled(false);
        // The server recorded the notice when the call arrived, so its id can be read even while
        // the answer was held.
        const uint id = m_server.notices().first().id;
        QTRY_COMPARE(m_server.closeCalls(), QList<uint>{id});
        QVERIFY(m_server.open().isEmpty());

        // Forgotten at once: the server's word that it closed, and a click
        // on it, reach no one.
        QSignalSpy activated(&client, &DesktopNotifications::activated);
        m_server.invokeDefault(id);
        const NoticeHandle next = client.notify(mailNotice(QStringLiteral("next")), handle);
        QVERIFY(next != handle);
        // In the before-answer row, the withdrawn notice is never reported shown, so only "next"
        // counts: 1. In the other row it is 2.
        QTRY_COMPARE(shown.size(), beforeAnswer ? 1 : 2);
        QVERIFY(activated.isEmpty());
        QVERIFY(closed.isEmpty());
    }

    void reportsFailures_data()
    {
        QTest::addColumn<QString>("server");
        // timeoutMs goes to the client's constructor.
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("detailHas");
        // A time-out far longer than the test waits: the failure must not
        // wait for it.
        QTest::newRow("no server on the bus")
            << "none" << 600000 << Kind::NoServer << "org.freedesktop.DBus.Error.ServiceUnknown";
        // The detail names the time-out that was passed in: 300.
        QTest::newRow("the server never answers")
            << "stalled" << 300 << Kind::NoAnswer << "no answer within 300 ms";
        QTest::newRow("the server refuses")
            << "refusing" << 600000 << Kind::Refused << "org.example.Error.Full: Too many notices";
    }

    // The failed wait lasts at most 20 s. That is far below the 600000 ms time-out of the
    // no-server and refusing rows, so those failures must come from the bus error itself.
    void reportsFailures()
    {
        QFETCH(QString, server);
        QFETCH(int, timeoutMs);
        QFETCH(Kind, kind);
        QFETCH(QString, detailHas);
        if (server != QLatin1String("none"))
            QVERIFY(startServer());
        m_server.setStalled(server == QLatin1String("stalled"));
        if (server == QLatin1String("refusing"))
            m_server.refuseWith(QStringLiteral("org.example.Error.Full"),
                                QStringLiteral("Too many notices"));
        DesktopNotifications client(timeoutMs);
        QSignalSpy failed(&client, &DesktopNotifications::failed);
        QSignalSpy shown(&client, &DesktopNotifications::shown);
        const NoticeHandle handle = client.notify(mailNotice(QStringLiteral("mail")));
        QVERIFY(!handle.isNull());
        QVERIFY(failed.isEmpty()); // never inside the call
        QVERIFY(failed.wait(20000));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(handleAt(failed, 0), handle);
        // Argument 1 of failed is the NoticeFailure.
        const NoticeFailure failure = failed.at(0).at(1).value<NoticeFailure>();
        QCOMPARE(failure.kind, kind);
        QVERIFY2(failure.detail.contains(detailHas), qPrintable(failure.detail));
        // reason() is the client's own wording and must not include the server's detail, keeping
        // the two apart.
        QVERIFY(!failure.reason().contains(failure.detail));
        QVERIFY(shown.isEmpty());
        // A stalled or refusing server is still on the bus, so available() is false only in the
        // no-server row.
        QCOMPARE(client.available(), server != QLatin1String("none"));
        // Empty strings clear the refusal, which would otherwise stay on m_server into later
        // functions.
        m_server.refuseWith(QString(), QString());

        // A failed notice is forgotten: its handle makes a new one.
        if (server == QLatin1String("none"))
            QCOMPARE_NE(client.notify(mailNotice(QStringLiteral("again")), handle), handle);
    }

    // A server that answers after the time-out: the time-out is said, the
    // notice goes on waiting, and once the answer comes its id counts as
    // any other: the click on it reaches its handle, the next notice
    // replaces it, and capabilities answered late are asked no more.
    void lateAnswersAreKept_data()
    {
        // lateCapabilities stalls the capabilities question instead of Notify.
        QTest::addColumn<bool>("lateCapabilities");
        QTest::newRow("Notify answered late") << false;
        QTest::newRow("capabilities answered late") << true;
    }
    void lateAnswersAreKept()
    {
        QFETCH(bool, lateCapabilities);
        QVERIFY(startServer());
        if (lateCapabilities)
            m_server.setCapabilitiesStalled(true);
        else
            m_server.setStalled(true);
        // A 300 ms time-out, far shorter than the waits below.
        DesktopNotifications client(300);
        QSignalSpy failed(&client, &DesktopNotifications::failed);
        QSignalSpy shown(&client, &DesktopNotifications::shown);
        QSignalSpy activated(&client, &DesktopNotifications::activated);
        QSignalSpy closed(&client, &DesktopNotifications::closed);
        const NoticeHandle handle = client.notify(mailNotice(QStringLiteral("first")));
        QVERIFY(failed.wait());
        QCOMPARE(handleAt(failed, 0), handle);
        QCOMPARE(failed.at(0).at(1).value<NoticeFailure>().kind, Kind::NoAnswer);
        // With capabilities stalled, the server has seen no Notify yet: the client asks about
        // capabilities before its first Notify.
        QCOMPARE(m_server.notices().size(), lateCapabilities ? 0 : 1);
        QVERIFY(shown.isEmpty());

        // The answer comes: the notice is there, and is ours.
        m_server.setCapabilitiesStalled(false);
        m_server.setStalled(false);
        QVERIFY(shown.wait(10000));
        QCOMPARE(handleAt(shown, 0), handle);
        const uint id = idOf(QStringLiteral("first"));
        QVERIFY(id != 0);
        m_server.invokeDefault(id);
        QVERIFY(activated.wait());
        QCOMPARE(handleAt(activated, 0), handle);

        // The next news replaces it, on a server that was asked once.
        QCOMPARE(client.notify(mailNotice(QStringLiteral("second")), handle), handle);
        QVERIFY(m_server.waitForNotices(2));
        QCOMPARE(m_server.notices().last().replacesId, id);
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(m_server.open().size(), 1);
        // The late capabilities answer is kept, so the second notice does not ask again.
        QCOMPARE(m_server.capabilitiesAsked(), 1);
        // Neither the late answer nor the second notice produced another failure.
        QCOMPARE(failed.size(), 1);
        QVERIFY(closed.isEmpty());
    }

    // The server stops and another takes its place: the client follows the
    // name, forgets the notices that went with the first, and asks the
    // new one what it reads.
    void followsTheServer()
    {
        const QString markup = QStringLiteral("<i>x</i>");
        // A markup server, so the first body arrives escaped.
        QVERIFY(startServer({true, true}));
        DesktopNotifications client;
        QSignalSpy changed(&client, &DesktopNotifications::availableChanged);
        QSignalSpy closed(&client, &DesktopNotifications::closed);
        // Availability is learned asynchronously, hence QTRY.
        QTRY_VERIFY(client.available());
        const NoticeHandle first = shownNotice(client, markup);
        QVERIFY(!first.isNull());
        QCOMPARE(m_server.notices().first().body, QStringLiteral("&lt;i&gt;x&lt;/i&gt;"));

        m_server.stop();
        QTRY_VERIFY(!client.available());
        // When the server's name vanishes, each notice it held is reported closed; here that is
        // only the first.
        QCOMPARE(closed.size(), 1);
        QCOMPARE(handleAt(closed, 0), first);

        QVERIFY(startServer({false, true}));
        QTRY_VERIFY(client.available());
        // The spy was created with the client, so it holds three changes: available, lost when the
        // server stopped, and available again.
        QCOMPARE(changed.size(), 3);
        QCOMPARE(changed.at(2).at(0).toBool(), true);
        // The old handle is forgotten, so replacing with it gives a new handle and replacesId 0.
        const NoticeHandle second = client.notify(mailNotice(markup), first);
        QVERIFY(second != first);
        QVERIFY(m_server.waitForNotice());
        // The new server is plain, and the markup arrives unescaped. This shows that its
        // capabilities were asked afresh.
        QCOMPARE(m_server.notices().first().body, markup);
        QCOMPARE(m_server.notices().first().replacesId, 0u);
    }
};

// Runs under QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(tst_DesktopNotifications)
#include "tst_desktopnotifications.moc"
