#pragma once
// How a profile signs in to its mail server (its "Authentication" value):
// the strongest mechanism the server offers, plain USER/PASS, one
// mechanism by name, or an OAuth 2.0 access token (never chosen by
// Automatic: it needs the browser sign-in first). The texts are what the profile store keeps and
// what the settings dialog shows.

#include <QString>
#include <QStringList>

enum class SignInMethod {
    Automatic,   // "Automatic": the strongest mechanism the server offers
    Password,    // "Password": USER and PASS (RFC 1939)
    ScramSha256, // "SCRAM-SHA-256" (RFC 7677)
    ScramSha1,   // "SCRAM-SHA-1" (RFC 5802)
    CramMd5,     // "CRAM-MD5" (RFC 2195)
    Apop,        // "APOP" (RFC 1939), from the greeting's timestamp
    Plain,       // "PLAIN" (RFC 4616)
    OAuth2,      // "OAuth2": an access token through OAUTHBEARER (RFC 7628) or XOAUTH2
};

// The texts in the order the settings dialog offers them.
QStringList signInMethodTexts();
QString signInMethodText(SignInMethod method);
// Known texts compare without case. An empty text (a profile stored before
// the choice existed) and any unknown text read as Automatic, which never
// signs in more weakly than the server allows.
SignInMethod parseSignInMethod(const QString &text);
