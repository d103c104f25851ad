#pragma once
// A local stand-in for an OAuth 2.0 provider, on a free port of 127.0.0.1,
// for the tests and the demo: its authorization endpoint checks the client,
// the redirect URI and the PKCE S256 challenge and redirects at once with a
// code and the state it was given (no page, no user); its token endpoint
// checks the code, the redirect URI and the PKCE verifier and issues
// tokens, and renews them for a refresh token; its introspection endpoint
// (RFC 7662, as Dovecot's oauth2 passdb asks it) says whether an access
// token is active and whose it is. Tokens can be revoked to play refusals.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

class OAuthStandIn : public QObject {
    Q_OBJECT
public:
    explicit OAuthStandIn(QObject *parent = nullptr);
    ~OAuthStandIn() override;

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QString authorizationUrl() const;
    QString tokenUrl() const;
    QString introspectionUrl() const;

    QString clientId = QStringLiteral("trawlet-test-client");
    QString clientSecret; // checked when set
    QString user = QStringLiteral("joe");
    int expiresIn = 3600;
    // The token endpoint answers a code that it accepts with 200 and this
    // body instead of the tokens, when set (a broken provider).
    QByteArray codeAnswer;
    // The token endpoint answers every request with a redirect (307) to
    // this URL, when set.
    QString tokenRedirect;

    // A refresh token as an earlier sign-in would have left, for a test
    // that starts signed in.
    QString grantRefreshToken();
    // Every access token issued so far stops being active.
    void revokeAccessTokens() { m_active.clear(); }
    // Refresh tokens are refused from now on (invalid_grant).
    void revokeRefreshTokens() { m_refresh.clear(); }

    // What was asked, one line per request: "authorize", "token code",
    // "token refresh", "token redirected", "introspect active" /
    // "introspect inactive",
    // and "refused <why>" for each request it refused.
    QStringList requests;
    // Every access token and refresh token issued, in order.
    QStringList issuedAccessTokens, issuedRefreshTokens;

private:
    struct Request {
        QByteArray method;
        QUrl url;
        QByteArray body;
    };
    void readRequest(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    void authorize(QTcpSocket *socket, const QUrlQuery &query);
    void token(QTcpSocket *socket, const QUrlQuery &form);
    void introspect(QTcpSocket *socket, const QUrlQuery &form);
    void refuse(QTcpSocket *socket, int status, const QByteArray &error, const QString &why);
    void reply(QTcpSocket *socket, int status, const QByteArray &body,
               const QByteArray &extraHeaders = {});
    QByteArray issue();

    QTcpServer m_server;
    struct Grant {
        QString redirectUri;
        QString challenge;
    };
    QHash<QString, Grant> m_codes;
    QSet<QString> m_active;
    QSet<QString> m_refresh;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_serial = 0;
};
