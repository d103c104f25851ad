#pragma once
// The SASL messages that carry an OAuth 2.0 access token: XOAUTH2 and
// OAUTHBEARER (RFC 7628), built here in base64 as POP3's AUTH carries them,
// and the server's error challenge, a base64 JSON object that says why the
// token was refused.

#include <QByteArray>
#include <QString>

// base64 of "user=<id>\x01auth=Bearer <token>\x01\x01".
QByteArray xoauth2Response(const QString &userId, const QString &token);
// base64 of "n,a=<id>,\x01host=<host>\x01port=<port>\x01auth=Bearer <token>\x01\x01";
// ',' and '=' in the id are escaped as the GS2 header has it (=2C, =3D).
QByteArray oauthBearerResponse(const QString &userId, const QString &host, quint16 port,
                               const QString &token);
// The client's answer to an error challenge (RFC 7628 3.2.3): a single
// 0x01, in base64.
inline constexpr char kOAuthErrorAnswer[] = "AQ==";

// What an error challenge says. Every field is empty when the challenge is
// no base64 JSON object; status is the one a message shows.
struct OAuthRefusal {
    bool readable = false;
    QString status; // "invalid_token", or an HTTP-like "401"
    QString scope;
    QString openidConfiguration;

    // challenge: the base64 after "+ ". Longer ones than kMaxChallenge are
    // not read.
    static OAuthRefusal read(const QByteArray &challenge);
    static constexpr qsizetype kMaxChallenge = 4096;
};

// The bearer token inside a base64 XOAUTH2 or OAUTHBEARER response, or
// empty when the text is no such response; for masking it where a server
// repeats it.
QByteArray bearerTokenIn(const QByteArray &base64Response);
