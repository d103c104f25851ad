#pragma once
// Where a sign-in gets the OAuth 2.0 access token it sends: the token held
// in memory, or a fresh one from the provider when it is about to expire or
// the server refused it. A token that cannot be had says why, and whether
// only a new sign-in in the browser can mend it.

#include <QString>

struct AccessToken {
    enum class Status {
        Ok,
        BrowserSignIn, // no refresh token, or the provider refused it
        Failed,        // the provider could not be reached or answered wrongly
        Cancelled,     // the wait for the provider was stopped
    };
    Status status = Status::Failed;
    QString token;   // only with Ok
    QString problem; // our words, for a message box

    bool ok() const { return status == Status::Ok; }
};

class AccessTokenSource {
public:
    virtual ~AccessTokenSource() = default;
    // The token to sign in with. fresh: the one held was refused, so a new
    // one is asked for even when the one held has not expired.
    virtual AccessToken accessToken(bool fresh) = 0;
};
