/*
 * Serves a minimal HTTP/1.1 endpoint set on loopback: each connection's bytes are buffered until
 * one whole request is in, then routed by method and path to the authorization, token or
 * introspection handler, which answers with JSON (or a redirect) and closes the connection. The
 * handlers share one serial counter that numbers codes and tokens alike, plus sets of pending
 * codes, active access tokens and live refresh tokens, so a code from authorize is only good for
 * one later token exchange. Every handled request appends a line to requests, which tests read
 * afterwards.
 */
#include "OAuthStandIn.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {
QUrlQuery formOf(const QByteArray &body)
{
    // A form's "+" is a blank; QUrlQuery leaves it as it is.
    QByteArray text = body;
    // Replacing before decoding keeps an escaped plus intact: "a+b%2Bc" becomes "a b%2Bc", which
    // FullyDecoded in valueOf turns into "a b+c".
    text.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(text));
}

QString valueOf(const QUrlQuery &query, const char *name)
{
    return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}
} // namespace

OAuthStandIn::OAuthStandIn(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

OAuthStandIn::~OAuthStandIn()
{
    // The server deletes its sockets after the members here are gone, and
    // a socket being deleted still says it disconnected: not to here.
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
        socket->disconnect(this);
}

bool OAuthStandIn::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString OAuthStandIn::authorizationUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/authorize").arg(port());
}

QString OAuthStandIn::tokenUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/token").arg(port());
}

QString OAuthStandIn::introspectionUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/introspect").arg(port());
}

void OAuthStandIn::readRequest(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Nothing is parsed until the blank line ending the header has arrived; earlier bytes stay in
    // this socket's buffer.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // Header lines keep a trailing CR from the split on LF, so each is trimmed before use;
    // "content-length:" is 15 characters, hence mid(15).
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    qsizetype length = 0;
    for (const QByteArray &line : lines)
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    // Waits for the whole body: with the header ending at 100 and a length of 20, at least 124
    // bytes are needed. Without a Content-Length the length stays 0.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    Request request{first.value(0), QUrl(QString::fromLatin1(first.value(1))),
                    buffer.mid(headerEnd + 4, length)};
    // Each reply closes the connection, so one request per socket is all that is handled; clearing
    // here keeps the buffer from growing.
    buffer.clear();
    answer(socket, request);
}

void OAuthStandIn::answer(QTcpSocket *socket, const Request &request)
{
    const QString path = request.url.path();
    // Anything but these three method and path pairs gets a JSON 404.
    if (request.method == "GET" && path == QLatin1String("/authorize"))
        authorize(socket, QUrlQuery(request.url));
    else if (request.method == "POST" && path == QLatin1String("/token"))
        token(socket, formOf(request.body));
    else if (request.method == "POST" && path == QLatin1String("/introspect"))
        introspect(socket, formOf(request.body));
    else
        refuse(socket, 404, "not_found", QStringLiteral("no such endpoint ") + path);
}

void OAuthStandIn::authorize(QTcpSocket *socket, const QUrlQuery &query)
{
    requests << QStringLiteral("authorize");
    const QString redirect = valueOf(query, "redirect_uri");
    const QUrl redirectUrl(redirect);
    // Errors go back to the caller as JSON, never to the redirect URI, so a test sees them
    // directly.
    if (valueOf(query, "client_id") != clientId)
        return refuse(socket, 400, "invalid_client", QStringLiteral("client_id"));
    if (valueOf(query, "response_type") != QLatin1String("code"))
        return refuse(socket, 400, "unsupported_response_type", QStringLiteral("response_type"));
    // RFC 8252: a loopback redirect by address, never a name.
    if (redirectUrl.scheme() != QLatin1String("http") ||
        redirectUrl.host() != QLatin1String("127.0.0.1") || redirectUrl.port() <= 0)
        return refuse(socket, 400, "invalid_request", QStringLiteral("redirect_uri ") + redirect);
    // A base64url SHA-256 without padding is exactly 43 characters, so any other length cannot be
    // an S256 challenge.
    if (valueOf(query, "code_challenge_method") != QLatin1String("S256") ||
        valueOf(query, "code_challenge").size() != 43)
        return refuse(socket, 400, "invalid_request", QStringLiteral("code_challenge"));
    if (valueOf(query, "state").isEmpty())
        return refuse(socket, 400, "invalid_request", QStringLiteral("state"));
    QUrlQuery back;
    // The serial is shared with token numbering: after one authorize the code is "code-1" and the
    // next issued tokens use 2.
    const QString code = QStringLiteral("code-%1").arg(++m_serial);
    // The code remembers its redirect URI and challenge; the token endpoint takes it out, so each
    // code works once.
    m_codes.insert(code, Grant{redirect, valueOf(query, "code_challenge")});
    back.addQueryItem(QStringLiteral("code"), code);
    back.addQueryItem(QStringLiteral("state"), valueOf(query, "state"));
    QUrl location(redirect);
    location.setQuery(back);
    // The 302 carries an empty JSON-typed body; the client follows Location to its loopback
    // listener.
    reply(socket, 302, QByteArray(), "Location: " + location.toEncoded() + "\r\n");
}

QString OAuthStandIn::grantRefreshToken()
{
    // Uses a fresh serial, so it never collides with tokens from issue().
    const QString refresh = QStringLiteral("refresh-%1").arg(++m_serial);
    m_refresh.insert(refresh);
    issuedRefreshTokens << refresh;
    return refresh;
}

QByteArray OAuthStandIn::issue()
{
    // Access and refresh tokens share one serial: the first issue with the serial at 0 gives
    // "access-joe-1" and "refresh-1".
    const QString access = QStringLiteral("access-%1-%2").arg(user).arg(++m_serial);
    const QString refresh = QStringLiteral("refresh-%1").arg(m_serial);
    m_active.insert(access);
    m_refresh.insert(refresh);
    issuedAccessTokens << access;
    issuedRefreshTokens << refresh;
    return QJsonDocument(QJsonObject{{QStringLiteral("access_token"), access},
                                     {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                     {QStringLiteral("expires_in"), expiresIn},
                                     {QStringLiteral("refresh_token"), refresh}})
        .toJson(QJsonDocument::Compact);
}

void OAuthStandIn::token(QTcpSocket *socket, const QUrlQuery &form)
{
    // The redirect setting wins over every check, even an unknown client.
    if (!tokenRedirect.isEmpty()) {
        requests << QStringLiteral("token redirected");
        return reply(socket, 307, QByteArray(),
                     "Location: " + QUrl(tokenRedirect).toEncoded() + "\r\n");
    }
    if (valueOf(form, "client_id") != clientId)
        return refuse(socket, 401, "invalid_client", QStringLiteral("client_id"));
    // An empty clientSecret means no secret is checked at all.
    if (!clientSecret.isEmpty() && valueOf(form, "client_secret") != clientSecret)
        return refuse(socket, 401, "invalid_client", QStringLiteral("client_secret"));
    const QString grantType = valueOf(form, "grant_type");
    if (grantType == QLatin1String("authorization_code")) {
        requests << QStringLiteral("token code");
        // take() on an unknown or already used code yields a default Grant whose empty challenge
        // is refused below.
        const Grant grant = m_codes.take(valueOf(form, "code"));
        if (grant.challenge.isEmpty())
            return refuse(socket, 400, "invalid_grant", QStringLiteral("code"));
        if (valueOf(form, "redirect_uri") != grant.redirectUri)
            return refuse(socket, 400, "invalid_grant",
                          QStringLiteral("redirect_uri ") + valueOf(form, "redirect_uri"));
        // The verifier is hashed and encoded the same way as in authorize, so a matching pair
        // compares equal byte for byte.
        const QByteArray verifier = valueOf(form, "code_verifier").toLatin1();
        const QByteArray challenge =
            QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        // Verifiers shorter than 43 characters are refused even if their hash happened to match.
        if (verifier.size() < 43 || challenge != grant.challenge.toLatin1())
            return refuse(socket, 400, "invalid_grant", QStringLiteral("code_verifier"));
        // With codeAnswer set, no tokens are recorded, so issuedAccessTokens stays unchanged.
        return reply(socket, 200, codeAnswer.isEmpty() ? issue() : codeAnswer);
    }
    if (grantType == QLatin1String("refresh_token")) {
        requests << QStringLiteral("token refresh");
        // Each refresh token is single use: remove() fails for one already exchanged or revoked,
        // and issue() hands out a new one.
        if (!m_refresh.remove(valueOf(form, "refresh_token")))
            return refuse(socket, 400, "invalid_grant", QStringLiteral("refresh_token"));
        return reply(socket, 200, issue());
    }
    refuse(socket, 400, "unsupported_grant_type", grantType);
}

void OAuthStandIn::introspect(QTcpSocket *socket, const QUrlQuery &form)
{
    // Only membership in m_active counts; a token that was never issued and a revoked one both
    // read as inactive.
    const bool active = m_active.contains(valueOf(form, "token"));
    requests << (active ? QStringLiteral("introspect active")
                        : QStringLiteral("introspect inactive"));
    QJsonObject object{{QStringLiteral("active"), active}};
    if (active)
        object.insert(QStringLiteral("username"), user);
    reply(socket, 200, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void OAuthStandIn::refuse(QTcpSocket *socket, int status, const QByteArray &error,
                          const QString &why)
{
    // The reason goes only into requests; the body carries just the error code.
    requests << QStringLiteral("refused ") + why;
    reply(socket, status,
          QJsonDocument(QJsonObject{{QStringLiteral("error"), QString::fromLatin1(error)}})
              .toJson(QJsonDocument::Compact));
}

void OAuthStandIn::reply(QTcpSocket *socket, int status, const QByteArray &body,
                         const QByteArray &extraHeaders)
{
    // Statuses outside this list get "Bad Request", which also covers 400.
    const QByteArray reason = status == 200   ? "OK"
                              : status == 302 ? "Found"
                              : status == 307 ? "Temporary Redirect"
                              : status == 401 ? "Unauthorized"
                              : status == 404 ? "Not Found"
                                              : "Bad Request";
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" +
                  "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body);
    // Connection: close is honoured by closing after the write; Qt flushes the pending bytes
    // before the socket disconnects.
    socket->disconnectFromHost();
}
