// Header with an OAuth2 profile, through the main window: the browser
// sign-in (its window, the stand-in provider, a follower in place of the
// browser) before the first session, the refresh token in the keyring and
// nowhere else, no browser for the next session, the box when no client
// id is set, and the browser sign-in offered again when the server keeps
// refusing the token.

#include "ModalDialogs.h"
#include "OAuthSignIn.h"
#include "OAuthStandIn.h"
#include "ProfileCommands.h"
#include "RedirectFollower.h"
#include "SessionFixture.h"
#include "frmSelectProfile.h"
#include "frmSetting.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace Pop3Script;

namespace {
const QString kOAuthCapa = QStringLiteral("C: CAPA\nS: +OK\nS: SASL OAUTHBEARER XOAUTH2\nS: .\n");

QString fetched(qint64 n)
{
    return QStringLiteral("Fetched %1 Email header(s)").arg(n);
}

QString refusal()
{
    return QStringLiteral("C?\nS: + ") +
           QString::fromLatin1(QByteArray("{\"status\":\"invalid_token\"}").toBase64()) +
           QStringLiteral("\nC: AQ==\nS: -ERR [AUTH] Authentication failed.\n");
}

// The fixture's profile signs in with OAuth2 at the stand-in provider
// (unless made in the settings dialog by the test).
struct OAuthFixture : SessionFixture {
    OAuthStandIn provider;
    RedirectFollower browser;

    explicit OAuthFixture(bool oauthProfile = true)
    {
        provider.listen();
        services.browser = &browser;
        setClient(QStringLiteral("Other"), provider.clientId);
        if (!oauthProfile)
            return;
        ProfileSettings &s = profiles.settings;
        s.EmailPassword.clear();
        s.Authentication = QStringLiteral("OAuth2");
        s.OAuthProvider = QStringLiteral("Other");
        s.OAuthAuthorizationUrl = provider.authorizationUrl();
        s.OAuthTokenUrl = provider.tokenUrl();
        s.OAuthScope = QStringLiteral("mail");
        store.saveProfile(profiles.CurrentProfile, s);
    }
    ~OAuthFixture() { setClient(QStringLiteral("Other"), QString()); }

    static void setClient(const QString &provider, const QString &id)
    {
        InstallSettings settings = InstallSettings::current();
        settings.oauthClients.remove(provider);
        if (!id.isEmpty())
            settings.oauthClients.insert(provider, OAuthClient{id, QString()});
        InstallSettings::setCurrent(settings);
    }

    KeyringEntry refreshEntry() const
    {
        KeyringEntry entry{profiles.CurrentProfile, profiles.settings.EmailHost,
                           profiles.settings.EmailUserId, KeyringEntry::Secret::RefreshToken};
        return entry;
    }

    // Fills the settings dialog as a user would for an OAuth2 account at
    // the stand-in provider and the scripted server, and presses OK.
    void enterOAuthProfile(frmSetting *d)
    {
        d->txtEmailHost->setText(QStringLiteral("127.0.0.1"));
        d->txtPort->setText(QString::number(server.port()));
        d->cboSecurity->setCurrentText(QStringLiteral("None"));
        d->txtEmailUserId->setText(QStringLiteral("joe"));
        d->cboAuthentication->setCurrentText(QStringLiteral("OAuth2"));
        d->cboOAuthProvider->setCurrentText(QStringLiteral("Other"));
        emit d->cboOAuthProvider->activated(d->cboOAuthProvider->currentIndex());
        d->txtOAuthAuthorizationUrl->setText(provider.authorizationUrl());
        d->txtOAuthTokenUrl->setText(provider.tokenUrl());
        d->txtOAuthScope->setText(QStringLiteral("mail"));
        d->txtPreviewLines->setValue(0);
        d->cmdOK->click();
    }
};
} // namespace

class tst_OAuthSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void browserSignInBeforeTheFirstSession()
    {
        OAuthFixture f;
        // Saved by an earlier release as keeping an (empty) password in
        // the keyring: nothing is read for it.
        f.profiles.settings.PasswordStore = ProfileSettings::kPasswordInKeyring;
        f.store.saveProfile(f.profiles.CurrentProfile, f.profiles.settings);
        f.profiles.choose(f.profiles.CurrentProfile);
        f.server.play(greeting() + kOAuthCapa + "C?\nS: +OK Logged in.\n" + capa() + stat(0) +
                      quit());
        ScriptedPrompts prompts;
        prompts.expect(fetched(0), BoxIcon::Information, BoxButtons::Ok, "Fetch Headers");
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
        QCOMPARE(f.browser.opened.size(), 1);
        QCOMPARE(f.provider.requests, (QStringList{"authorize", "token code"}));
        // The response carried the token the provider issued.
        const QByteArray sent = f.server.received().value(1).toLatin1();
        QVERIFY2(sent.startsWith("AUTH OAUTHBEARER "), sent.constData());
        QVERIFY(QByteArray::fromBase64(sent.mid(17))
                    .contains("auth=Bearer " + f.provider.issuedAccessTokens.last().toLatin1()));

        // The refresh token is in the keyring, in its own entry; the store
        // holds no token.
        const QString *kept = f.keyring.find(f.refreshEntry());
        QVERIFY(kept);
        const KeptRefreshToken token = KeptRefreshToken::read(*kept);
        QCOMPARE(token.refreshToken, f.provider.issuedRefreshTokens.last());
        QCOMPARE(token.issuer.tokenUrl, f.provider.tokenUrl());
        QCOMPARE(token.issuer.clientId, f.provider.clientId);
        QFile storeFile(f.home.storeFile());
        QVERIFY(storeFile.open(QIODevice::ReadOnly));
        const QByteArray stored = storeFile.readAll();
        QVERIFY(stored.contains("OAuthTokenUrl"));
        QVERIFY(!stored.contains("refresh-") && !stored.contains("access-"));

        // The next session needs no browser.
        f.server.play(greeting() + kOAuthCapa + "C?\nS: +OK\n" + capa() + stat(0) + quit());
        prompts.expect(fetched(0), BoxIcon::Information, BoxButtons::Ok, "Fetch Headers");
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QCOMPARE(f.browser.opened.size(), 1);
    }

    // A profile made or changed to OAuth2 in the settings dialog keeps no
    // password anywhere, reads none before the session, and signs in in
    // the browser at its first Header.
    void oauthProfileFromTheSettingsDialogSignsIn_data()
    {
        QTest::addColumn<bool>("newProfile");
        QTest::newRow("Setting, Profile on a password profile") << false;
        QTest::newRow("Select Profile, New") << true;
    }
    void oauthProfileFromTheSettingsDialogSignsIn()
    {
        QFETCH(bool, newProfile);
        OAuthFixture f(false);
        // The profile in use keeps its password in the keyring.
        f.profiles.settings.PasswordStore = ProfileSettings::kPasswordInKeyring;
        QCOMPARE(f.store.saveProfile(f.profiles.CurrentProfile, f.profiles.settings), 0L);
        f.keyring.entries.append(
            {PasswordKeeper::entryFor(f.profiles.CurrentProfile, f.profiles.settings),
             f.profiles.settings.EmailPassword});
        f.profiles.choose(f.profiles.CurrentProfile);
        ScriptedPrompts prompts;
        whenModalOpens<frmSetting>([&f](frmSetting *d) { f.enterOAuthProfile(d); });
        if (newProfile) {
            auto *select = new frmSelectProfile(f.profiles);
            select->setSettingsOpener(
                [&f](QWidget *owner) { ProfileCommands::openSettings(f.services, owner); });
            auto *name = select->findChild<QComboBox *>(QStringLiteral("cboProfile"));
            name->setEditText(QStringLiteral("Work"));
            select->findChild<QPushButton *>(QStringLiteral("cmdNew"))->click();
            select->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
            QCOMPARE(f.profiles.CurrentProfile, QStringLiteral("Work"));
        } else {
            f.desktop.mnuProfile->trigger();
        }
        VERIFY_PROMPTS(prompts);
        ProfileSettings stored;
        QVERIFY(f.store.readStoredProfile(f.profiles.CurrentProfile, &stored));
        QVERIFY(stored.usesOAuth());
        QVERIFY(!stored.passwordInKeyring());
        QCOMPARE(stored.EmailPassword, QString());
        // No password entry is left for the profile, neither an empty one
        // nor the one it kept before.
        for (const auto &[entry, secret] : f.keyring.entries)
            QVERIFY2(entry.profile != f.profiles.CurrentProfile ||
                         entry.secret != KeyringEntry::Secret::Password,
                     qPrintable(entry.label()));

        f.server.play(greeting() + kOAuthCapa + "C?\nS: +OK Logged in.\n" + capa() + stat(0) +
                      quit());
        prompts.expect(fetched(0), BoxIcon::Information, BoxButtons::Ok, "Fetch Headers");
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
        QVERIFY(f.server.allPlayed());
        QCOMPARE(f.browser.opened.size(), 1);
        QCOMPARE(f.provider.requests, (QStringList{"authorize", "token code"}));
        QVERIFY(f.keyring.find(f.refreshEntry()));
    }

    // The refresh token of a signed-in profile leaves the keyring and
    // memory when it stops being the profile's: changed in the settings
    // dialog to sign in another way or elsewhere, or the profile deleted.
    // A change that keeps the account keeps the token.
    void refreshTokenGoesWithTheAccount_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("kept");
        QTest::newRow("signs in with a password now") << "password" << false;
        QTest::newRow("another user id") << "user" << false;
        QTest::newRow("another token URL") << "token URL" << false;
        QTest::newRow("another provider") << "provider" << false;
        QTest::newRow("the profile deleted") << "delete" << false;
        QTest::newRow("another scope") << "scope" << true;
    }
    void refreshTokenGoesWithTheAccount()
    {
        QFETCH(QString, change);
        QFETCH(bool, kept);
        OAuthFixture f;
        f.server.play(greeting() + kOAuthCapa + "C?\nS: +OK\n" + capa() + stat(0) + quit());
        ScriptedPrompts prompts;
        prompts.expect(fetched(0), BoxIcon::Information, BoxButtons::Ok, "Fetch Headers");
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        const QString name = f.profiles.CurrentProfile;
        const ProfileSettings signedIn = f.profiles.settings;
        QVERIFY(f.keyring.find(f.refreshEntry()));

        if (change == QLatin1String("delete")) {
            auto *select = new frmSelectProfile(f.profiles);
            select->findChild<QComboBox *>(QStringLiteral("cboProfile"))->setEditText(name);
            prompts.expect("Confirm Delete " + name +
                               "\r\nIts password and its sender and subject lists are deleted "
                               "with it.",
                           BoxIcon::None, BoxButtons::YesNoDefaultNo, "Delete Profile",
                           BoxAnswer::Yes);
            prompts.expect("Profile deleted", BoxIcon::Information, BoxButtons::Ok,
                           "Delete Profile");
            select->findChild<QPushButton *>(QStringLiteral("cmdDelete"))->click();
            delete select;
        } else {
            whenModalOpens<frmSetting>([&change](frmSetting *d) {
                if (change == QLatin1String("password")) {
                    d->cboAuthentication->setCurrentText(QStringLiteral("Password"));
                    d->txtEmailPassword->setText(QStringLiteral("secret"));
                } else if (change == QLatin1String("user")) {
                    d->txtEmailUserId->setText(QStringLiteral("ann"));
                } else if (change == QLatin1String("token URL")) {
                    d->txtOAuthTokenUrl->setText(QStringLiteral("https://id.example.org/token"));
                } else if (change == QLatin1String("provider")) {
                    d->cboOAuthProvider->setCurrentText(QStringLiteral("Google"));
                    emit d->cboOAuthProvider->activated(d->cboOAuthProvider->currentIndex());
                } else {
                    d->txtOAuthScope->setText(QStringLiteral("mail offline"));
                }
                d->cmdOK->click();
            });
            f.desktop.mnuProfile->trigger();
        }
        VERIFY_PROMPTS(prompts);
        bool inKeyring = false;
        for (const auto &[entry, secret] : f.keyring.entries)
            inKeyring |= entry.secret == KeyringEntry::Secret::RefreshToken;
        QCOMPARE(inKeyring, kept);
        // What the run held for the account went too.
        OAuthTokens *former = f.profiles.oauthAccounts().tokensFor(name, signedIn);
        QVERIFY(former);
        QCOMPARE(former->loadRefreshToken(), kept);
        QCOMPARE(f.provider.requests.size(), 2);
    }

    // Cancel in the sign-in window: no session, no box.
    void cancelledSignInStartsNoSession()
    {
        OAuthFixture f;
        f.browser.follow = false;
        ScriptedPrompts prompts;
        QTimer::singleShot(100, [] {
            for (QWidget *window : QApplication::topLevelWidgets())
                if (window->objectName() == QLatin1String("frmOAuthSignIn") && window->isVisible())
                    window->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
        });
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QCOMPARE(f.server.connections(), 0);
        QCOMPARE(f.browser.opened.size(), 1);
        QVERIFY(f.keyring.entries.isEmpty());
    }

    void noClientIdIsSaid()
    {
        OAuthFixture f;
        f.profiles.settings.OAuthProvider = QStringLiteral("Google");
        ScriptedPrompts prompts;
        prompts.expect("No OAuth2 client id is set for Google, so Trawlet cannot sign in to it.\r\n"
                       "The installation's trawlet.ini needs GoogleClientId in its [OAuth2] "
                       "section; the README says how to register one.",
                       BoxIcon::Critical, BoxButtons::Ok, OAuthSignIn::boxTitle());
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QCOMPARE(f.server.connections(), 0);
        QVERIFY(f.browser.opened.isEmpty());
    }

    // The server refuses the token and the renewed one: the box quotes the
    // status and offers the browser sign-in; after it the retrieval runs
    // again, and again after each further Yes.
    void refusedTokensOfferTheBrowserAgain()
    {
        OAuthFixture f;
        f.server.play(greeting() + kOAuthCapa + "C?\nS: +OK\n" + capa() + stat(0) + quit());
        ScriptedPrompts prompts;
        prompts.expect(fetched(0), BoxIcon::Information, BoxButtons::Ok, "Fetch Headers");
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);

        const QString question =
            "The server refused the access token (status invalid_token), also after "
            "it was renewed.\r\n"
            "Sign-in method: OAUTHBEARER\r\n"
            "The server said: -ERR [AUTH] Authentication failed.\r\n\r\n"
            "Sign in again in the browser?";
        for (int refused = 0; refused < 2; ++refused) {
            f.server.play(greeting() + kOAuthCapa + refusal() + refusal());
            prompts.expect(question, BoxIcon::Question, BoxButtons::YesNo, OAuthSignIn::boxTitle(),
                           BoxAnswer::Yes);
        }
        f.server.play(greeting() + kOAuthCapa + "C?\nS: +OK\n" + capa() + stat(0) + quit());
        prompts.expect(fetched(0), BoxIcon::Information, BoxButtons::Ok, "Fetch Headers");
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
        QVERIFY(f.server.allPlayed());
        QCOMPARE(f.browser.opened.size(), 3);
        QCOMPARE(f.provider.requests,
                 (QStringList{"authorize", "token code", "token refresh", "authorize", "token code",
                              "token refresh", "authorize", "token code"}));
    }
};

QTEST_MAIN(tst_OAuthSession)
#include "tst_oauthsession.moc"
