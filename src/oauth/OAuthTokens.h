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
#include "TokenEndpoint.h"

#include <QDateTime>

// What a refresh token is bound to: the token endpoint that issued it and
// the client it was issued to. It is kept with them and sent nowhere
// else: a profile that names another token URL or client signs in in the
// browser again.
struct OAuthIssuer {
    QString tokenUrl;
    QString clientId;
    bool operator==(const OAuthIssuer &) const = default;
};

// A refresh token as the keyring keeps it: with its issuer, in one entry.
struct KeptRefreshToken {
    QString refreshToken;
    OAuthIssuer issuer;

    QString text() const;
    // An entry kept without its issuer, or unreadable, gives an empty
    // issuer.
    static KeptRefreshToken read(const QString &text);
};

class OAuthTokens : public AccessTokenSource {
public:
    // keyring may be null: the refresh token then lives in memory for this
    // run only.
    OAuthTokens(Keyring *keyring, const KeyringEntry &entry, const OAuthEndpoints &endpoints,
                const OAuthClient &client);

    // Reads the refresh token from the keyring unless it is already held;
    // true when one is at hand afterwards. One kept for another issuer (or
    // kept without its issuer) is not taken: it reads as not found. The
    // keyring's answer is in lastKeyringResult().
    bool loadRefreshToken();
    // The same with the keyring's answer for keyringEntry() read elsewhere
    // (a background check reads it in a thread of its own).
    bool takeKeyringRead(KeyringResult read);
    const KeyringEntry &keyringEntry() const { return m_entry; }
    bool hasRefreshToken() const { return !m_refreshToken.isEmpty(); }
    // Keeps what a browser sign-in granted: the refresh token in the
    // keyring with its issuer (in memory when there is none), the access
    // token in memory. The keyring's answer says whether it was kept there.
    KeyringResult keep(const OAuthGrant &grant);
    // Forgets every token, the keyring's entry as well.
    void forget();
    // Forgets the tokens held in memory; the keyring is not asked.
    void drop();

    // The token endpoint and client this account's tokens come from.
    OAuthIssuer issuer() const;

    AccessToken accessToken(bool fresh) override;

    // A copy for a sign-in that runs in another thread: the same tokens,
    // kept in memory only, so that it never touches the keyring there. It
    // remembers the state of the tokens it was taken from.
    OAuthTokens detached() const;
    // Takes back what a detached copy ended with: a renewed access token,
    // and a refresh token the provider replaced, which goes to the keyring
    // here, or the loss of one the provider refused. Only while the tokens
    // here are still those the copy was taken from: once they changed (a
    // renewal, a browser sign-in, a forget), what the copy holds is older
    // and is left.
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
    // Counts the changes of the tokens; a detached copy keeps the count it
    // was taken at in m_origin.
    quint64 m_generation = 0;
    quint64 m_origin = 0;
    KeyringResult m_keyringResult{KeyringResult::Status::Ok, {}, {}};
    int m_timeoutMs = 30000;
};
