// The OAuth 2.0 sign-in against the local stand-in provider: the browser
// flow with PKCE S256, the state check, the loopback listener's life, the
// time-out and Cancel; keeping and renewing tokens; which endpoints are
// safe to use.

#include "CannedHttpServer.h"
#include "OAuthBrowserFlow.h"
#include "OAuthStandIn.h"
#include "OAuthTokens.h"
#include "OwnedWait.h"
#include "RedirectFollower.h"
#include "ScriptedKeyring.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

Q_DECLARE_METATYPE(OAuthFlowResult)

namespace {
const KeyringEntry kEntry{QStringLiteral("Work"), QStringLiteral("pop.example.com"),
                          QStringLiteral("joe")};

KeyringEntry refreshEntry()
{
    KeyringEntry entry = kEntry;
    entry.secret = KeyringEntry::Secret::RefreshToken;
    return entry;
}

// Whether anything still accepts connections on the port.
bool portOpen(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(1000);
}
} // namespace

class tst_OAuth : public QObject {
    Q_OBJECT
    OAuthStandIn m_provider;

    OAuthEndpoints endpoints() const
    {
        return {m_provider.authorizationUrl(), m_provider.tokenUrl(), QStringLiteral("mail")};
    }
    OAuthClient client() const { return {m_provider.clientId, QString()}; }

    // Runs one flow to its end.
    OAuthFlowResult runFlow(OAuthBrowserFlow &flow, quint16 *listenerPort = nullptr)
    {
        QSignalSpy finished(&flow, &OAuthBrowserFlow::finished);
        flow.start();
        if (listenerPort)
            *listenerPort = flow.listenerPort();
        if (finished.isEmpty() && !finished.wait(20000))
            return OAuthFlowResult{OAuthFlowResult::Status::Failed, {}, "no end"};
        return finished.first().first().value<OAuthFlowResult>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<OAuthFlowResult>();
        QVERIFY(m_provider.listen());
    }
    void init()
    {
        m_provider.forgedState.clear();
        m_provider.authorizationError.clear();
        m_provider.requests.clear();
    }

    // The whole flow: the provider checked the client, the loopback
    // redirect URI, the S256 challenge, and at the token request the code,
    // the same redirect URI and the verifier; the browser's last page says
    // that it may be closed, and the listener is gone.
    void browserFlowGrantsTokens()
    {
        RedirectFollower browser;
        OAuthBrowserFlow flow(endpoints(), client(), browser);
        quint16 port = 0;
        const OAuthFlowResult result = runFlow(flow, &port);
        QVERIFY2(result.status == OAuthFlowResult::Status::Granted,
                 qPrintable(result.problem + m_provider.requests.join(QLatin1Char(','))));
        QCOMPARE(m_provider.requests, (QStringList{"authorize", "token code"}));
        QCOMPARE(result.grant.accessToken, m_provider.issuedAccessTokens.last());
        QCOMPARE(result.grant.refreshToken, m_provider.issuedRefreshTokens.last());
        QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(result.grant.expiresAt) - 3600) < 60);

        QCOMPARE(browser.opened.size(), 1);
        const QUrlQuery asked(browser.opened.first());
        QCOMPARE(asked.queryItemValue("redirect_uri", QUrl::FullyDecoded),
                 QStringLiteral("http://127.0.0.1:%1/").arg(port));
        QCOMPARE(asked.queryItemValue("scope", QUrl::FullyDecoded), QStringLiteral("mail"));
        QTRY_VERIFY(browser.lastPage.contains(OAuthBrowserFlow::callbackPage().toUtf8()));
        QVERIFY(!flow.listening());
        QVERIFY(!portOpen(port));

        // Each flow has a verifier and a state of its own.
        RedirectFollower second;
        OAuthBrowserFlow again(endpoints(), client(), second);
        QCOMPARE(runFlow(again).status, OAuthFlowResult::Status::Granted);
        const QUrlQuery secondAsked(second.opened.first());
        QVERIFY(secondAsked.queryItemValue("state") != asked.queryItemValue("state"));
        QVERIFY(secondAsked.queryItemValue("code_challenge") !=
                asked.queryItemValue("code_challenge"));
    }

    void browserFlowRefused_data()
    {
        QTest::addColumn<QString>("forgedState");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a redirect with another state") << "forged"
                                                       << ""
                                                       << "did not belong to this sign-in";
        QTest::newRow("the user refused") << ""
                                          << "access_denied"
                                          << "The provider refused the sign-in: access_denied";
    }
    void browserFlowRefused()
    {
        QFETCH(QString, forgedState);
        QFETCH(QString, error);
        QFETCH(QString, problem);
        m_provider.forgedState = forgedState;
        m_provider.authorizationError = error;
        RedirectFollower browser;
        OAuthBrowserFlow flow(endpoints(), client(), browser);
        quint16 port = 0;
        const OAuthFlowResult result = runFlow(flow, &port);
        QCOMPARE(result.status, OAuthFlowResult::Status::Failed);
        QVERIFY2(result.problem.contains(problem), qPrintable(result.problem));
        // No code was exchanged for tokens.
        QCOMPARE(m_provider.requests, QStringList{"authorize"});
        QVERIFY(!portOpen(port));
    }

    void listenerClosesOnCancelAndTimeOut_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("Cancel") << true;
        QTest::newRow("time-out") << false;
    }
    void listenerClosesOnCancelAndTimeOut()
    {
        QFETCH(bool, cancel);
        RedirectFollower browser;
        browser.follow = false; // the user never signs in
        OAuthBrowserFlow flow(endpoints(), client(), browser);
        flow.setTimeoutMs(cancel ? 60000 : 200);
        QSignalSpy finished(&flow, &OAuthBrowserFlow::finished);
        flow.start();
        const quint16 port = flow.listenerPort();
        QVERIFY(flow.listening());
        QVERIFY(portOpen(port));
        if (cancel)
            flow.cancel();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<OAuthFlowResult>().status,
                 cancel ? OAuthFlowResult::Status::Cancelled : OAuthFlowResult::Status::TimedOut);
        QVERIFY(!flow.listening());
        QVERIFY(!portOpen(port));
        QCOMPARE(browser.opened.size(), 1);
    }

    // An endpoint that is not https (or http to the loopback address) is
    // never asked: the flow fails before it listens or opens a browser.
    void unsafeEndpointsRefused()
    {
        RedirectFollower browser;
        OAuthBrowserFlow flow({QStringLiteral("http://provider.example.com/authorize"),
                               m_provider.tokenUrl(), QString()},
                              client(), browser);
        const OAuthFlowResult result = runFlow(flow);
        QCOMPARE(result.status, OAuthFlowResult::Status::Failed);
        QVERIFY2(result.problem.contains(QLatin1String("https://")), qPrintable(result.problem));
        QVERIFY(browser.opened.isEmpty());
        QVERIFY(m_provider.requests.isEmpty());
    }

    void endpointProblem_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("safe");
        QTest::newRow("https") << "https://login.example.com/oauth2/token" << true;
        QTest::newRow("https with a port") << "https://login.example.com:8443/t" << true;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/token" << true;
        QTest::newRow("http to ::1") << "http://[::1]:8080/token" << true;
        QTest::newRow("http elsewhere") << "http://login.example.com/token" << false;
        QTest::newRow("http to localhost by name") << "http://localhost/token" << false;
        QTest::newRow("another scheme") << "ftp://login.example.com/token" << false;
        QTest::newRow("no host") << "https:///token" << false;
        QTest::newRow("user info") << "https://user:pw@login.example.com/token" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no URL") << "login.example.com/token" << false;
    }
    void endpointProblem()
    {
        QFETCH(QString, url);
        QFETCH(bool, safe);
        QCOMPARE(::endpointProblem(url).isEmpty(), safe);
    }

    // The refresh token goes to the keyring, in its own entry; the access
    // token is handed out until it nearly expires, then renewed; a refused
    // token is renewed on request; a revoked refresh token asks for the
    // browser sign-in.
    void tokensKeptAndRenewed()
    {
        ScriptedKeyring keyring;
        keyring.entries.append({kEntry, QStringLiteral("the password")});
        OAuthTokens tokens(&keyring, kEntry, endpoints(), client());
        QVERIFY(!tokens.loadRefreshToken());
        QCOMPARE(tokens.lastKeyringResult().status, KeyringResult::Status::NotFound);
        QCOMPARE(tokens.accessToken(false).status, AccessToken::Status::BrowserSignIn);

        RedirectFollower browser;
        OAuthBrowserFlow flow(endpoints(), client(), browser);
        const OAuthFlowResult granted = runFlow(flow);
        QCOMPARE(granted.status, OAuthFlowResult::Status::Granted);
        QVERIFY(tokens.keep(granted.grant).ok());
        QCOMPARE(*keyring.find(refreshEntry()), granted.grant.refreshToken);
        QCOMPARE(*keyring.find(kEntry), QStringLiteral("the password"));

        m_provider.requests.clear();
        QCOMPARE(tokens.accessToken(false).token, granted.grant.accessToken);
        const AccessToken fresh = tokens.accessToken(true);
        QVERIFY2(fresh.ok(), qPrintable(fresh.problem));
        QVERIFY(fresh.token != granted.grant.accessToken);
        QCOMPARE(fresh.token, m_provider.issuedAccessTokens.last());
        // The provider sent the next refresh token; the keyring keeps it.
        QCOMPARE(*keyring.find(refreshEntry()), m_provider.issuedRefreshTokens.last());
        QCOMPARE(m_provider.requests, QStringList{"token refresh"});

        // A token that expires within the minute is renewed before use.
        m_provider.expiresIn = 30;
        const AccessToken shortLived = tokens.accessToken(true);
        QVERIFY(shortLived.ok());
        const AccessToken renewed = tokens.accessToken(false);
        QVERIFY(renewed.ok());
        QVERIFY(renewed.token != shortLived.token);
        m_provider.expiresIn = 3600;

        // A new run reads the refresh token from the keyring.
        OAuthTokens nextRun(&keyring, kEntry, endpoints(), client());
        QVERIFY(nextRun.loadRefreshToken());
        QVERIFY(nextRun.accessToken(false).ok());

        m_provider.revokeRefreshTokens();
        const AccessToken refused = nextRun.accessToken(true);
        QCOMPARE(refused.status, AccessToken::Status::BrowserSignIn);
        QCOMPARE(nextRun.accessToken(true).status, AccessToken::Status::BrowserSignIn);
    }

    void tokensWithoutKeyring()
    {
        ScriptedKeyring keyring;
        keyring.state = KeyringResult::Status::Unavailable;
        OAuthTokens tokens(&keyring, kEntry, endpoints(), client());
        QVERIFY(!tokens.loadRefreshToken());
        QCOMPARE(tokens.lastKeyringResult().status, KeyringResult::Status::Unavailable);
        const OAuthGrant grant{QStringLiteral("a"), QStringLiteral("r"),
                               QDateTime::currentDateTimeUtc().addSecs(3600)};
        QCOMPARE(tokens.keep(grant).status, KeyringResult::Status::Unavailable);
        // Kept in memory for this run.
        QVERIFY(tokens.loadRefreshToken());
        QCOMPARE(tokens.accessToken(false).token, QStringLiteral("a"));
        QVERIFY(keyring.entries.isEmpty());
    }

    void tokenRenewalFails_data()
    {
        QTest::addColumn<QString>("tokenUrl"); // empty: the stand-in; "canned": its answer
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("problem");
        QTest::newRow("nothing listens") << "http://127.0.0.1:1/token" << 0 << QByteArray()
                                         << "could not be renewed at 127.0.0.1";
        QTest::newRow("not https")
            << "http://provider.example.com/token" << 0 << QByteArray() << "https://";
        QTest::newRow("another error")
            << "" << 0 << QByteArray()
            << "refused to renew the token: \"invalid_client\" (HTTP 401)";
        // What happened, in words: never "refused (HTTP 200)" or "Operation canceled".
        QTest::newRow("granted nothing")
            << "canned" << 200 << QByteArray(R"({"token_type":"bearer"})")
            << "did not renew the token: its answer holds no access token";
        QTest::newRow("not JSON") << "canned" << 200 << QByteArray("<html>maintenance</html>")
                                  << "its answer (HTTP 200) is not the JSON object";
        QTest::newRow("server error")
            << "canned" << 503 << QByteArray("{}") << "did not renew the token (HTTP 503)";
        QTest::newRow("no answer")
            << "stalled" << 0 << QByteArray() << "127.0.0.1 did not answer within 1 seconds";
    }
    void tokenRenewalFails()
    {
        QFETCH(QString, tokenUrl);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, problem);
        CannedHttpServer canned;
        QVERIFY(canned.listen());
        canned.setReply(status, answer);
        canned.setStalled(tokenUrl == QLatin1String("stalled"));
        if (tokenUrl == QLatin1String("canned") || tokenUrl == QLatin1String("stalled"))
            tokenUrl = canned.url(QStringLiteral("/token"));
        OAuthTokens tokens(nullptr, kEntry,
                           {m_provider.authorizationUrl(),
                            tokenUrl.isEmpty() ? m_provider.tokenUrl() : tokenUrl, QString()},
                           {QStringLiteral("another-client"), QString()});
        tokens.setTimeoutMs(300);
        tokens.keep({QString(), QStringLiteral("refresh"), QDateTime()});
        const AccessToken token = tokens.accessToken(false);
        QCOMPARE(token.status, AccessToken::Status::Failed);
        QVERIFY2(token.problem.contains(problem), qPrintable(token.problem));
        QVERIFY2(!token.problem.contains(QLatin1String("canceled")), qPrintable(token.problem));
    }

    // The renewal waits in the owned wait: a Stop (every wait of the
    // thread cancelled) ends it at once, while the provider still holds
    // the request, and the sign-in kept stays for the next try.
    void stopEndsTheRenewal()
    {
        CannedHttpServer provider;
        QVERIFY(provider.listen());
        provider.setStalled(true);
        OAuthTokens tokens(
            nullptr, kEntry,
            {m_provider.authorizationUrl(), provider.url(QStringLiteral("/token")), QString()},
            client());
        tokens.keep({QString(), QStringLiteral("refresh"), QDateTime()});
        bool waiting = false;
        connect(&provider, &CannedHttpServer::requestReceived, this, [&waiting] {
            waiting = OwnedWait::active();
            OwnedWait::cancelRunning();
        });
        const AccessToken token = tokens.accessToken(false);
        QCOMPARE(token.status, AccessToken::Status::Cancelled);
        QVERIFY(waiting);
        QCOMPARE(provider.requests().size(), 1);
        QCOMPARE(provider.held(), 1); // never answered
        QVERIFY(tokens.hasRefreshToken());
        QVERIFY(!OwnedWait::active());
    }
};

QTEST_GUILESS_MAIN(tst_OAuth)
#include "tst_oauth.moc"
