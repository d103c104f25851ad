#pragma once
// The client side of one SASL mechanism, done by GNU SASL: it turns each
// server challenge into the client's response, both in base64 as POP3's
// AUTH command carries them. The mechanism's secret is handed to the
// library and never kept here.

#include <QByteArray>
#include <QString>

struct Gsasl;
struct Gsasl_session;

class SaslClient {
public:
    // Whether GNU SASL does this mechanism's client side here.
    static bool supports(const QByteArray &mechanism);

    SaslClient();
    ~SaslClient();
    SaslClient(const SaslClient &) = delete;
    SaslClient &operator=(const SaslClient &) = delete;

    // Starts the mechanism for the user id with the password (UTF-8).
    bool start(const QByteArray &mechanism, const QString &userId, const QString &password);

    enum class Step {
        More,     // send the response and expect another challenge
        Done,     // send the response; the mechanism is complete
        Failed,   // the challenge was wrong; cancel the exchange
        Unproven, // the server's proof did not verify (SCRAM)
    };
    // challenge: base64 from the server, empty for the first step.
    Step step(const QByteArray &challenge, QByteArray *response);
    // The library's description of the last failure.
    QString error() const { return m_error; }

private:
    Gsasl *m_context = nullptr;
    Gsasl_session *m_session = nullptr;
    QString m_error;
};
