// Every wait of the main window before and inside a session is the owned
// wait, offered Stop and ended at once by Stop, Esc or the close box while
// the slow side still has not answered: a keyring that never answers (a
// hung Secret Service on a private bus, through the real DesktopKeyring),
// a token endpoint that never answers, and an nmcli that never ends. No
// box opens inside the wait; a stopped wait says nothing but the stop's
// own summary, and leaves the window as it was. And the background checks
// never wait in the main thread: a hung keyring holds no other check.

#include "APICalls.h"
#include "APICallsLink.h"
#include "AppServices.h"
#include "CannedHttpServer.h"
#include "Desktop.h"
#include "DesktopKeyring.h"
#include "FakePop3Server.h"
#include "FakeServerProfile.h"
#include "InstallSettings.h"
#include "MailboxWatcher.h"
#include "ModalDialogs.h"
#include "NmcliRemoteAccess.h"
#include "OAuthTokens.h"
#include "OwnedWait.h"
#include "PrivateSessionBus.h"
#include "ProfileContext.h"
#include "ProfileScrambler.h"
#include "ProfileStore.h"
#include "RegistryFile.h"
#include "ScriptedKeyring.h"
#include "ScriptedPrompts.h"
#include "SessionCommands.h"
#include "SilentBusService.h"
#include "TempHome.h"
#include "frmSetting.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <csignal>

using namespace Pop3Script;

namespace {
// An nmcli that starts its listing and never ends it: it writes its pid
// and a mark, then sleeps in its own process.
class HungNmcli {
public:
    HungNmcli()
    {
        m_oldPath = qgetenv("PATH");
        QFile script(m_dir.filePath(QStringLiteral("nmcli")));
        if (!script.open(QIODevice::WriteOnly))
            qFatal("cannot write the stand-in nmcli");
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "echo $$ > '%1/pid'\n"
                                    "touch '%1/started'\n"
                                    "exec sleep 120\n")
                         .arg(m_dir.path())
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_oldPath);
    }
    ~HungNmcli() { qputenv("PATH", m_oldPath); }
    bool started() const { return QFile::exists(m_dir.filePath(QStringLiteral("started"))); }
    // Whether the nmcli that started still runs.
    bool running() const
    {
        QFile file(m_dir.filePath(QStringLiteral("pid")));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const pid_t pid = pid_t(file.readAll().trimmed().toLong());
        return pid > 0 && ::kill(pid, 0) == 0;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

// The main window over a private home, the profile "Home" on the scripted
// server; the keyring is the desktop's (on the test's bus) or a scripted
// one, the dial-up line is nmcli's.
struct WaitFixture {
    TempHome home;
    RegistryFile registry{home.storeFile()};
    ProfileStore store{registry, ProfileScrambler(InstallSettings::current().scramblerKey)};
    ScriptedKeyring scriptedKeyring;
    DesktopKeyring desktopKeyring{20000}; // a wait Stop did not end fails in 20 s
    ProfileContext profiles;
    NmcliRemoteAccess ras{45};
    APICalls dialup{ras};
    APICallsLink link{dialup};
    AppServices services{profiles, &link, &dialup};
    Desktop desktop{services};
    FakePop3Server server;

    explicit WaitFixture(bool desktopKeyringUsed)
        : profiles(store,
                   desktopKeyringUsed ? static_cast<Keyring *>(&desktopKeyring) : &scriptedKeyring)
    {
        profiles.CurrentProfile = QStringLiteral("Home");
        useFakeServer(server, 60, &profiles.settings);
        store.saveProfile(profiles.CurrentProfile, profiles.settings);
    }
};

void setClient(const QString &id)
{
    InstallSettings settings = InstallSettings::current();
    settings.oauthClients.remove(QStringLiteral("Other"));
    if (!id.isEmpty())
        settings.oauthClients.insert(QStringLiteral("Other"), OAuthClient{id, QString()});
    InstallSettings::setCurrent(settings);
}
} // namespace

class tst_OwnedWaits : public QObject {
    Q_OBJECT
    PrivateSessionBus m_bus;

private Q_SLOTS:
    void initTestCase() { SESSION_BUS_OR_SKIP(m_bus); }

    void stopEndsTheWait_data()
    {
        QTest::addColumn<QString>("slow");
        QTest::addColumn<QString>("way");
        QTest::newRow("keyring, Stop") << "keyring"
                                       << "Stop";
        QTest::newRow("keyring, Esc") << "keyring"
                                      << "Esc";
        QTest::newRow("keyring, close box") << "keyring"
                                            << "close";
        QTest::newRow("token renewal, Stop") << "token"
                                             << "Stop";
        QTest::newRow("token renewal, close box") << "token"
                                                  << "close";
        QTest::newRow("dial-up, Stop") << "nmcli"
                                       << "Stop";
        QTest::newRow("dial-up, Esc") << "nmcli"
                                      << "Esc";
    }
    void stopEndsTheWait()
    {
        QFETCH(QString, slow);
        QFETCH(QString, way);
        WaitFixture f(slow == QLatin1String("keyring"));
        Desktop &d = f.desktop;
        ProfileSettings &s = f.profiles.settings;
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));

        bool offered = false;
        bool inWait = false;
        const auto stop = [&] {
            offered = d.mnuStop->isEnabled() && d.cmdStop->isVisible();
            inWait = OwnedWait::active();
            if (way == QLatin1String("Stop"))
                QTest::mouseClick(d.cmdStop, Qt::LeftButton);
            else if (way == QLatin1String("Esc"))
                QTest::keyClick(d.ListView1, Qt::Key_Escape);
            else
                d.close();
        };

        // The slow side, and what shows that it has not answered.
        SilentBusService keyring;
        CannedHttpServer provider;
        std::optional<HungNmcli> nmcli;
        QTimer poll;
        std::function<bool()> stillHeld;
        bool runningAtStop = false; // nmcli's
        ScriptedPrompts prompts;    // a stopped wait says nothing
        if (slow == QLatin1String("keyring")) {
            QString problem;
            QVERIFY2(keyring.start(QStringLiteral("org.freedesktop.secrets"), &problem),
                     qPrintable(problem));
            s.EmailPassword.clear();
            s.PasswordStore = ProfileSettings::kPasswordInKeyring;
            connect(&keyring, &SilentBusService::called, this, [&](const QString &member) {
                if (member == QLatin1String("SearchItems"))
                    stop();
            });
            stillHeld = [&] { return keyring.held() == 1; };
        } else if (slow == QLatin1String("token")) {
            QVERIFY(provider.listen());
            provider.setStalled(true);
            setClient(QStringLiteral("trawlet-test-client"));
            s.EmailPassword.clear();
            s.Authentication = QStringLiteral("OAuth2");
            s.OAuthProvider = QStringLiteral("Other");
            s.OAuthAuthorizationUrl = provider.url(QStringLiteral("/authorize"));
            s.OAuthTokenUrl = provider.url(QStringLiteral("/token"));
            s.OAuthScope = QStringLiteral("mail");
            f.scriptedKeyring.entries << qMakePair(
                KeyringEntry{QStringLiteral("Home"), s.EmailHost, s.EmailUserId,
                             KeyringEntry::Secret::RefreshToken},
                KeptRefreshToken{QStringLiteral("refresh-kept"),
                                 {s.OAuthTokenUrl, QStringLiteral("trawlet-test-client")}}
                    .text());
            // Signed in before: the session renews the access token first.
            f.server.play(greeting() +
                          QStringLiteral("C: CAPA\nS: +OK\nS: SASL OAUTHBEARER\nS: .\n"));
            connect(&provider, &CannedHttpServer::requestReceived, this, stop);
            stillHeld = [&] { return provider.held() == 1; };
            if (way != QLatin1String("close"))
                prompts.expect(QStringLiteral("Fetched 0 Email header(s)\r\nStopped before the "
                                              "messages were counted."),
                               BoxIcon::Information, BoxButtons::Ok, "Fetch Headers");
        } else {
            nmcli.emplace();
            s.DialupConnection = QStringLiteral("Office");
            connect(&poll, &QTimer::timeout, this, [&] {
                if (nmcli->started()) {
                    poll.stop();
                    runningAtStop = nmcli->running();
                    stop();
                }
            });
            poll.start(10);
            // It never ends by itself: that the command came back is the stop's.
            stillHeld = [&runningAtStop] { return runningAtStop; };
        }
        f.store.saveProfile(f.profiles.CurrentProfile, s);

        d.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY(offered);
        QVERIFY(inWait);
        QVERIFY(!OwnedWait::active());
        QVERIFY2(stillHeld(), "the slow side answered before the wait ended");
        if (nmcli) // the listing it started is ended with the wait
            QTRY_VERIFY(!nmcli->running());
        if (slow != QLatin1String("token"))
            QCOMPARE(f.server.connections(), 0);
        if (way != QLatin1String("close")) {
            QVERIFY(d.cmdHeader->isEnabled());
            QVERIFY(!d.mnuStop->isEnabled());
            QVERIFY(d.cmdStop->isHidden());
        }
        // An answer that comes now changes nothing.
        keyring.answerHeldWithError();
        provider.setStalled(false);
        QTest::qWait(50);
        VERIFY_PROMPTS(prompts);
        setClient(QString());
    }

    // The settings dialog reads the password and lists the phonebook
    // before it shows, its owner taking no input meanwhile: Esc there ends
    // a hung keyring's or nmcli's wait, and the dialog opens without a
    // box, the password left unread, the phonebook empty; the close box
    // ends it too, and no dialog opens over the closed window.
    void settingsDialogsWaitEnds_data()
    {
        QTest::addColumn<QString>("slow");
        QTest::addColumn<bool>("close");
        QTest::newRow("keyring, Esc") << "keyring" << false;
        QTest::newRow("phonebook, Esc") << "nmcli" << false;
        QTest::newRow("keyring, close box") << "keyring" << true;
    }
    void settingsDialogsWaitEnds()
    {
        QFETCH(QString, slow);
        QFETCH(bool, close);
        SilentBusService hung;
        std::optional<HungNmcli> nmcli;
        QTimer poll;
        WaitFixture f(true);
        Desktop &d = f.desktop;
        bool blocked = false;
        const auto esc = [&] {
            blocked = !d.isEnabled() && OwnedWait::active();
            if (close)
                d.close();
            else
                QTest::keyClick(&d, Qt::Key_Escape);
        };
        if (slow == QLatin1String("keyring")) {
            QString problem;
            QVERIFY2(hung.start(QStringLiteral("org.freedesktop.secrets"), &problem),
                     qPrintable(problem));
            ProfileSettings &s = f.profiles.settings;
            s.EmailPassword.clear();
            s.PasswordStore = ProfileSettings::kPasswordInKeyring;
            f.store.saveProfile(f.profiles.CurrentProfile, s);
            connect(&hung, &SilentBusService::called, this, [&](const QString &member) {
                if (member == QLatin1String("SearchItems"))
                    esc();
            });
        } else {
            nmcli.emplace();
            connect(&poll, &QTimer::timeout, this, [&] {
                if (nmcli->started()) {
                    poll.stop();
                    esc();
                }
            });
            poll.start(10);
        }
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QString placeholder;
        int connections = -1;
        bool opened = false;
        whenModalOpens<frmSetting>([&](frmSetting *dialog) {
            opened = true;
            placeholder = dialog->findChild<QLineEdit *>(QStringLiteral("txtEmailPassword"))
                              ->placeholderText();
            connections = dialog->findChild<QComboBox *>(QStringLiteral("cboConnection"))->count();
            dialog->reject();
        });
        ScriptedPrompts prompts;
        d.mnuProfile->trigger();
        VERIFY_PROMPTS(prompts);
        QVERIFY(blocked);
        QVERIFY(d.isEnabled());
        QCOMPARE(opened, !close);
        if (close) {
            QVERIFY(!d.isVisible());
        } else if (nmcli) {
            QCOMPARE(connections, 0);
            QTRY_VERIFY(!nmcli->running());
        } else {
            QCOMPARE(hung.held(), 1);
            QCOMPARE(placeholder, QStringLiteral("kept in the desktop keyring"));
        }
    }

    // A check whose password is in a keyring that never answers: the
    // keyring is read in the background, the main thread never waits for
    // it, and another profile's check runs and ends meanwhile. Ending the
    // watcher ends the read.
    void checksNeverWaitForTheKeyring()
    {
        SilentBusService hung;
        QString problem;
        QVERIFY2(hung.start(QStringLiteral("org.freedesktop.secrets"), &problem),
                 qPrintable(problem));
        WaitFixture f(true);
        FakePop3Server other;
        const auto watched = [&](const QString &name, const FakePop3Server &server,
                                 bool inKeyring) {
            ProfileSettings settings;
            useFakeServer(server, 60, &settings);
            settings.Watch = true;
            if (inKeyring) {
                settings.EmailPassword.clear();
                settings.PasswordStore = ProfileSettings::kPasswordInKeyring;
            }
            f.store.saveProfile(name, settings);
        };
        watched(QStringLiteral("Home"), f.server, true);
        watched(QStringLiteral("Work"), other, false);
        other.play(greeting() + login() + "C: CAPA\nS: +OK\nS: UIDL\nS: .\n" + stat(1) + uidl(1) +
                   quit());
        bool waitedInTheWindow = false;
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] { waitedInTheWindow |= OwnedWait::active(); });
        probe.start(1);
        {
            QDateTime clock = QDateTime::currentDateTimeUtc();
            MailboxWatcher watcher(MailboxWatcher::Services{
                f.profiles, nullptr, {}, {}, [&clock] { return clock; }, [] { return 0.0; }, {}});
            watcher.reload();
            QCOMPARE(watcher.status(QStringLiteral("Home")).state, WatchStatus::State::Checking);
            QTRY_VERIFY(hung.held() == 1);
            QTRY_VERIFY2(watcher.status(QStringLiteral("Work")).lastCheck.isValid(),
                         qPrintable(watcher.status(QStringLiteral("Work")).problem));
            VERIFY_PLAYED(other);
            QCOMPARE(watcher.status(QStringLiteral("Home")).state, WatchStatus::State::Checking);
            QCOMPARE(hung.held(), 1);
        }
        QVERIFY(!waitedInTheWindow);
        QCOMPARE(f.server.connections(), 0);
    }
};

QTEST_MAIN(tst_OwnedWaits)
#include "tst_ownedwaits.moc"
