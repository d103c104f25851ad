#pragma once
// The tokens of one profile's OAuth 2.0 sign-in: the refresh token kept in
// the desktop keyring (an entry of its own beside the password's), the
// access token and its expiry in memory only. Hands the sign-in a token
// that does not expire within a minute, renewing it with the refresh token
// at the provider's token endpoint when needed. No token is ever written
// anywhere else.

#include "AccessTokenSource.h"
#include "InstallSettings.h"
#include "Keyring.h"
#include "OAuthProvider.h"

#include <QDateTime>

// What a provider grants: the access token, its expiry, and a refresh
// token (empty when it sends none; the one held then stays valid).
struct OAuthGrant {
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt;
};

class OAuthTokens : public AccessTokenSource {
public:
    // keyring may be null: the refresh token then lives in memory for this
    // run only.
    OAuthTokens(Keyring *keyring, const KeyringEntry &entry, const OAuthEndpoints &endpoints,
                const OAuthClient &client);

    // Reads the refresh token from the keyring unless it is already held;
    // true when one is at hand afterwards. The keyring's answer is in
    // lastKeyringResult().
    bool loadRefreshToken();
    // The same with the keyring's answer for keyringEntry() read elsewhere
    // (a background check reads it in a thread of its own).
    bool takeKeyringRead(KeyringResult read);
    const KeyringEntry &keyringEntry() const { return m_entry; }
    bool hasRefreshToken() const { return !m_refreshToken.isEmpty(); }
    // Keeps what a browser sign-in granted: the refresh token in the
    // keyring (in memory when there is none), the access token in memory.
    // The keyring's answer says whether it was kept there.
    KeyringResult keep(const OAuthGrant &grant);
    // Forgets every token, the keyring's entry as well.
    void forget();

    AccessToken accessToken(bool fresh) override;

    // A copy for a sign-in that runs in another thread: the same tokens,
    // kept in memory only, so that it never touches the keyring there.
    OAuthTokens detached() const;
    // Takes back what a detached copy ended with: a renewed access token,
    // and a refresh token the provider replaced, which goes to the keyring
    // here, or the loss of one the provider refused.
    void adopt(const OAuthTokens &used);

    const KeyringResult &lastKeyringResult() const { return m_keyringResult; }
    // The wait for the token endpoint; 30 seconds unless set.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // A token that expires within this many seconds is renewed first.
    static constexpr int kRenewAheadSeconds = 60;

private:
    AccessToken refresh();

    Keyring *m_keyring;
    KeyringEntry m_entry;
    OAuthEndpoints m_endpoints;
    OAuthClient m_client;
    QString m_refreshToken;
    QString m_accessToken;
    QDateTime m_expiresAt;
    KeyringResult m_keyringResult{KeyringResult::Status::Ok, {}, {}};
    int m_timeoutMs = 30000;
};

// What a token endpoint answered, read from its reply: a grant, or the
// provider's error code ("invalid_grant") and description.
struct TokenEndpointReply {
    bool granted = false;
    OAuthGrant grant;
    QString error;
    QString errorDescription;

    // now: when the reply came, for expires_in.
    static TokenEndpointReply read(const QByteArray &body, const QDateTime &now);
};
