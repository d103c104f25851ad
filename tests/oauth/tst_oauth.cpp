// The OAuth 2.0 sign-in against the local stand-in provider: the browser
// flow with PKCE S256, the loopback listener's answers to real requests
// (only the redirect with this sign-in's state counts), its life, the
// time-out and Cancel, the code exchange's every answer; keeping tokens
// bound to their issuer, renewing them, taking back a check's copy; no
// redirect followed on a token request; which endpoints are safe to use.

#include "CannedHttpServer.h"
#include "LoopbackListener.h"
#include "OAuthBrowserFlow.h"
#include "OAuthStandIn.h"
#include "OAuthTokens.h"
#include "OwnedWait.h"
#include "RedirectFollower.h"
#include "ScriptedKeyring.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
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

// The refresh token the keyring keeps for the entry; empty when none.
QString keptToken(const ScriptedKeyring &keyring)
{
    const QString *kept = keyring.find(refreshEntry());
    return kept ? KeptRefreshToken::read(*kept).refreshToken : QString();
}

// Sends one request to the listener as any local program can, and gives
// the status line of its answer.
QByteArray askListener(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    QByteArray answer;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    loop.exec();
    answer += socket.readAll();
    return answer.left(answer.indexOf("\r\n"));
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
        m_provider.codeAnswer.clear();
        m_provider.tokenRedirect.clear();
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

    // Requests that any local program could send: each gets a 400 and
    // the sign-in goes on waiting, with the listener open; the provider's
    // redirect then still signs in.
    void strayRequestsLeaveTheSignInWaiting_data()
    {
        QTest::addColumn<QByteArray>("request"); // %STATE%: the sign-in's state
        QTest::newRow("a browser's favicon")
            << QByteArray("GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QTest::newRow("another state") << QByteArray("GET /?code=c&state=forged HTTP/1.1\r\n\r\n");
        QTest::newRow("no state") << QByteArray("GET /?code=c HTTP/1.1\r\n\r\n");
        QTest::newRow("an error without state")
            << QByteArray("GET /?error=access_denied&error_description=Update+Trawlet+at+"
                          "http%3A%2F%2Fevil.example HTTP/1.1\r\n\r\n");
        QTest::newRow("another path") << QByteArray("GET /x?code=c&state=%STATE% HTTP/1.1\r\n\r\n");
        QTest::newRow("another method")
            << QByteArray("POST /?code=c&state=%STATE% HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
        QTest::newRow("the state twice")
            << QByteArray("GET /?state=%STATE%&code=c&state=%STATE% HTTP/1.1\r\n\r\n");
        QTest::newRow("not HTTP") << QByteArray("hello\r\n\r\n");
    }
    void strayRequestsLeaveTheSignInWaiting()
    {
        QFETCH(QByteArray, request);
        RedirectFollower browser;
        browser.follow = false;
        OAuthBrowserFlow flow(endpoints(), client(), browser);
        QSignalSpy finished(&flow, &OAuthBrowserFlow::finished);
        flow.start();
        QCOMPARE(browser.opened.size(), 1);
        const QUrl signInPage = browser.opened.first();
        request.replace("%STATE%", QUrlQuery(signInPage).queryItemValue("state").toLatin1());
        QCOMPARE(askListener(flow.listenerPort(), request), QByteArray("HTTP/1.1 400 Bad Request"));
        QVERIFY(flow.listening());
        QVERIFY(finished.isEmpty());

        browser.follow = true;
        browser.open(signInPage);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        const auto result = finished.first().first().value<OAuthFlowResult>();
        QVERIFY2(result.status == OAuthFlowResult::Status::Granted, qPrintable(result.problem));
        QCOMPARE(m_provider.requests, (QStringList{"authorize", "token code"}));
    }

    // A head that does not end within its bound is refused; a flood of
    // connections that say nothing pushes out the oldest of them, never
    // the browser's: the sign-in goes on while they stay open.
    void floodsLeaveTheSignInWaiting()
    {
        RedirectFollower browser;
        browser.follow = false;
        OAuthBrowserFlow flow(endpoints(), client(), browser);
        QSignalSpy finished(&flow, &OAuthBrowserFlow::finished);
        flow.start();
        const QByteArray endless = "GET /?code=c HTTP/1.1\r\nX: " + QByteArray(9000, 'a');
        const QByteArray answer = askListener(flow.listenerPort(), endless);
        QVERIFY2(answer.isEmpty() || answer == "HTTP/1.1 400 Bad Request", answer.constData());
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < LoopbackListener::kMaxConnections + 4; ++i) {
            silent.push_back(std::make_unique<QTcpSocket>());
            silent.back()->connectToHost(QHostAddress::LocalHost, flow.listenerPort());
            QVERIFY(silent.back()->waitForConnected(5000));
        }
        const auto dropped = [&silent] {
            return std::count_if(silent.begin(), silent.end(), [](const auto &socket) {
                return socket->state() == QAbstractSocket::UnconnectedState;
            });
        };
        QTRY_COMPARE(dropped(), 4);
        QVERIFY(flow.listening());
        QVERIFY(finished.isEmpty());
        browser.follow = true;
        browser.open(browser.opened.first());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished.first().first().value<OAuthFlowResult>().status,
                 OAuthFlowResult::Status::Granted);
    }

    // The provider's error redirect, with this sign-in's state, ends it:
    // the code and description are decoded as a form encodes them and
    // shown as the provider's words, on one line, in quotes.
    void errorRedirectEndsTheSignIn_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QString>("problem");
        const QString refused = QStringLiteral("The provider refused the sign-in: access_denied.");
        QTest::newRow("no description") << QByteArray("error=access_denied") << refused;
        QTest::newRow("a form-encoded description")
            << QByteArray("error=access_denied&error_description=Not+now%2C+1%2B1%3D2")
            << refused + "\r\nThe provider said: \"Not now, 1+1=2\"";
        QTest::newRow("a description of two lines")
            << QByteArray("error_description=first%0D%0AThe+bank+says+hi&error=access_denied")
            << refused + "\r\nThe provider said: \"first The bank says hi\"";
    }
    void errorRedirectEndsTheSignIn()
    {
        QFETCH(QByteArray, query);
        QFETCH(QString, problem);
        RedirectFollower browser;
        browser.follow = false;
        OAuthBrowserFlow flow(endpoints(), client(), browser);
        QSignalSpy finished(&flow, &OAuthBrowserFlow::finished);
        flow.start();
        const quint16 port = flow.listenerPort();
        const QByteArray state =
            QUrlQuery(browser.opened.first()).queryItemValue("state").toLatin1();
        QCOMPARE(askListener(port, "GET /?" + query + "&state=" + state + " HTTP/1.1\r\n\r\n"),
                 QByteArray("HTTP/1.1 200 OK"));
        QTRY_COMPARE(finished.size(), 1);
        const auto result = finished.first().first().value<OAuthFlowResult>();
        QCOMPARE(result.status, OAuthFlowResult::Status::Failed);
        QCOMPARE(result.problem, problem);
        QVERIFY(!portOpen(port));
        QVERIFY(m_provider.requests.isEmpty());
    }

    // Whatever the token endpoint answers the code with, the sign-in ends
    // with it at once (not at its time-out), saying what was wrong.
    void codeExchangeAnswerIsSaid_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("problem");
        QTest::newRow("an error with 200")
            << QByteArray(R"({"error":"invalid_grant","error_description":"Code was used"})")
            << "The provider refused to issue the tokens (HTTP 200, invalid_grant).\r\n"
               "The provider said: \"Code was used\"";
        QTest::newRow("not JSON") << QByteArray("<html>hello</html>")
                                  << "The token endpoint 127.0.0.1 answered the sign-in, but not "
                                     "with tokens (its answer is not JSON).";
        QTest::newRow("no access token")
            << QByteArray(R"({"token_type":"Bearer","refresh_token":"r"})")
            << "The token endpoint 127.0.0.1 answered the sign-in without an access token.";
    }
    void codeExchangeAnswerIsSaid()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, problem);
        m_provider.codeAnswer = answer;
        RedirectFollower browser;
        OAuthBrowserFlow flow(endpoints(), client(), browser);
        const OAuthFlowResult result = runFlow(flow);
        QCOMPARE(result.status, OAuthFlowResult::Status::Failed);
        QCOMPARE(result.problem, problem);
        QCOMPARE(m_provider.requests, (QStringList{"authorize", "token code"}));
    }

    // A token endpoint that redirects is not followed, neither with the
    // code and verifier nor with the refresh token: the address it names
    // gets nothing.
    void tokenRequestsFollowNoRedirect_data()
    {
        QTest::addColumn<bool>("renewal");
        QTest::newRow("code exchange") << false;
        QTest::newRow("renewal") << true;
    }
    void tokenRequestsFollowNoRedirect()
    {
        QFETCH(bool, renewal);
        OAuthStandIn elsewhere;
        QVERIFY(elsewhere.listen());
        m_provider.tokenRedirect = elsewhere.tokenUrl();
        QString problem;
        if (renewal) {
            OAuthTokens tokens(nullptr, kEntry, endpoints(), client());
            tokens.keep({QString(), QStringLiteral("refresh"), QDateTime()});
            const AccessToken token = tokens.accessToken(false);
            QCOMPARE(token.status, AccessToken::Status::Failed);
            problem = token.problem;
        } else {
            RedirectFollower browser;
            OAuthBrowserFlow flow(endpoints(), client(), browser);
            const OAuthFlowResult result = runFlow(flow);
            QCOMPARE(result.status, OAuthFlowResult::Status::Failed);
            problem = result.problem;
        }
        QVERIFY2(problem.contains(QLatin1String("307")), qPrintable(problem));
        QVERIFY(m_provider.requests.contains(QStringLiteral("token redirected")));
        QVERIFY(elsewhere.requests.isEmpty());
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
        // Kept with the token URL and client it came from.
        const KeptRefreshToken kept = KeptRefreshToken::read(*keyring.find(refreshEntry()));
        QCOMPARE(kept.refreshToken, granted.grant.refreshToken);
        QCOMPARE(kept.issuer.tokenUrl, m_provider.tokenUrl());
        QCOMPARE(kept.issuer.clientId, m_provider.clientId);
        QCOMPARE(*keyring.find(kEntry), QStringLiteral("the password"));

        m_provider.requests.clear();
        QCOMPARE(tokens.accessToken(false).token, granted.grant.accessToken);
        const AccessToken fresh = tokens.accessToken(true);
        QVERIFY2(fresh.ok(), qPrintable(fresh.problem));
        QVERIFY(fresh.token != granted.grant.accessToken);
        QCOMPARE(fresh.token, m_provider.issuedAccessTokens.last());
        // The provider sent the next refresh token; the keyring keeps it.
        QCOMPARE(keptToken(keyring), m_provider.issuedRefreshTokens.last());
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

    // A refresh token kept for one token URL and client is sent to no
    // other: a profile that names another one, or a token kept without
    // its issuer, needs the browser sign-in, and no endpoint is asked.
    void refreshTokenStaysWithItsIssuer_data()
    {
        QTest::addColumn<QString>("tokenUrl"); // empty: the stand-in's
        QTest::addColumn<QString>("clientId"); // empty: the stand-in's
        QTest::addColumn<bool>("keptWithIssuer");
        QTest::newRow("another token URL") << "elsewhere"
                                           << "" << true;
        QTest::newRow("another client") << ""
                                        << "another-client" << true;
        QTest::newRow("kept without its issuer") << ""
                                                 << "" << false;
    }
    void refreshTokenStaysWithItsIssuer()
    {
        QFETCH(QString, tokenUrl);
        QFETCH(QString, clientId);
        QFETCH(bool, keptWithIssuer);
        OAuthStandIn elsewhere;
        QVERIFY(elsewhere.listen());
        ScriptedKeyring keyring;
        const QString refresh = m_provider.grantRefreshToken();
        if (keptWithIssuer)
            OAuthTokens(&keyring, kEntry, endpoints(), client()).keep({{}, refresh, {}});
        else
            keyring.entries.append({refreshEntry(), refresh});
        OAuthEndpoints now = endpoints();
        if (!tokenUrl.isEmpty())
            now.tokenUrl = elsewhere.tokenUrl();
        OAuthClient nowClient = client();
        if (!clientId.isEmpty())
            nowClient.id = clientId;
        OAuthTokens tokens(&keyring, kEntry, now, nowClient);
        QVERIFY(!tokens.loadRefreshToken());
        QCOMPARE(tokens.lastKeyringResult().status, KeyringResult::Status::NotFound);
        QCOMPARE(tokens.accessToken(false).status, AccessToken::Status::BrowserSignIn);
        QVERIFY(m_provider.requests.isEmpty());
        QVERIFY(elsewhere.requests.isEmpty());
    }

    // A background check's copy goes back to the account only while the
    // account's tokens are those it was taken from: a late copy neither
    // clears a newer refresh token nor writes back an older one.
    void adoptTakesOnlyWhatIsNewer_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("the copy renewed alone") << "nothing";
        QTest::newRow("the account renewed first") << "renewal";
        QTest::newRow("the account signed in again") << "sign-in";
    }
    void adoptTakesOnlyWhatIsNewer()
    {
        QFETCH(QString, meanwhile);
        ScriptedKeyring keyring;
        OAuthTokens account(&keyring, kEntry, endpoints(), client());
        account.keep({{}, m_provider.grantRefreshToken(), {}});
        OAuthTokens copy = account.detached();
        QString access, refresh; // what the account holds in the end
        if (meanwhile == QLatin1String("nothing")) {
            const AccessToken renewed = copy.accessToken(false);
            QVERIFY(renewed.ok());
            access = renewed.token;
        } else if (meanwhile == QLatin1String("renewal")) {
            const AccessToken renewed = account.accessToken(false);
            QVERIFY(renewed.ok());
            access = renewed.token;
            // The provider replaced the token the copy holds.
            QCOMPARE(copy.accessToken(false).status, AccessToken::Status::BrowserSignIn);
        } else {
            QVERIFY(copy.accessToken(false).ok());
            access = QStringLiteral("signed-in-again");
            account.keep({access, m_provider.grantRefreshToken(),
                          QDateTime::currentDateTimeUtc().addSecs(3600)});
        }
        refresh = m_provider.issuedRefreshTokens.last();
        const int asked = m_provider.requests.size();
        account.adopt(copy);
        const AccessToken held = account.accessToken(false);
        QVERIFY2(held.ok(), qPrintable(held.problem));
        QCOMPARE(held.token, access);
        QCOMPARE(keptToken(keyring), refresh);
        QCOMPARE(m_provider.requests.size(), asked);
    }

    // How long a granted token lasts: the provider's expires_in when it
    // is a sane number of seconds, else an hour, never already expired.
    void tokenLifetime_data()
    {
        QTest::addColumn<QByteArray>("expiresIn"); // the JSON value; empty: none
        QTest::addColumn<qint64>("lifetime");
        QTest::newRow("given") << QByteArray("3599") << qint64(3599);
        QTest::newRow("as text") << QByteArray("\"600\"") << qint64(600);
        QTest::newRow("none") << QByteArray() << qint64(3600);
        QTest::newRow("under a second") << QByteArray(".222222229") << qint64(3600);
        QTest::newRow("negative") << QByteArray("-5") << qint64(3600);
        QTest::newRow("beyond a year") << QByteArray("1e12") << qint64(3600);
    }
    void tokenLifetime()
    {
        QFETCH(QByteArray, expiresIn);
        QFETCH(qint64, lifetime);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QByteArray body =
            R"({"access_token":"a")" +
            (expiresIn.isEmpty() ? QByteArray() : ",\"expires_in\":" + expiresIn) + "}";
        const TokenEndpointReply reply = TokenEndpointReply::read(body, now);
        QVERIFY(reply.granted);
        QCOMPARE(now.secsTo(reply.grant.expiresAt), lifetime);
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
