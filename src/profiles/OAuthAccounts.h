#pragma once
// The OAuth 2.0 tokens of every account the program signs in to, one
// object per account for the whole run: the window's sessions and the
// background checks share it, so that a refresh token the provider
// replaces is replaced for both, and the keyring holds the one in use. A
// change of account, provider, endpoints or client id is another account.

#include "OAuthTokens.h"
#include "ProfileSettings.h"

#include <map>
#include <memory>

class OAuthAccounts {
public:
    // keyring may be null: refresh tokens then live in memory for the run.
    explicit OAuthAccounts(Keyring *keyring) : m_keyring(keyring) {}

    // The tokens of the profile's account; null when the installation has
    // no client id for the profile's provider.
    OAuthTokens *tokensFor(const QString &profile, const ProfileSettings &settings);
    // The installation's client for the profile's provider; its id is
    // empty when none is set.
    static OAuthClient clientFor(const ProfileSettings &settings);

    // After the store save of a profile's settings (former: as the store
    // held it before, saved: as it was to be saved). A refresh token that
    // stopped being the profile's (it signs in another way now, or with
    // another provider or token URL, or its server or user id changed)
    // leaves the keyring and memory, so that it does not outlive the
    // profile; while the save has not happened it stays.
    void settle(const QString &profile, const ProfileSettings &former, const ProfileSettings &saved,
                bool storeSaved);
    // A deleted profile's tokens leave memory; its keyring entry goes with
    // PasswordKeeper::forget.
    void forget(const QString &profile);

private:
    static QString keyPrefix(const QString &profile);

    Keyring *m_keyring;
    std::map<QString, std::unique_ptr<OAuthTokens>> m_tokens; // by account
};
