#pragma once
// A provider's token endpoint as both of its requests use it: the code
// exchange after a browser sign-in and the renewal with a refresh token.
// The request follows no redirect: one would carry the code and verifier,
// or the refresh token and the client secret, to an address that the
// endpoint rule (endpointProblem) never saw.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkRequest>
#include <QString>

#include <utility>

// What a provider grants: the access token, its expiry, and a refresh
// token (empty when it sends none; the one held then stays valid).
struct OAuthGrant {
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt;
};

// What a token endpoint answered, read from its reply: a grant, or the
// provider's error code ("invalid_grant") and description.
struct TokenEndpointReply {
    bool granted = false;
    bool json = false; // the body was a JSON object
    OAuthGrant grant;
    QString error;
    QString errorDescription;

    // now: when the reply came, for expires_in.
    static TokenEndpointReply read(const QByteArray &body, const QDateTime &now);
};

namespace TokenEndpoint {
// A reply larger than this is no token endpoint's.
constexpr qint64 kMaxReplyBytes = 256 * 1024;

// The POST of a form to url, answered in JSON, within timeoutMs.
QNetworkRequest request(const QString &url, int timeoutMs);
// The form's body: each value percent-encoded.
QByteArray form(const QList<std::pair<QString, QString>> &fields);
} // namespace TokenEndpoint
