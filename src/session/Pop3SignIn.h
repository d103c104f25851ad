#pragma once
// Signs in to a POP3 server with one mechanism: USER and PASS or APOP
// (RFC 1939), or a SASL mechanism through AUTH (RFC 5034) with GNU SASL
// doing the mechanism's part. Every line goes through the channel as a
// Pop3Command, which sends it and waits for the reply; a line that
// carries a secret is never named in a message by its text, and says
// which part of it is secret, for the protocol log. The token mechanisms
// (OAUTHBEARER, XOAUTH2) are built here, GNU SASL having neither: their
// token comes from an AccessTokenSource, and a refused token is refreshed
// once.

#include "AccessTokenSource.h"
#include "Pop3Command.h"
#include "ReplyReader.h"
#include "SignInOffer.h"
#include "SignInSecrets.h"

#include <QByteArray>
#include <QString>

class SignInChannel {
public:
    virtual ~SignInChannel() = default;
    // Sends the command as it is (CR LF added) and waits for its one-line
    // reply. Its shownAs names it in any message to the user; its secret
    // part goes to the transport marked. False when no reply came; the
    // channel knows why.
    virtual bool exchange(const Pop3Command &command, Pop3Reply *reply) = 0;
};

struct SignInCredentials {
    QString userId;
    QString password;
    // For OAuth2: where the access token comes from, and the server's name
    // and port, which OAUTHBEARER names.
    AccessTokenSource *tokens = nullptr;
    QString host{};
    quint16 port = 0;
};

struct SignInResult {
    enum class Outcome {
        SignedIn,
        Refused,    // the server did not accept the user id and password
        NotOffered, // nothing the profile allows is offered; nothing was sent
        NoReply,    // the channel gave no reply (it says why), or the wait for
                    // an access token was stopped
        Failed,     // the exchange went wrong; described in description
        // OAuth2: the token was refused even after a refresh, or no token
        // can be had without the user signing in again in the browser.
        BrowserSignIn,
    };
    Outcome outcome = Outcome::Failed;
    QByteArray mechanism; // the mechanism used, "USER/PASS" for Password
    QString description;  // our words for the user, empty when signed in
    QString serverText;   // the server's last reply line, secrets masked

    bool signedIn() const { return outcome == Outcome::SignedIn; }
};

class Pop3SignIn {
public:
    explicit Pop3SignIn(SignInChannel &channel) : m_channel(channel) {}

    // Chooses the mechanism for the profile's choice and signs in with it.
    SignInResult signIn(SignInMethod choice, const SignInOffer &offer,
                        const SignInCredentials &credentials);

    // More challenges than any of the mechanisms needs end the exchange.
    static constexpr int kMaxChallenges = 8;

private:
    SignInResult userPass(const SignInCredentials &credentials);
    SignInResult apop(const SignInOffer &offer, const SignInCredentials &credentials);
    SignInResult sasl(const QByteArray &mechanism, const SignInCredentials &credentials);
    // OAuth2: a token, the exchange, and once more with a fresh token when
    // the server refused it.
    SignInResult oauth(const QByteArray &mechanism, const SignInCredentials &credentials);
    // One AUTH exchange carrying response (base64); a refusal's error
    // challenge is answered and its status kept in the result.
    SignInResult tokenExchange(const QByteArray &mechanism, const QByteArray &response);
    // Sends "*" to end an AUTH exchange the client cannot go on with.
    SignInResult cancelAuth(SignInResult result);
    // The command's secret part is masked wherever the server repeats it.
    bool exchange(const Pop3Command &command, Pop3Reply *reply, SignInResult *result);
    // A reply's status line for a message, every form of a secret masked.
    QString serverText(const Pop3Reply &reply) const;

    // The status of the last refused token's error challenge, for messages.
    QString statusText() const;

    SignInChannel &m_channel;
    SignInSecrets m_secrets;
    QString m_tokenStatus;
};
