#pragma once
// What a POP3 server offers for signing in, read from its greeting (an
// APOP timestamp, RFC 1939) and its CAPA reply (the SASL mechanisms and
// USER, RFC 2449), and the choice of the mechanism to sign in with.

#include "SignInMethod.h"

#include <QByteArray>
#include <QList>

#include <optional>

struct SignInOffer {
    // False for a server that did not answer CAPA (or was not asked): it
    // offers what RFC 1939 has, USER/PASS and APOP with a timestamp.
    bool capaAnswered = false;
    QList<QByteArray> saslMechanisms; // as listed, upper case
    bool userListed = false;          // CAPA listed USER
    QByteArray apopTimestamp;         // "<...@...>" from the greeting, or empty

    // greeting: the greeting's status line; capaLines: the data lines of a
    // +OK reply to CAPA, or nothing when CAPA was refused or not asked.
    static SignInOffer read(const QByteArray &greeting,
                            const std::optional<QList<QByteArray>> &capaLines);

    bool offersUserPass() const { return !capaAnswered || userListed; }
    // Whether the server offers this mechanism and Trawlet can do it.
    bool offers(SignInMethod method) const;
    // What the server offers, for a message: "SCRAM-SHA-1, PLAIN, USER/PASS".
    QString describe() const;
};

// The mechanism to sign in with: for Automatic the strongest one offered,
// in the order SCRAM-SHA-256, SCRAM-SHA-1, CRAM-MD5, APOP, PLAIN, USER/PASS
// (so the password itself goes over the connection only when the server
// offers no challenge-response mechanism); otherwise the profile's choice
// when the server offers it. Nothing when the server offers nothing the
// profile allows.
std::optional<SignInMethod> chooseSignInMethod(SignInMethod choice, const SignInOffer &offer);

// The token mechanism for OAuth2: OAUTHBEARER, the standard one, when
// offered, else XOAUTH2; empty when the server offers neither.
QByteArray oauthMechanism(const SignInOffer &offer);

// The mechanism's name in messages and on the wire: "SCRAM-SHA-256", ...,
// "APOP", "PLAIN", "OAuth2", and "USER/PASS" for Password.
QByteArray mechanismName(SignInMethod method);
