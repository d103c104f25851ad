// Watching the whole program round: the program as it starts, two
// watched profiles on scripted servers (and on real Dovecot servers), a
// private session bus with a stand-in notification server. New mail that
// arrives between checks gives exactly one notice, with the junk count
// from the profile's learned database; a click on it opens the main
// window on that profile and lists it; a stalled server holds no other
// and shows no box; the user's session and a check never share a server.

#include "AppPaths.h"
#include "Desktop.h"
#include "DovecotServer.h"
#include "FakePop3Server.h"
#include "FakeServerProfile.h"
#include "HeldJunkDatabase.h"
#include "InstallSettings.h"
#include "JunkDatabaseFile.h"
#include "MailboxWatcher.h"
#include "MessageListModel.h"
#include "NotificationStandIn.h"
#include "PrivateSessionBus.h"
#include "ProfileContext.h"
#include "ProfileScrambler.h"
#include "ProfileStore.h"
#include "RegistryFile.h"
#include "ScriptedPrompts.h"
#include "SessionCommands.h"
#include "SilentBusService.h"
#include "Startup.h"
#include "TaughtJunkFilter.h"
#include "TempHome.h"
#include "WatchNotices.h"
#include "WatchTexts.h"
#include "WatchTray.h"
#include "frmSelectProfile.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Pop3Script;

namespace {
QStringList junkHeader(qint64 n)
{
    return {QStringLiteral("From: Prize Desk <desk%1@winner.example>").arg(n),
            QStringLiteral("Subject: You have won claim%1 jackpot prize").arg(n),
            QStringLiteral("Message-ID: <j%1@winner.example>").arg(n)};
}

QStringList goodHeader(qint64 n)
{
    return {QStringLiteral("From: Friend %1 <friend%1@friends.example>").arg(n),
            QStringLiteral("Subject: Lunch on day%1 at noon").arg(n),
            QStringLiteral("Message-ID: <g%1@friends.example>").arg(n)};
}

bool junk(qint64 n)
{
    return n == 3;
}

// A check of count messages, those from firstNew on read as new; or the
// user's listing of all of them.
QString checkScript(qint64 count, qint64 firstNew = 0)
{
    QString s = greeting() + login() + capa(true) + stat(count) + uidl(count);
    for (qint64 n = firstNew; firstNew > 0 && n <= count; ++n)
        s += top(n, junk(n) ? junkHeader(n) : goodHeader(n)) + list(n, 1500);
    return s + quit();
}

QString listing(qint64 count)
{
    return checkScript(count, 1);
}

// Teaches the profile's junk filter enough to score, before the program
// starts.
void learnBeforehand(const QString &profile)
{
    teachJunkFilter(profile, 12, 12);
}

struct Watching {
    explicit Watching(NotificationStandIn &standIn) : notices(standIn) {}
    NotificationStandIn &notices;
    std::unique_ptr<TempHome> home;
    std::unique_ptr<Startup> app;

    // Stores the watched profiles (name, host, port), before the program
    // starts.
    void storeProfiles(const QList<std::tuple<QString, QString, quint16>> &profiles)
    {
        home = std::make_unique<TempHome>();
        RegistryFile registry(home->storeFile());
        ProfileStore store(registry, ProfileScrambler(InstallSettings::current().scramblerKey));
        for (const auto &[name, host, port] : profiles) {
            FakePop3Server unused;
            ProfileSettings settings;
            useFakeServer(unused, 60, &settings);
            settings.EmailHost = host;
            settings.Port = QString::number(port);
            settings.Watch = true;
            QCOMPARE(store.saveProfile(name, settings), 0);
        }
    }
    bool start()
    {
        app = std::make_unique<Startup>();
        return app->start();
    }
    MailboxWatcher &watcher() { return *app->watcher(); }
    bool checked(const QString &profile)
    {
        const WatchStatus status = watcher().status(profile);
        return status.state != WatchStatus::State::Checking && status.lastCheck.isValid();
    }
    bool settled(const QString &profile)
    {
        return watcher().status(profile).state != WatchStatus::State::Checking;
    }
};

} // namespace

class tst_WatchNotices : public QObject {
    Q_OBJECT
    // One bus for the whole program: the process's session bus is
    // connected once.
    PrivateSessionBus m_bus;
    NotificationStandIn m_notices;

private Q_SLOTS:
    void initTestCase()
    {
        SESSION_BUS_OR_SKIP(m_bus);
        QString problem;
        QVERIFY2(m_notices.start(&problem), qPrintable(problem));
    }
    void init() { m_notices.clear(); }

    // The whole round on scripted servers: a first look, new mail at one
    // of two profiles, one notice that counts the junk, and its click.
    void newMailIsToldAndOpened()
    {
        Watching w(m_notices);
        FakePop3Server homeServer, workServer;
        w.storeProfiles({{QStringLiteral("Home"), QStringLiteral("127.0.0.1"), homeServer.port()},
                         {QStringLiteral("Work"), QStringLiteral("127.0.0.1"), workServer.port()}});
        learnBeforehand(QStringLiteral("Home"));
        ScriptedPrompts prompts;
        homeServer.play(checkScript(2));
        workServer.play(checkScript(1));
        QVERIFY(w.start());
        w.watcher().checkAllNow();
        QTRY_VERIFY_WITH_TIMEOUT(w.checked(QStringLiteral("Home")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(w.checked(QStringLiteral("Work")), 20000);
        VERIFY_PLAYED(homeServer);
        VERIFY_PLAYED(workServer);
        QCOMPARE(w.notices.notices().size(), 0);

        // Two new at Home, one of them junk; nothing new at Work.
        homeServer.play(checkScript(4, 3));
        workServer.play(checkScript(1));
        w.watcher().checkAllNow();
        QVERIFY(w.notices.waitForNotice(20000));
        VERIFY_PLAYED(homeServer);
        VERIFY_PLAYED(workServer);
        QTRY_VERIFY(w.settled(QStringLiteral("Work")));
        QTest::qWait(200);
        QCOMPARE(w.notices.notices().size(), 1);
        const NotificationStandIn::Received notice = w.notices.notices().first();
        QCOMPARE(notice.summary, QStringLiteral("Home: 2 new, 1 looks like junk"));
        QCOMPARE(notice.body, QStringLiteral("Friend 4: Lunch on day4 at noon"));
        QCOMPARE(notice.appName, QStringLiteral("Trawlet"));
        QCOMPARE(notice.appIcon, AppPaths::desktopId());
        QCOMPARE(notice.hints.value(QStringLiteral("category")).toString(),
                 QStringLiteral("email.arrived"));
        QCOMPARE(notice.hints.value(QStringLiteral("desktop-entry")).toString(),
                 AppPaths::desktopId());
        QCOMPARE(notice.actions.value(0), QStringLiteral("default"));

        // The profile box counts what waits.
        QCOMPARE(w.watcher().status(QStringLiteral("Home")).waiting, 2);
        QCOMPARE(w.watcher().status(QStringLiteral("Work")).waiting, 0);

        // A click: the main window opens on Home and lists it; the notice
        // goes, and nothing waits any more.
        homeServer.play(listing(4));
        prompts.expect(QStringLiteral("Fetched 4 Email header(s)"), BoxIcon::Information,
                       BoxButtons::Ok, QStringLiteral("Fetch Headers"));
        w.notices.invokeDefault(notice.id);
        QTRY_VERIFY_WITH_TIMEOUT(w.app->desktop()->messages->rowCount() == 4, 20000);
        VERIFY_PLAYED(homeServer);
        QVERIFY(w.app->desktop()->isVisible());
        QVERIFY(!w.app->selection()->isVisible());
        QCOMPARE(w.app->desktop()->cboProfile->currentText(), QStringLiteral("Home"));
        QTRY_VERIFY(w.notices.closeCalls().contains(notice.id));
        QCOMPARE(w.watcher().status(QStringLiteral("Home")).waiting, 0);
        QVERIFY(w.app->desktop()->lblWatch->isVisible());
        VERIFY_PROMPTS(prompts);
        QCOMPARE(homeServer.mostConnectionsAtOnce(), 1);
    }

    // A check that finds the profile's junk database damaged, or held by
    // another program, leaves it as it is: the news goes out unscored and
    // the status panel says why; the database is mended only where the
    // user sees it, when the profile is used in the main window.
    void checkNeverSetsAJunkDatabaseAside_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("said");
        QTest::newRow("damaged") << true << "cannot be used";
        QTest::newRow("held by another program") << false << "in use by another program";
    }
    void checkNeverSetsAJunkDatabaseAside()
    {
        QFETCH(bool, damaged);
        QFETCH(QString, said);
        Watching w(m_notices);
        FakePop3Server workServer;
        w.storeProfiles({{QStringLiteral("Work"), QStringLiteral("127.0.0.1"), workServer.port()}});
        const QString path = JunkDatabaseFile::path(QStringLiteral("Work"));
        std::unique_ptr<HeldJunkDatabase> held;
        if (damaged) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(5000, 'x'));
        } else {
            learnBeforehand(QStringLiteral("Work"));
            held = std::make_unique<HeldJunkDatabase>(path);
            QVERIFY(held->held());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        ScriptedPrompts prompts;
        workServer.play(checkScript(2));
        QVERIFY(w.start());
        w.watcher().checkAllNow();
        QTRY_VERIFY_WITH_TIMEOUT(w.checked(QStringLiteral("Work")), 20000);
        workServer.play(checkScript(4, 3));
        w.watcher().checkAllNow();
        QVERIFY(w.notices.waitForNotice(20000));
        VERIFY_PLAYED(workServer);
        QCOMPARE(w.notices.notices().first().summary, QStringLiteral("Work: 2 new"));
        QTRY_VERIFY(w.settled(QStringLiteral("Work")));
        QVERIFY(QDir(QFileInfo(path).absolutePath())
                    .entryList({QStringLiteral("*.corrupt-*")}, QDir::AllEntries)
                    .isEmpty());
        QVERIFY(file.seek(0));
        QCOMPARE(file.readAll(), before);
        const QString status = w.watcher().status(QStringLiteral("Work")).junkProblem;
        QVERIFY2(status.contains(said), qPrintable(status));
        // The panel's line (cut to its width) and its whole text.
        const QString line = WatchTexts::statusLine(w.watcher());
        QVERIFY2(line.contains(QStringLiteral("; Work: not scored: The junk filter's database")),
                 qPrintable(line));
        // The whole text, as its tooltip and a screen reader read it.
        QVERIFY(w.app->desktop()->lblWatch->accessibleDescription().contains(
            QStringLiteral("not scored: The junk filter's database")));
        VERIFY_PROMPTS(prompts);
    }

    // While a profile's notice is on the screen, the next news replaces it
    // with one that counts both, the newest mail first; once it is gone,
    // the next notice starts afresh; with notices off, none comes.
    void noticesCountOnWhileShown()
    {
        TempHome home;
        RegistryFile registry(home.storeFile());
        ProfileStore store(registry, ProfileScrambler(InstallSettings::current().scramblerKey));
        ProfileContext profiles(store);
        MailboxWatcher watcher(MailboxWatcher::Services{profiles, nullptr, {}, {}, {}, {}, {}});
        bool wanted = true;
        WatchNotices notices(watcher, [&wanted] { return wanted; });
        const auto row = [](const QString &from, const QString &subject, bool junk) {
            MessageRow r;
            r.sender = from;
            r.subject = subject;
            r.junkSuggested = junk;
            return r;
        };
        Q_EMIT watcher.newMail(WatchNews{QStringLiteral("Home"),
                                         2,
                                         1,
                                         {row("Ann <ann@example.org>", "Lunch", false),
                                          row("Desk <d@winner.example>", "Prize", true)}});
        QVERIFY(m_notices.waitForNotices(1));
        const uint first = m_notices.notices().last().id;
        QCOMPARE(m_notices.notices().last().summary,
                 QStringLiteral("Home: 2 new, 1 looks like junk"));
        Q_EMIT watcher.newMail(
            WatchNews{QStringLiteral("Home"),
                      2,
                      0,
                      {row("Bob <bob@example.org>", "Match", false), row("", "", false)}});
        QVERIFY(m_notices.waitForNotices(2));
        NotificationStandIn::Received told = m_notices.notices().last();
        QCOMPARE(told.replacesId, first);
        QCOMPARE(told.summary, QStringLiteral("Home: 4 new, 1 looks like junk"));
        QCOMPARE(told.body, QStringLiteral("(no subject)\nBob: Match\nAnn: Lunch"));

        // Gone from the screen: the next one counts only itself, and a
        // count the filter could not give is not made up.
        m_notices.dismiss(first);
        QTest::qWait(200);
        Q_EMIT watcher.newMail(WatchNews{
            QStringLiteral("Home"), 5, std::nullopt, {row("Cy <cy@example.org>", "Hello", false)}});
        QVERIFY(m_notices.waitForNotices(3));
        told = m_notices.notices().last();
        QCOMPARE(told.replacesId, 0u);
        QCOMPARE(told.summary, QStringLiteral("Home: 5 new"));
        QCOMPARE(told.body, QStringLiteral("Cy: Hello\nand 4 more"));

        // Notices switched off: the one on the screen goes as well.
        notices.optionsChanged(WatchOptions{false, false});
        QTRY_VERIFY(m_notices.closeCalls().contains(told.id));

        wanted = false;
        Q_EMIT watcher.newMail(WatchNews{QStringLiteral("Work"), 1, 0, {}});
        QVERIFY(!m_notices.waitForNotices(4, 500));
    }

    // A tray host's watcher that never answers holds nothing: the program
    // starts and shows its window while the watcher's calls are still
    // unanswered, and there is no tray until a host answers.
    void hungTrayHoldsNoStart()
    {
        SilentBusService hung;
        QString problem;
        QVERIFY2(hung.start(QStringLiteral("org.kde.StatusNotifierWatcher"), &problem),
                 qPrintable(problem));
        Watching w(m_notices);
        FakePop3Server server;
        w.storeProfiles({{QStringLiteral("Home"), QStringLiteral("127.0.0.1"), server.port()}});
        server.play(checkScript(1));
        QVERIFY(w.start());
        QVERIFY(w.app->selection()->isVisible());
        QTRY_COMPARE(hung.held(), 2);
        // Watching goes on meanwhile.
        w.watcher().checkAllNow();
        QTRY_VERIFY_WITH_TIMEOUT(w.checked(QStringLiteral("Home")), 20000);
        VERIFY_PLAYED(server);
        QCOMPARE(hung.held(), 2);
        QVERIFY(!w.app->tray()->available());
        QVERIFY(!w.app->tray()->shown());
        hung.answerHeldWithError();
        QTRY_COMPARE(w.app->tray()->host().state(), TrayHost::State::Absent);
        QVERIFY(!w.app->tray()->shown());
    }

    // A server that answers Notify late: its notice still opens its
    // profile when clicked, and the next news replaces it.
    void lateNoticeStillCounts()
    {
        TempHome home;
        RegistryFile registry(home.storeFile());
        ProfileStore store(registry, ProfileScrambler(InstallSettings::current().scramblerKey));
        ProfileContext profiles(store);
        MailboxWatcher watcher(MailboxWatcher::Services{profiles, nullptr, {}, {}, {}, {}, {}});
        WatchNotices notices(
            watcher, [] { return true; }, nullptr, 200);
        QSignalSpy failed(&notices.notifications(), &DesktopNotifications::failed);
        QSignalSpy shown(&notices.notifications(), &DesktopNotifications::shown);
        QSignalSpy opened(&notices, &WatchNotices::openRequested);
        m_notices.setStalled(true);
        Q_EMIT watcher.newMail(WatchNews{QStringLiteral("Home"), 1, 0, {}});
        QVERIFY(m_notices.waitForNotices(1));
        QVERIFY(failed.wait()); // late
        m_notices.setStalled(false);
        QVERIFY(shown.wait());
        const uint id = m_notices.notices().last().id;
        m_notices.invokeDefault(id);
        QVERIFY(opened.wait());
        QCOMPARE(opened.first().first().toString(), QStringLiteral("Home"));
        Q_EMIT watcher.newMail(WatchNews{QStringLiteral("Home"), 1, 0, {}});
        QVERIFY(m_notices.waitForNotices(2));
        QCOMPARE(m_notices.notices().last().replacesId, id);
        QCOMPARE(m_notices.notices().last().summary,
                 QStringLiteral("Home: 2 new, none look like junk"));
    }

    // A click on another profile's notice while a list is loaded: the list
    // goes only with the user's word, and before the profile changes, so
    // that no list is ever taken for another profile's.
    void openingAnotherProfileAsksFirst()
    {
        Watching w(m_notices);
        FakePop3Server homeServer, workServer;
        w.storeProfiles({{QStringLiteral("Home"), QStringLiteral("127.0.0.1"), homeServer.port()},
                         {QStringLiteral("Work"), QStringLiteral("127.0.0.1"), workServer.port()}});
        ScriptedPrompts prompts;
        homeServer.play(checkScript(1));
        workServer.play(checkScript(1));
        QVERIFY(w.start());
        w.watcher().checkAllNow();
        QTRY_VERIFY_WITH_TIMEOUT(w.checked(QStringLiteral("Home")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(w.checked(QStringLiteral("Work")), 20000);
        // Home listed in the window.
        homeServer.play(listing(1));
        prompts.expect(QStringLiteral("Fetched 1 Email header(s)"), BoxIcon::Information,
                       BoxButtons::Ok, QStringLiteral("Fetch Headers"));
        auto *combo = w.app->selection()->findChild<QComboBox *>(QStringLiteral("cboProfile"));
        combo->setEditText(QStringLiteral("Home"));
        w.app->selection()->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
        w.app->desktop()->cmdHeader->click();
        QCOMPARE(w.app->desktop()->messages->rowCount(), 1);
        // New mail at Work, and its notice.
        workServer.play(checkScript(2, 2));
        w.watcher().checkNow(QStringLiteral("Work"));
        QVERIFY(w.notices.waitForNotice(20000));
        const uint id = w.notices.notices().last().id;
        const QString question =
            QStringLiteral("Items in the List have not been updated to the server.\r\n"
                           "OK to clear the List?");
        prompts.expect(question, BoxIcon::Question, BoxButtons::YesNo, QStringLiteral("Clear List"),
                       BoxAnswer::No);
        w.notices.invokeDefault(id);
        QTRY_VERIFY(prompts.pending() == 0);
        QCOMPARE(w.app->desktop()->cboProfile->currentText(), QStringLiteral("Home"));
        QCOMPARE(w.app->desktop()->messages->rowCount(), 1);
        QCOMPARE(w.app->services().profiles.CurrentProfile, QStringLiteral("Home"));

        workServer.play(listing(2));
        prompts
            .expect(question, BoxIcon::Question, BoxButtons::YesNo, QStringLiteral("Clear List"),
                    BoxAnswer::Yes)
            .expect(QStringLiteral("Fetched 2 Email header(s)"), BoxIcon::Information,
                    BoxButtons::Ok, QStringLiteral("Fetch Headers"));
        w.notices.invokeDefault(id);
        QTRY_COMPARE(w.app->desktop()->messages->rowCount(), 2);
        VERIFY_PLAYED(workServer);
        QCOMPARE(w.app->desktop()->cboProfile->currentText(), QStringLiteral("Work"));
        QCOMPARE(w.app->services().profiles.CurrentProfile, QStringLiteral("Work"));
        VERIFY_PROMPTS(prompts);
    }

    // A server that stalls: the other profile's news comes all the same,
    // and no box opens for either.
    void stalledServerHoldsNoOther()
    {
        Watching w(m_notices);
        FakePop3Server stalled, answering;
        w.storeProfiles({{QStringLiteral("Home"), QStringLiteral("127.0.0.1"), stalled.port()},
                         {QStringLiteral("Work"), QStringLiteral("127.0.0.1"), answering.port()}});
        ScriptedPrompts prompts;
        answering.play(checkScript(1));
        stalled.play(greeting() + QStringLiteral("stall\n"));
        QVERIFY(w.start());
        w.watcher().checkAllNow();
        QTRY_VERIFY_WITH_TIMEOUT(w.checked(QStringLiteral("Work")), 20000);
        answering.play(checkScript(2, 2));
        w.watcher().checkNow(QStringLiteral("Work"));
        QVERIFY(w.notices.waitForNotice(20000));
        QCOMPARE(w.notices.notices().first().summary, QStringLiteral("Work: 1 new"));
        QCOMPARE(w.watcher().status(QStringLiteral("Home")).state, WatchStatus::State::Checking);
        VERIFY_PROMPTS(prompts);
    }

    // The user lists a profile while its check waits on the server: the
    // check ends first, and the two never hold the server at once.
    void userSessionWaitsForNoCheck()
    {
        Watching w(m_notices);
        FakePop3Server server;
        w.storeProfiles({{QStringLiteral("Home"), QStringLiteral("127.0.0.1"), server.port()}});
        ScriptedPrompts prompts;
        server.play(greeting() + login() + capa(true) + QStringLiteral("C: STAT\nstall\n"));
        QVERIFY(w.start());
        w.watcher().checkAllNow();
        QTRY_COMPARE(server.received().size(), 4);
        server.play(listing(2));
        prompts.expect(QStringLiteral("Fetched 2 Email header(s)"), BoxIcon::Information,
                       BoxButtons::Ok, QStringLiteral("Fetch Headers"));
        auto *combo = w.app->selection()->findChild<QComboBox *>(QStringLiteral("cboProfile"));
        combo->setEditText(QStringLiteral("Home"));
        w.app->selection()->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
        w.app->desktop()->cmdHeader->click();
        QCOMPARE(w.app->desktop()->messages->rowCount(), 2);
        VERIFY_PLAYED(server);
        QCOMPARE(server.mostConnectionsAtOnce(), 1);
        VERIFY_PROMPTS(prompts);
        // What the user listed is no news for the next check.
        QTRY_VERIFY(w.settled(QStringLiteral("Home")));
    }

    // Two real servers: mail delivered between checks is told once, with
    // the junk count of the learned profile, and the other stays quiet.
    void dovecotRound()
    {
        DOVECOT_OR_SKIP();
        Watching w(m_notices);
        DovecotServer home, work;
        home.addMessage(SampleMessage(1, "Friend 1 <friend1@friends.example>", "Lunch on day1"));
        work.addMessage(SampleMessage(1, "Colleague <c@work.example>", "Minutes"));
        QString problem;
        QVERIFY2(home.start(&problem), qPrintable(problem));
        QVERIFY2(work.start(&problem), qPrintable(problem));
        w.storeProfiles({{QStringLiteral("Home"), QStringLiteral("127.0.0.1"), home.port()},
                         {QStringLiteral("Work"), QStringLiteral("127.0.0.1"), work.port()}});
        learnBeforehand(QStringLiteral("Home"));
        ScriptedPrompts prompts;
        QVERIFY(w.start());
        w.watcher().checkAllNow();
        QTRY_VERIFY_WITH_TIMEOUT(w.checked(QStringLiteral("Home")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(w.checked(QStringLiteral("Work")), 20000);
        QCOMPARE(w.notices.notices().size(), 0);

        home.addMessage(SampleMessage(2, "Prize Desk <desk2@winner.example>",
                                      "You have won claim2 jackpot prize"));
        home.addMessage(SampleMessage(3, "Friend 3 <friend3@friends.example>", "Lunch on day3"));
        w.watcher().checkAllNow();
        QVERIFY(w.notices.waitForNotice(20000));
        QTRY_VERIFY_WITH_TIMEOUT(w.settled(QStringLiteral("Work")), 20000);
        QTest::qWait(200);
        QCOMPARE(w.notices.notices().size(), 1);
        QCOMPARE(w.notices.notices().first().summary,
                 QStringLiteral("Home: 2 new, 1 looks like junk"));
        QVERIFY(w.notices.notices().first().body.contains(QLatin1String("Lunch on day3")));

        // Checked again with nothing new: no second notice.
        w.watcher().checkAllNow();
        QTRY_VERIFY_WITH_TIMEOUT(w.settled(QStringLiteral("Home")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(w.settled(QStringLiteral("Work")), 20000);
        QTest::qWait(200);
        QCOMPARE(w.notices.notices().size(), 1);
        VERIFY_PROMPTS(prompts);
    }
};

QTEST_MAIN(tst_WatchNotices)
#include "tst_watchnotices.moc"
