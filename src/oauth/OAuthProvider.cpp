/*
 * Maps the providers to the texts that are stored and shown, and supplies the built-in endpoints
 * and POP3 servers of Google and Microsoft. endpointProblem judges any endpoint URL, whether built
 * in or typed into a profile.
 */
#include "OAuthProvider.h"

#include <QHostAddress>

#include <array>
#include <utility>

namespace {
// The order here is the order of oauthProviderTexts, and the last entry is the fallback text.
const std::array<std::pair<OAuthProvider, QString>, 3> kTexts = {{
    {OAuthProvider::Google, QStringLiteral("Google")},
    {OAuthProvider::Microsoft, QStringLiteral("Microsoft")},
    {OAuthProvider::Other, QStringLiteral("Other")},
}};
} // namespace

QStringList oauthProviderTexts()
{
    QStringList texts;
    for (const auto &[provider, text] : kTexts)
        texts << text;
    return texts;
}

QString oauthProviderText(OAuthProvider provider)
{
    for (const auto &[known, text] : kTexts)
        if (known == provider)
            return text;
    // An enum value outside the table reads as the last entry, Other.
    return kTexts.back().second;
}

OAuthProvider parseOAuthProvider(const QString &text)
{
    // For example, " google " and "GOOGLE" both give Google, while an unknown or empty text gives
    // Other.
    for (const auto &[provider, known] : kTexts)
        if (text.trimmed().compare(known, Qt::CaseInsensitive) == 0)
            return provider;
    return OAuthProvider::Other;
}

OAuthEndpoints builtInEndpoints(OAuthProvider provider)
{
    switch (provider) {
    case OAuthProvider::Google:
        return {QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"),
                QStringLiteral("https://oauth2.googleapis.com/token"),
                QStringLiteral("https://mail.google.com/")};
    case OAuthProvider::Microsoft:
        // offline_access asks Microsoft for a refresh token as well.
        return {QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize"),
                QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token"),
                QStringLiteral("https://outlook.office.com/POP.AccessAsUser.All offline_access")};
    case OAuthProvider::Other:
        break;
    }
    // Other gives all three fields empty, to be filled from the profile.
    return {};
}

OAuthMailServer builtInMailServer(OAuthProvider provider)
{
    switch (provider) {
    case OAuthProvider::Google:
        return {QStringLiteral("pop.gmail.com"), QStringLiteral("995"), QStringLiteral("SSL/TLS")};
    case OAuthProvider::Microsoft:
        return {QStringLiteral("outlook.office365.com"), QStringLiteral("995"),
                QStringLiteral("SSL/TLS")};
    case OAuthProvider::Other:
        break;
    }
    return {};
}

QString endpointProblem(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (text.trimmed().isEmpty())
        return QStringLiteral("is empty");
    // A URL without a host is refused, and so is any URL with user info or a fragment.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasFragment())
        return QStringLiteral("is not a URL of a web address");
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return QString();
    if (scheme == QLatin1String("http") && QHostAddress(url.host()).isLoopback())
        return QString();
    return QStringLiteral("must begin with https:// (plain http only to 127.0.0.1 or ::1)");
}
