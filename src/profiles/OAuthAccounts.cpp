#include "OAuthAccounts.h"

#include "InstallSettings.h"
#include "PasswordKeeper.h"

OAuthClient OAuthAccounts::clientFor(const ProfileSettings &settings)
{
    return InstallSettings::current().oauthClients.value(
        oauthProviderText(settings.oauthProvider()));
}

OAuthTokens *OAuthAccounts::tokensFor(const QString &profile, const ProfileSettings &settings)
{
    const OAuthClient client = clientFor(settings);
    if (client.id.isEmpty())
        return nullptr;
    const OAuthEndpoints endpoints = settings.oauthEndpoints();
    const QString key = QStringList{profile,
                                    settings.EmailHost,
                                    settings.EmailUserId,
                                    oauthProviderText(settings.oauthProvider()),
                                    endpoints.authorizationUrl,
                                    endpoints.tokenUrl,
                                    endpoints.scope,
                                    client.id}
                            .join(QChar(0));
    std::unique_ptr<OAuthTokens> &held = m_tokens[key];
    if (!held)
        held = std::make_unique<OAuthTokens>(m_keyring, PasswordKeeper::entryFor(profile, settings),
                                             endpoints, client);
    return held.get();
}
