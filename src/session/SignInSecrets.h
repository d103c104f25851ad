#pragma once
// The forms in which the password can come back in what a server says
// while the sign-in runs: the password itself, its base64 at each of the
// three alignments (as inside the base64 of a PLAIN response), and every
// secret the sign-in sent as it went over the wire (a PLAIN response, an
// APOP digest, a SASL response). A server that echoes one of them in an
// error gets it masked, in the protocol log and in every message.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

class SignInSecrets {
public:
    static const QByteArray kMask;

    SignInSecrets() = default;
    // Masks the password and its base64 forms.
    explicit SignInSecrets(QByteArrayView password) { addPassword(password); }
    void addPassword(QByteArrayView password);
    // Masks a secret exactly as it was sent.
    void addSent(QByteArrayView secret);

    // The text with every form of a secret replaced by kMask; a base64
    // form with the whole base64 word it stands in.
    QByteArray mask(QByteArrayView text) const;

private:
    QList<QByteArray> m_exact;
    QList<QByteArray> m_base64; // runs of base64 that encode password bytes only
};
