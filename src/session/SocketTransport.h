#pragma once
// The session's connection over a TCP socket, plain or TLS. Its waits run
// a local event loop that ends on a complete reply (or a finished TLS
// handshake), the connection's end, a socket error, the inactivity
// time-out, the wait's deadline or a cancel; the program uses no CPU while
// it waits. The server's certificate is checked against the system's CAs
// and the host name; one that fails is accepted only when the user trusted
// its fingerprint.
//
// Re-entrancy: a wait (OwnedWait, the program's one) is the only place a
// running session yields, and the window's events (repaints, Stop, the
// close box) are handled inside it. Code run from those events may end the
// wait (cancel(), or the session's stop() and cancel(), which call it) and
// touch nothing else of the transport or the session; it may not open a
// box or a modal window (the wait is marked; the message box asserts), nor
// start another session (the session lock refuses). The window may be gone
// once a wait returns: the session checks its guard before it touches
// anything.

#include "Pop3Transport.h"

#include <QAbstractSocket>
#include <QList>
#include <QSslError>

#include <functional>
#include <optional>

class OwnedWait;
class QSslSocket;

class SocketTransport : public Pop3Transport {
public:
    SocketTransport();
    ~SocketTransport() override;

    void open(const QString &host, quint16 port, bool tls) override;
    bool wasConnected() const override { return m_wasConnected; }
    void send(const Pop3Command &command) override;
    WaitResult readReply(const Pop3Command &command, const WaitTimes &times) override;
    WaitResult startTls(const WaitTimes &times) override;
    void setTrustedFingerprint(const QString &fingerprint) override;
    QString certificateProblem() const override { return m_certificateProblem; }
    QString certificateFingerprint() const override { return m_certificateFingerprint; }
    void close() override;
    void cancel() override;

private:
    // Runs the wait until done() gives an end (checked after every
    // arrival), the connection ends, one of the times runs out, or a cancel.
    WaitResult wait(const WaitTimes &times,
                    const std::function<std::optional<WaitEnd>(WaitResult &)> &done,
                    bool tlsHandshake);
    // Feeds the reader from the socket until the reply is complete (or too
    // long), or the socket has nothing more for now.
    std::optional<WaitEnd> pump(ReplyMode mode, const ReplyLimits &limits, Pop3Reply *reply);
    void onSslErrors(const QList<QSslError> &errors);

    QSslSocket *m_socket = nullptr;
    ReplyReader m_reader;
    bool m_cancelled = false;
    bool m_wasConnected = false;
    OwnedWait *m_wait = nullptr; // the running wait, if any
    QString m_trustedFingerprint;
    QString m_certificateProblem;
    QString m_certificateFingerprint;
};
