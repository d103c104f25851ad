/*
 * Keeps one OAuthTokens object per account in a map. Each key is the profile name and a NUL, then
 * host, user id, provider, endpoints and client id joined by NULs. tokensFor creates entries on
 * first use. settle clears the keyring's refresh token and drops the tokens in memory when a saved
 * change makes the account another one. forget drops all of a profile's entries by prefix.
 */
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
    // Without a client id for the provider, no tokens object is made.
    if (client.id.isEmpty())
        return nullptr;
    const OAuthEndpoints endpoints = settings.oauthEndpoints();
    const QString key =
        keyPrefix(profile) + QStringList{settings.EmailHost,
                                         settings.EmailUserId,
                                         oauthProviderText(settings.oauthProvider()),
                                         endpoints.authorizationUrl,
                                         endpoints.tokenUrl,
                                         endpoints.scope,
                                         client.id}
                                 .join(QChar(0));
    // operator[] inserts an empty pointer for a new key, which is filled below. Equal settings
    // always find the same object.
    std::unique_ptr<OAuthTokens> &held = m_tokens[key];
    if (!held)
        held = std::make_unique<OAuthTokens>(m_keyring, PasswordKeeper::entryFor(profile, settings),
                                             endpoints, client);
    return held.get();
}

QString OAuthAccounts::keyPrefix(const QString &profile)
{
    return profile + QChar(0);
}

void OAuthAccounts::settle(const QString &profile, const ProfileSettings &former,
                           const ProfileSettings &saved, bool storeSaved)
{
    // Nothing happens when the save did not take place or the profile did not use OAuth before.
    if (!storeSaved || !former.usesOAuth())
        return;
    const bool stillTheProfiles =
        saved.usesOAuth() &&
        PasswordKeeper::entryFor(profile, former) == PasswordKeeper::entryFor(profile, saved) &&
        former.oauthProvider() == saved.oauthProvider() &&
        former.oauthEndpoints().tokenUrl.trimmed() == saved.oauthEndpoints().tokenUrl.trimmed();
    if (stillTheProfiles)
        return;
    if (m_keyring) {
        KeyringEntry token = PasswordKeeper::entryFor(profile, former);
        token.secret = KeyringEntry::Secret::RefreshToken;
        m_keyring->removePassword(token);
    }
    forget(profile);
}

void OAuthAccounts::forget(const QString &profile)
{
    // Dropped, not deleted: a background check may still hand its copy
    // back, which then finds the tokens changed and is left.
    const QString prefix = keyPrefix(profile);
    // The NUL after the name stops a profile "a" from matching keys of "ab". Keys sharing the
    // prefix sit together in the sorted map, so the scan ends at the first key that differs.
    for (auto it = m_tokens.lower_bound(prefix);
         it != m_tokens.end() && it->first.startsWith(prefix); ++it)
        it->second->drop();
}
