// The watcher against scripted servers, its checks in their own threads
// and its clock the test's: new mail between checks is told once; the
// first check only looks; LOGIN-DELAY and one connection per server hold;
// a stalled server holds no other; refusals pause or back off; a locked
// keyring waits for the user; the user's session takes its server.

#include "FakePop3Server.h"
#include "FakeServerProfile.h"
#include "InstallSettings.h"
#include "MailboxWatcher.h"
#include "OAuthStandIn.h"
#include "ProfileContext.h"
#include "ProfileScrambler.h"
#include "ProfileStore.h"
#include "RegistryFile.h"
#include "ScriptedKeyring.h"
#include "TempHome.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <atomic>

using namespace Pop3Script;
using State = WatchStatus::State;

Q_DECLARE_METATYPE(WatchNews)

namespace {
const QDateTime kStart = QDateTime(QDate(2026, 12, 17), QTime(8, 0), Qt::UTC);

QString capaWith(const QStringList &lines)
{
    QString s = QStringLiteral("C: CAPA\nS: +OK\n");
    for (const QString &line : lines)
        s += QStringLiteral("S: ") + line + QLatin1Char('\n');
    return s + QStringLiteral("S: .\n");
}

QString topAndList(qint64 n, const QString &subject = QString())
{
    QStringList lines = header(n);
    if (!subject.isEmpty())
        lines[1] = QStringLiteral("Subject: ") + subject;
    return top(n, lines) + list(n, 1000 + n);
}

// A check of a mailbox of count messages in which those from firstNew on
// are new to the watcher.
QString checkScript(qint64 count, qint64 firstNew = 0, const QStringList &capability = {"UIDL"},
                    const QString &user = QStringLiteral("joe"))
{
    QString script = greeting() + login(user) + capaWith(capability) + stat(count) + uidl(count);
    for (qint64 n = firstNew; firstNew > 0 && n <= count; ++n)
        script += topAndList(n, n % 2 ? QStringLiteral("You won a prize") : QString());
    return script + quit();
}

struct Watch {
    TempHome home;
    RegistryFile registry{home.storeFile()};
    ProfileStore store{registry, ProfileScrambler(InstallSettings::current().scramblerKey)};
    ScriptedKeyring keyring;
    ProfileContext profiles{store, &keyring};
    QDateTime clock = kStart;
    // The steady clock, in milliseconds; unset: it follows the wall clock.
    std::optional<qint64> steady;
    std::atomic<bool> lineUp = false; // the dial-up connection "Mobile"
    MailboxWatcher watcher{MailboxWatcher::Services{
        profiles, nullptr,
        [this](const QString &entry) { return lineUp && entry == QLatin1String("Mobile"); },
        // The test's junk filter: a prize is junk.
        [](const QString &, const ProfileSettings &, QList<MessageRow> *rows, QString *) {
            for (MessageRow &row : *rows)
                row.junkSuggested = row.subject.contains(QLatin1String("prize"));
            return true;
        },
        [this] { return clock; }, [] { return 0.0; },
        [this] { return steady ? *steady : clock.toMSecsSinceEpoch(); }}};
    QSignalSpy news{&watcher, &MailboxWatcher::newMail};

    ProfileSettings addProfile(const QString &name, const FakePop3Server &server,
                               const QString &user = QStringLiteral("joe"))
    {
        ProfileSettings settings;
        useFakeServer(server, 60, &settings);
        settings.EmailUserId = user;
        settings.Watch = true;
        settings.WatchInterval = 15;
        store.saveProfile(name, settings);
        return settings;
    }
    // The profile has been checked before and seen messages 1 to count.
    void seen(const QString &name, qint64 count)
    {
        WatchMemory memory;
        QStringList ids;
        for (qint64 n = 1; n <= count; ++n)
            ids << QStringLiteral("uid-%1").arg(n);
        memory.listed(ids, count, true);
        memory.lastCheck = kStart.addDays(-1);
        QVERIFY(!memory.save(WatchMemory::pathFor(name)));
    }
    bool settled(const QString &name) const
    {
        return watcher.status(name).state != State::Checking;
    }
    WatchNews lastNews() const { return news.last().at(0).value<WatchNews>(); }
};

#define SETTLED(watch, name) QTRY_VERIFY_WITH_TIMEOUT((watch).settled(name), 20000)
} // namespace

class tst_MailboxWatcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<WatchNews>(); }

    // The first check only looks; mail that arrives after it is told once,
    // with its junk count; what the user lists waits no more.
    void newMailIsToldOnce()
    {
        Watch w;
        FakePop3Server server;
        const QString home = QStringLiteral("Home");
        w.addProfile(home, server);
        server.play(checkScript(2));
        w.watcher.reload();
        SETTLED(w, home);
        VERIFY_PLAYED(server);
        QCOMPARE(w.news.count(), 0);
        QCOMPARE(w.watcher.status(home).lastCheck, kStart);
        QCOMPARE(w.watcher.status(home).nextCheck, kStart.addSecs(15 * 60));

        server.play(checkScript(4, 3));
        w.clock = kStart.addSecs(15 * 60);
        w.watcher.checkDue();
        SETTLED(w, home);
        VERIFY_PLAYED(server);
        QCOMPARE(w.news.count(), 1);
        const WatchNews news = w.lastNews();
        QCOMPARE(news.profile, home);
        QCOMPARE(news.newCount, 2);
        QCOMPARE(news.junkCount, std::optional<qint64>(1));
        QCOMPARE(news.newRows.size(), 2);
        QCOMPARE(news.newRows[0].subject, QStringLiteral("You won a prize"));
        QVERIFY(news.newRows[0].junkSuggested);
        QVERIFY(!news.newRows[1].junkSuggested);
        QCOMPARE(w.watcher.status(home).waiting, 2);
        QCOMPARE(w.watcher.totalWaiting(), 2);

        // The same mailbox again: nothing new, nothing told.
        server.play(checkScript(4));
        w.clock = kStart.addSecs(30 * 60);
        w.watcher.checkDue();
        SETTLED(w, home);
        VERIFY_PLAYED(server);
        QCOMPARE(w.news.count(), 1);

        QList<MessageRow> rows;
        for (int n = 1; n <= 4; ++n) {
            MessageRow row;
            row.uid = QStringLiteral("uid-%1").arg(n);
            rows << row;
        }
        w.watcher.listedByUser(home, rows, true);
        QCOMPARE(w.watcher.status(home).waiting, 0);

        // Another run of the program remembers what was seen.
        MailboxWatcher again(MailboxWatcher::Services{
            w.profiles, nullptr, {}, {}, [&w] { return w.clock; }, [] { return 0.0; }, {}});
        QSignalSpy told(&again, &MailboxWatcher::newMail);
        server.play(checkScript(5, 5));
        again.reload();
        QTRY_VERIFY_WITH_TIMEOUT(again.status(home).state != State::Checking, 20000);
        VERIFY_PLAYED(server);
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.last().at(0).value<WatchNews>().newCount, 1);
    }

    // LOGIN-DELAY: no check signs in sooner than the server asks, not
    // even one the user asks for.
    void loginDelayHolds()
    {
        Watch w;
        FakePop3Server server;
        const QString home = QStringLiteral("Home");
        w.addProfile(home, server);
        server.play(checkScript(1, 0, {"UIDL", "LOGIN-DELAY 3600"}));
        w.watcher.reload();
        SETTLED(w, home);
        VERIFY_PLAYED(server);
        QCOMPARE(w.watcher.status(home).nextCheck, kStart.addSecs(3600));
        w.clock = kStart.addSecs(20 * 60);
        w.watcher.checkDue();
        w.watcher.checkAllNow();
        QTest::qWait(200);
        QCOMPARE(server.connections(), 1);
        QCOMPARE(w.watcher.status(home).state, State::Waiting);

        server.play(checkScript(1));
        w.clock = kStart.addSecs(3600);
        w.watcher.checkDue();
        SETTLED(w, home);
        VERIFY_PLAYED(server);
        QCOMPARE(server.connections(), 2);
    }

    // Two profiles on one server: one connection at a time, the second
    // as soon as the first is done.
    void oneConnectionPerServer()
    {
        Watch w;
        FakePop3Server server;
        w.addProfile(QStringLiteral("Ann"), server, QStringLiteral("ann"));
        w.addProfile(QStringLiteral("Bob"), server, QStringLiteral("bob"));
        // Whichever starts first signs in first: the scripts take any user.
        const QString any = greeting() + QStringLiteral("C?\nS: +OK\nC: PASS secret\nS: +OK\n") +
                            capaWith({"UIDL"}) + stat(1) + uidl(1) + quit();
        server.play(any);
        server.play(any);
        w.watcher.reload();
        SETTLED(w, QStringLiteral("Ann"));
        SETTLED(w, QStringLiteral("Bob"));
        QTRY_COMPARE(server.connections(), 2);
        QTRY_VERIFY(w.watcher.status(QStringLiteral("Ann")).lastCheck.isValid() &&
                    w.watcher.status(QStringLiteral("Bob")).lastCheck.isValid());
        QCOMPARE(server.mostConnectionsAtOnce(), 1);
    }

    // A server that stalls holds no other profile's check, and a watcher
    // that ends ends its checks.
    void stalledServerHoldsNoOther()
    {
        Watch w;
        FakePop3Server stalling, answering;
        w.addProfile(QStringLiteral("Stalled"), stalling);
        w.addProfile(QStringLiteral("Work"), answering);
        w.seen(QStringLiteral("Work"), 1);
        stalling.play(greeting() + login() + QStringLiteral("C: CAPA\nstall\n"));
        answering.play(checkScript(2, 2));
        w.watcher.reload();
        SETTLED(w, QStringLiteral("Work"));
        VERIFY_PLAYED(answering);
        QCOMPARE(w.news.count(), 1);
        QCOMPARE(w.lastNews().profile, QStringLiteral("Work"));
        QCOMPARE(w.watcher.status(QStringLiteral("Stalled")).state, State::Checking);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("state");
        QTest::addColumn<qint64>("retryIn");
        // A wrong password is not asked again and again: it could lock
        // the account.
        QTest::newRow("wrong password")
            << "-ERR [AUTH] Authentication failed." << int(State::Paused) << qint64(-1);
        QTest::newRow("no code") << "-ERR no" << int(State::Paused) << qint64(-1);
        // "Not now" is tried again later.
        QTest::newRow("mailbox in use")
            << "-ERR [IN-USE] locked" << int(State::Failed) << qint64(120);
        QTest::newRow("too soon") << "-ERR [LOGIN-DELAY] wait" << int(State::Failed) << qint64(120);
        QTest::newRow("temporary") << "-ERR [SYS/TEMP] busy" << int(State::Failed) << qint64(120);
    }
    void refusals()
    {
        QFETCH(QString, reply);
        QFETCH(int, state);
        QFETCH(qint64, retryIn);
        Watch w;
        FakePop3Server server;
        const QString home = QStringLiteral("Home");
        w.addProfile(home, server);
        server.play(greeting() + QStringLiteral("C: USER joe\nS: +OK\nC: PASS secret\nS: ") +
                    reply + QLatin1Char('\n'));
        w.watcher.reload();
        SETTLED(w, home);
        VERIFY_PLAYED(server);
        const WatchStatus status = w.watcher.status(home);
        QCOMPARE(int(status.state), state);
        QVERIFY2(status.problem.contains(reply.mid(5)), qPrintable(status.problem));
        if (retryIn < 0)
            QVERIFY(!status.nextCheck.isValid());
        else
            QCOMPARE(status.nextCheck, kStart.addSecs(retryIn));
        // The user's own act tries again.
        server.play(checkScript(1));
        w.watcher.checkNow(home);
        SETTLED(w, home);
        VERIFY_PLAYED(server);
        QCOMPARE(w.watcher.status(home).state, State::Waiting);
    }

    // A server that cannot be reached backs off, with the reason shown.
    void unreachableBacksOff()
    {
        Watch w;
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        FakePop3Server unused;
        ProfileSettings settings = w.addProfile(QStringLiteral("Home"), unused);
        settings.Port = QString::number(port);
        w.store.saveProfile(QStringLiteral("Home"), settings);
        w.watcher.reload();
        SETTLED(w, QStringLiteral("Home"));
        WatchStatus status = w.watcher.status(QStringLiteral("Home"));
        QCOMPARE(status.state, State::Failed);
        QVERIFY2(status.problem.contains(QString::number(port)), qPrintable(status.problem));
        QCOMPARE(status.nextCheck, kStart.addSecs(120));
        w.clock = kStart.addSecs(120);
        w.watcher.checkDue();
        SETTLED(w, QStringLiteral("Home"));
        QCOMPARE(w.watcher.status(QStringLiteral("Home")).nextCheck, kStart.addSecs(120 + 240));
    }

    // The wall clock set back an hour moves no check: when one is due
    // follows the steady clock; what is shown follows the wall clock.
    void clockSetBackMovesNoCheck()
    {
        Watch w;
        FakePop3Server server;
        const QString home = QStringLiteral("Home");
        w.addProfile(home, server);
        server.play(checkScript(1));
        w.watcher.reload();
        SETTLED(w, home);
        VERIFY_PLAYED(server);
        QCOMPARE(w.watcher.status(home).nextCheck, kStart.addSecs(15 * 60));

        // A quarter of an hour on, with the clock set back an hour meanwhile.
        w.steady = kStart.addSecs(15 * 60).toMSecsSinceEpoch();
        w.clock = kStart.addSecs(15 * 60 - 3600);
        server.play(checkScript(1));
        w.watcher.checkDue();
        SETTLED(w, home);
        VERIFY_PLAYED(server);
        QCOMPARE(w.watcher.status(home).lastCheck, w.clock);
        QCOMPARE(w.watcher.status(home).nextCheck, w.clock.addSecs(15 * 60));
        QCOMPARE(w.watcher.nextCheckOfAll(), w.clock.addSecs(15 * 60));
    }

    // A locked keyring: no check, and no question until the user acts.
    void lockedKeyringWaitsForTheUser()
    {
        Watch w;
        FakePop3Server server;
        const QString home = QStringLiteral("Home");
        ProfileSettings settings = w.addProfile(home, server);
        settings.PasswordStore = ProfileSettings::kPasswordInKeyring;
        w.store.saveProfile(home, settings);
        w.keyring.entries << qMakePair(PasswordKeeper::entryFor(home, settings),
                                       QStringLiteral("secret"));
        w.keyring.state = KeyringResult::Status::Locked;
        w.watcher.reload();
        // Read in the background, never asking the user to unlock it.
        QTRY_COMPARE(w.watcher.status(home).state, State::KeyringLocked);
        QCOMPARE(w.keyring.calls, QStringList{QStringLiteral("read Home quietly")});
        QVERIFY(w.watcher.waitsForKeyring());
        QCOMPARE(server.connections(), 0);
        w.clock = kStart.addDays(1);
        w.watcher.checkDue();
        QCOMPARE(w.watcher.status(home).state, State::KeyringLocked);
        QCOMPARE(server.connections(), 0);

        w.keyring.state = KeyringResult::Status::Ok;
        server.play(checkScript(1));
        w.watcher.keyringUnlocked();
        SETTLED(w, home);
        VERIFY_PLAYED(server);
        QVERIFY(!w.watcher.waitsForKeyring());
        QCOMPARE(w.watcher.status(home).state, State::Waiting);
    }

    // An OAuth2 profile's check renews the access token in its own
    // thread, and the refresh token the provider replaces is the
    // account's from then on: in the keyring, and for the window's
    // sessions, which need no renewal of their own.
    void oauthCheckRenewsTheAccountsTokens()
    {
        Watch w;
        OAuthStandIn provider;
        QVERIFY(provider.listen());
        InstallSettings install = InstallSettings::current();
        install.oauthClients[QStringLiteral("Other")] = OAuthClient{provider.clientId, {}};
        InstallSettings::setCurrent(install);
        FakePop3Server server;
        const QString home = QStringLiteral("Home");
        ProfileSettings settings = w.addProfile(home, server);
        settings.EmailPassword.clear();
        settings.Authentication = QStringLiteral("OAuth2");
        settings.OAuthProvider = QStringLiteral("Other");
        settings.OAuthAuthorizationUrl = provider.authorizationUrl();
        settings.OAuthTokenUrl = provider.tokenUrl();
        settings.OAuthScope = QStringLiteral("mail");
        w.store.saveProfile(home, settings);
        w.store.readStoredProfile(home, &settings);
        KeyringEntry entry = PasswordKeeper::entryFor(home, settings);
        entry.secret = KeyringEntry::Secret::RefreshToken;
        const OAuthIssuer issuer{provider.tokenUrl(), provider.clientId};
        w.keyring.entries << qMakePair(
            entry, KeptRefreshToken{provider.grantRefreshToken(), issuer}.text());

        server.play(greeting() + capaWith({"SASL OAUTHBEARER", "UIDL"}) +
                    QStringLiteral("C?\nS: +OK signed in\n") + capaWith({"UIDL"}) + stat(0) +
                    quit());
        w.watcher.reload();
        SETTLED(w, home);
        VERIFY_PLAYED(server);
        QCOMPARE(w.watcher.status(home).state, State::Waiting);
        QVERIFY2(server.received().value(1).startsWith(QLatin1String("AUTH OAUTHBEARER ")),
                 qPrintable(server.received().join(QLatin1Char('|'))));
        QCOMPARE(provider.requests, QStringList{QStringLiteral("token refresh")});
        QCOMPARE(provider.issuedRefreshTokens.size(), 2);
        const QString *kept = w.keyring.find(entry);
        QVERIFY(kept);
        QCOMPARE(KeptRefreshToken::read(*kept).refreshToken, provider.issuedRefreshTokens.last());
        QVERIFY(KeptRefreshToken::read(*kept).issuer == issuer);
        OAuthTokens *account = w.profiles.oauthAccounts().tokensFor(home, settings);
        QVERIFY(account);
        const AccessToken token = account->accessToken(false);
        QVERIFY(token.ok());
        QCOMPARE(token.token, provider.issuedAccessTokens.last());
        QCOMPARE(provider.requests.size(), 1);
    }

    // A profile that needs its dial-up line: no check while the line is
    // down (a check never dials), one as soon as it is up.
    void dialupLineDownWaits()
    {
        Watch w;
        FakePop3Server server;
        const QString home = QStringLiteral("Home");
        ProfileSettings settings = w.addProfile(home, server);
        settings.DialupConnection = QStringLiteral("Mobile");
        w.store.saveProfile(home, settings);
        w.watcher.reload();
        // Asked in the check's thread, which then ends without a session.
        SETTLED(w, home);
        QCOMPARE(server.connections(), 0);
        QVERIFY2(w.watcher.status(home).problem.contains(QLatin1String("Mobile")),
                 qPrintable(w.watcher.status(home).problem));
        QCOMPARE(w.watcher.status(home).nextCheck, kStart.addSecs(MailboxWatcher::kPutOffSeconds));
        w.lineUp = true;
        server.play(checkScript(1));
        w.clock = kStart.addSecs(MailboxWatcher::kPutOffSeconds);
        w.watcher.checkDue();
        SETTLED(w, home);
        VERIFY_PLAYED(server);
        QVERIFY(w.watcher.status(home).problem.isEmpty());
    }

    // The user's session takes the server: the check there ends first,
    // none starts while the session runs, and the check comes back after.
    void userSessionTakesTheServer()
    {
        Watch w;
        FakePop3Server server;
        const QString home = QStringLiteral("Home");
        const ProfileSettings settings = w.addProfile(home, server);
        server.play(greeting() + login() + capaWith({"UIDL"}) + QStringLiteral("C: STAT\nstall\n"));
        w.watcher.reload();
        QTRY_COMPARE(server.received().size(), 4);
        {
            const auto hold = w.watcher.holdServer(settings);
            QCOMPARE(w.watcher.status(home).state, State::Waiting);
            QTRY_COMPARE(server.openConnections(), 0);
            w.watcher.checkNow(home);
            QTest::qWait(100);
            QCOMPARE(server.connections(), 1);
            server.play(checkScript(1));
        }
        SETTLED(w, home);
        VERIFY_PLAYED(server);
        QCOMPARE(server.connections(), 2);
        QCOMPARE(server.mostConnectionsAtOnce(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_MailboxWatcher)
#include "tst_mailboxwatcher.moc"
