#pragma once
// The protocol log, for bug reports: every line sent to and received from a
// mail server, with a timestamp, the connection's host and port, and "C:"
// or "S:". Passwords and sign-in data never reach it: PASS, APOP and AUTH
// lines and the exchange that follows AUTH are masked. Switched on with
// ProtocolLog= in trawlet.ini or --protocol-log FILE.

#include "Pop3Transport.h"

#include <QFile>

#include <memory>

class ProtocolLog {
public:
    // Opens the log for appending, creating it with mode 0600; null with
    // a reason when it cannot be written.
    static std::unique_ptr<ProtocolLog> open(const QString &path, QString *problem);

    const QString &path() const { return m_path; }
    // One line of the log: "<time> <endpoint> <mark> <text>".
    void write(const QString &endpoint, const char *mark, QByteArrayView text);

private:
    ProtocolLog(const QString &path) : m_path(path) {}
    QString m_path;
    QFile m_file;
};

// What the log shows of a line the client sends: the line itself, or with
// its secret part replaced. inSignIn follows an AUTH exchange from one
// line to the next.
QByteArray maskedClientLine(QByteArrayView line, bool *inSignIn);

// A connection that writes what passes through it to the protocol log and
// otherwise hands everything to the connection it wraps.
class LoggedTransport : public Pop3Transport {
public:
    LoggedTransport(Pop3Transport &inner, ProtocolLog &log) : m_inner(inner), m_log(log) {}

    void open(const QString &host, quint16 port, bool tls) override;
    bool wasConnected() const override { return m_inner.wasConnected(); }
    WaitResult startTls(const WaitTimes &times) override;
    void setTrustedFingerprint(const QString &fingerprint) override
    {
        m_inner.setTrustedFingerprint(fingerprint);
    }
    QString certificateProblem() const override { return m_inner.certificateProblem(); }
    QString certificateFingerprint() const override { return m_inner.certificateFingerprint(); }
    void send(const QByteArray &line) override;
    WaitResult readReply(ReplyMode mode, const ReplyLimits &limits,
                         const WaitTimes &times) override;
    void close() override;
    void cancel() override { m_inner.cancel(); }

private:
    void note(const QString &text);
    void logWaitEnd(const WaitResult &result);

    Pop3Transport &m_inner;
    ProtocolLog &m_log;
    QString m_endpoint;
    bool m_inSignIn = false;
};
