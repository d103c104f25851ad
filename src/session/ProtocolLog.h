#pragma once
// The protocol log, for bug reports: every line sent to and received from a
// mail server, with a timestamp, the connection's host and port, and "C:"
// or "S:". Passwords and sign-in data never reach it: each command says
// which part of its line is secret (Pop3Command, as the sign-in made it),
// and the log shows the mask there; the server's challenges in an AUTH
// exchange are masked, and so is every form of a secret a server repeats
// before the sign-in succeeded. A line with nothing marked secret is
// logged as it stands. Switched on with ProtocolLog= in trawlet.ini or
// --protocol-log FILE. One log may serve sessions in several threads.

#include "Pop3Transport.h"
#include "SignInSecrets.h"

#include <QFile>
#include <QMutex>

#include <memory>
#include <optional>

class ProtocolLog {
public:
    // Opens the log for appending, creating it with mode 0600; null with
    // a reason when it cannot be written.
    static std::unique_ptr<ProtocolLog> open(const QString &path, QString *problem);

    const QString &path() const { return m_path; }
    // One line of the log: "<time> <endpoint> <mark> <text>", written
    // whole and in time order: lines from several threads never mix.
    // After a write that failed (a full disk), the log writes nothing more.
    void write(const QString &endpoint, const char *mark, QByteArrayView text);
    // Why the log stopped, given once: the first call after a failed
    // write, for the program to tell the user when no wait is running.
    std::optional<QString> takeFailure();

private:
    ProtocolLog(const QString &path) : m_path(path) {}
    const QString m_path;
    QMutex m_mutex; // guards everything below
    QFile m_file;
    bool m_stopped = false;
    bool m_failureTaken = false;
    QString m_failure;
};

// What the log shows of a command the client sends: its line, with the
// secret part, if any, replaced by SignInSecrets::kMask.
QByteArray loggedClientLine(const Pop3Command &command);

// A connection that writes what passes through it to the protocol log and
// otherwise hands everything to the connection it wraps. password is the
// one the session signs in with, masked in the server's lines. Each
// session has its own; the log may be shared.
class LoggedTransport : public Pop3Transport {
public:
    LoggedTransport(Pop3Transport &inner, ProtocolLog &log, const QString &password = QString())
        : m_inner(inner), m_log(log), m_password(password)
    {
    }

    void open(const QString &host, quint16 port, bool tls) override;
    bool wasConnected() const override { return m_inner.wasConnected(); }
    WaitResult startTls(const WaitTimes &times) override;
    void setTrustedFingerprint(const QString &fingerprint) override
    {
        m_inner.setTrustedFingerprint(fingerprint);
    }
    QString certificateProblem() const override { return m_inner.certificateProblem(); }
    QString certificateFingerprint() const override { return m_inner.certificateFingerprint(); }
    void send(const Pop3Command &command) override;
    WaitResult readReply(const Pop3Command &command, const WaitTimes &times) override;
    void close() override;
    void cancel() override { m_inner.cancel(); }

private:
    void note(const QString &text);
    void logWaitEnd(const WaitResult &result);
    // A server line as the log shows it.
    void writeServerLine(QByteArrayView line);

    Pop3Transport &m_inner;
    ProtocolLog &m_log;
    QString m_password;
    QString m_endpoint;
    // Until the server accepts a sign-in, its lines are masked.
    SignInSecrets m_secrets;
    bool m_signedIn = false;
};
