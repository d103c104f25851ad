// OAuth2 sign-in against a real Dovecot whose oauth2 passdb checks each
// token at the stand-in provider's introspection endpoint: a good token
// lists the mailbox, with OAUTHBEARER and with XOAUTH2; a token the server
// refuses is renewed and the session goes on; a refused renewal asks for
// the browser sign-in again.

#include "DovecotServer.h"
#include "HeaderRetrieval.h"
#include "MessageListModel.h"
#include "OAuthBrowserFlow.h"
#include "OAuthStandIn.h"
#include "OAuthTokens.h"
#include "Pop3Session.h"
#include "ProtocolLog.h"
#include "RecordingView.h"
#include "RedirectFollower.h"
#include "SignInTestChannel.h"
#include "SocketTransport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Runs Pop3Session and Pop3SignIn against a real Dovecot, with tokens from one browser sign-in
// made in initTestCase. QtTest runs the slots in declaration order, and all of them share the
// provider's state and m_tokens, so the order matters: the first two need the access token still
// active, the third revokes it, and the last revokes the refresh token too. Each retrieve call
// builds a fresh session over a logged socket. Declaring OAuthFlowResult as a metatype lets the
// QSignalSpy argument be read back with value<OAuthFlowResult>().
Q_DECLARE_METATYPE(OAuthFlowResult)

class tst_OAuthDovecot : public QObject {
    Q_OBJECT
    OAuthStandIn m_provider;
    // Made only in initTestCase, after the Dovecot check, so a skipped run never creates a server;
    // cleanupTestCase stops it by resetting.
    std::unique_ptr<DovecotServer> m_dovecot;
    // Holds the grant from the one browser sign-in; renewals made by any test stay here for the
    // tests after it.
    std::unique_ptr<OAuthTokens> m_tokens;

    ProfileSettings profile() const
    {
        ProfileSettings p;
        p.EmailHost = QStringLiteral("127.0.0.1");
        p.EmailUserId = m_dovecot->user();
        p.Port = QString::number(m_dovecot->port());
        p.PreviewLines = 0;
        p.Authentication = QStringLiteral("OAuth2");
        p.OAuthProvider = QStringLiteral("Other");
        return p;
    }

    // log: the protocol log's lines of the session, when asked for.
    RetrievalResult retrieve(MessageListModel *rows, QString *log = nullptr)
    {
        RecordingView view;
        QObject guard;
        SocketTransport socket;
        // The log file lives in this temporary directory, which is removed when retrieve returns,
        // so the log must be read before then.
        QTemporaryDir dir;
        QString problem;
        const std::unique_ptr<ProtocolLog> protocolLog =
            ProtocolLog::open(dir.filePath(QStringLiteral("pop3.log")), &problem);
        LoggedTransport logged(socket, *protocolLog);
        Pop3Session session(logged, view, nullptr, profile(), &guard);
        // The session shares m_tokens rather than a copy, so a token it renews is the one later
        // tests use.
        session.setAccessTokens(m_tokens.get());
        const RetrievalResult result = HeaderRetrieval(session, *rows).RetrieveHeaders();
        // Read only after RetrieveHeaders has returned, so the file holds the whole session, and
        // only when the caller asked for it.
        QFile file(protocolLog->path());
        if (log && file.open(QIODevice::ReadOnly))
            *log = QString::fromUtf8(file.readAll());
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        DOVECOT_OR_SKIP();
        qRegisterMetaType<OAuthFlowResult>();
        // The provider must listen before its introspection URL is handed to Dovecot, and Dovecot
        // is configured and given its two messages before start.
        QVERIFY(m_provider.listen());
        m_dovecot = std::make_unique<DovecotServer>();
        m_dovecot->setOAuth2Introspection(m_provider.introspectionUrl());
        m_dovecot->addMessage(SampleMessage(1, "Ann <ann@example.org>", "First"));
        m_dovecot->addMessage(SampleMessage(2, "Bob <bob@example.org>", "Second"));
        QString problem;
        QVERIFY2(m_dovecot->start(&problem), qPrintable(problem));

        // Signed in once in the "browser", as the program does first.
        const OAuthEndpoints endpoints{m_provider.authorizationUrl(), m_provider.tokenUrl(),
                                       QStringLiteral("mail")};
        const OAuthClient client{m_provider.clientId, QString()};
        RedirectFollower browser;
        OAuthBrowserFlow flow(endpoints, client, browser);
        QSignalSpy finished(&flow, &OAuthBrowserFlow::finished);
        flow.start();
        // Allows the flow up to 20 s; the RedirectFollower stands in for the user's browser.
        QVERIFY(finished.wait(20000));
        const auto result = finished.first().first().value<OAuthFlowResult>();
        QVERIFY2(result.status == OAuthFlowResult::Status::Granted, qPrintable(result.problem));
        m_tokens = std::make_unique<OAuthTokens>(
            nullptr, KeyringEntry{QStringLiteral("OAuth"), QStringLiteral("127.0.0.1"), "joe"},
            endpoints, client);
        m_tokens->keep(result.grant);
    }
    void cleanupTestCase() { m_dovecot.reset(); }

    void goodTokenListsMailbox()
    {
        m_provider.requests.clear();
        MessageListModel rows;
        const RetrievalResult result = retrieve(&rows);
        QVERIFY2(!result.failure.failed(), qPrintable(result.failure.messageText()));
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(rows.row(1).subject, QStringLiteral("Second"));
        // Exactly one request means Dovecot checked the token once and no renewal was needed.
        QCOMPARE(m_provider.requests, QStringList{"introspect active"});
        QVERIFY2(m_dovecot->log().contains(QLatin1String("AUTH\t1\tOAUTHBEARER")),
                 qPrintable(m_dovecot->log()));
    }

    // XOAUTH2, where a server offers it alone.
    void xoauth2SignsIn()
    {
        SignInTestChannel channel;
        QVERIFY(channel.open(m_dovecot->port()));
        SignInOffer offer = channel.offer();
        QVERIFY(offer.saslMechanisms.contains("OAUTHBEARER"));
        // Only the client's copy of the offer changes; the server still advertises both
        // mechanisms, so XOAUTH2 is what Pop3SignIn falls back to.
        offer.saslMechanisms.removeAll("OAUTHBEARER");
        const SignInResult result =
            Pop3SignIn(channel).signIn(SignInMethod::OAuth2, offer,
                                       {m_dovecot->user(), QString(), m_tokens.get(),
                                        QStringLiteral("127.0.0.1"), m_dovecot->port()});
        QVERIFY2(result.signedIn(), qPrintable(result.description + result.serverText));
        QCOMPARE(result.mechanism, QByteArray("XOAUTH2"));
    }

    void refusedTokenIsRenewed()
    {
        // Revoked access tokens make introspection report them inactive, hence the expected
        // sequence of introspect inactive, token refresh, then introspect active.
        m_provider.revokeAccessTokens();
        m_provider.requests.clear();
        MessageListModel rows;
        QString log;
        const RetrievalResult result = retrieve(&rows, &log);
        QVERIFY2(!result.failure.failed(), qPrintable(result.failure.messageText()));
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(m_provider.requests,
                 (QStringList{"introspect inactive", "token refresh", "introspect active"}));
        // The protocol log holds no token, in any form.
        QVERIFY2(log.contains(QLatin1String("C: AUTH OAUTHBEARER ********")), qPrintable(log));
        // Each issued access and refresh token is searched for both as plain text and as the first
        // 12 characters of its base64 form.
        for (const QString &token : m_provider.issuedAccessTokens + m_provider.issuedRefreshTokens)
            QVERIFY2(!log.contains(token) &&
                         !log.contains(QString::fromLatin1(token.toLatin1().toBase64().left(12))),
                     qPrintable(log));
        if (qEnvironmentVariableIsSet("TRAWLET_SHOW_LOG"))
            qInfo("%s", qPrintable(log));
    }

    // Runs last because it also revokes the refresh token, which leaves no usable token for any
    // later session.
    void refusedRenewalAsksForBrowser()
    {
        m_provider.revokeAccessTokens();
        m_provider.revokeRefreshTokens();
        MessageListModel rows;
        const RetrievalResult result = retrieve(&rows);
        QCOMPARE(result.failure.kind, SessionFailure::Kind::SignInAgain);
        QVERIFY2(result.failure.description.contains(QLatin1String("signing in in the browser")),
                 qPrintable(result.failure.description));
        QCOMPARE(rows.rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_OAuthDovecot)
#include "tst_oauthdovecot.moc"
