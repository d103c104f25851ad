// Header with an OAuth2 profile, through the main window: the browser
// sign-in (its window, the stand-in provider, a follower in place of the
// browser) before the first session, the refresh token in the keyring and
// nowhere else, no browser for the next session, the box when no client
// id is set, and the browser sign-in offered again when the server keeps
// refusing the token.

#include "OAuthSignIn.h"
#include "OAuthStandIn.h"
#include "RedirectFollower.h"
#include "SessionFixture.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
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

// The fixture's profile signs in with OAuth2 at the stand-in provider.
struct OAuthFixture : SessionFixture {
    OAuthStandIn provider;
    RedirectFollower browser;

    OAuthFixture()
    {
        provider.listen();
        services.browser = &browser;
        ProfileSettings &s = profiles.settings;
        s.EmailPassword.clear();
        s.Authentication = QStringLiteral("OAuth2");
        s.OAuthProvider = QStringLiteral("Other");
        s.OAuthAuthorizationUrl = provider.authorizationUrl();
        s.OAuthTokenUrl = provider.tokenUrl();
        s.OAuthScope = QStringLiteral("mail");
        setClient(QStringLiteral("Other"), provider.clientId);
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
};
} // namespace

class tst_OAuthSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void browserSignInBeforeTheFirstSession()
    {
        OAuthFixture f;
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
        QCOMPARE(*kept, f.provider.issuedRefreshTokens.last());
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
    // again.
    void refusedTokensOfferTheBrowserAgain()
    {
        OAuthFixture f;
        f.server.play(greeting() + kOAuthCapa + "C?\nS: +OK\n" + capa() + stat(0) + quit());
        ScriptedPrompts prompts;
        prompts.expect(fetched(0), BoxIcon::Information, BoxButtons::Ok, "Fetch Headers");
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);

        f.server.play(greeting() + kOAuthCapa + refusal() + refusal());
        f.server.play(greeting() + kOAuthCapa + "C?\nS: +OK\n" + capa() + stat(0) + quit());
        prompts.expect("The server refused the access token (status invalid_token), also after "
                       "it was renewed.\r\n"
                       "Sign-in method: OAUTHBEARER\r\n"
                       "The server said: -ERR [AUTH] Authentication failed.\r\n\r\n"
                       "Sign in again in the browser?",
                       BoxIcon::Question, BoxButtons::YesNo, OAuthSignIn::boxTitle(),
                       BoxAnswer::Yes);
        prompts.expect(fetched(0), BoxIcon::Information, BoxButtons::Ok, "Fetch Headers");
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
        QVERIFY(f.server.allPlayed());
        QCOMPARE(f.browser.opened.size(), 2);
        QCOMPARE(f.provider.requests, (QStringList{"authorize", "token code", "token refresh",
                                                   "authorize", "token code"}));
    }
};

QTEST_MAIN(tst_OAuthSession)
#include "tst_oauthsession.moc"
