#pragma once
// The OAuth 2.0 providers a profile can sign in with: Google and Microsoft
// with their endpoints, scopes and POP3 servers, and Other, whose endpoints
// and scope the profile holds. The texts are what the store keeps and what
// the settings dialog shows.

#include <QString>
#include <QStringList>
#include <QUrl>

enum class OAuthProvider { Google, Microsoft, Other };

QStringList oauthProviderTexts();
QString oauthProviderText(OAuthProvider provider);
// Known texts compare without case; anything else reads as Other.
OAuthProvider parseOAuthProvider(const QString &text);

struct OAuthEndpoints {
    QString authorizationUrl;
    QString tokenUrl;
    QString scope; // blank-separated
};

// The endpoints and scope of Google and Microsoft; empty for Other.
OAuthEndpoints builtInEndpoints(OAuthProvider provider);

// The POP3 server that a built-in provider's mailboxes need (implicit TLS
// on 995); an empty host for Other.
struct OAuthMailServer {
    QString host;
    QString port;
    QString security; // a TransportSecurity text
};
OAuthMailServer builtInMailServer(OAuthProvider provider);

// Why a URL cannot be an endpoint, or empty when it can: https only, and
// plain http to this computer's own loopback address (a local provider).
// Anything else would send the client secret, the code or a token where
// others may read or change them.
QString endpointProblem(const QString &url);
