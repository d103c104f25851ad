#pragma once
// The connection a session talks over. It sends commands and reads the
// replies to them as the command values say (Pop3Command: the reply's kind
// and limits, and what of the line is secret, for the protocol log).
// Sending returns at once; the one wait, readReply, gives the next
// complete reply or says why there is none. Tests put a scripted transport
// in its place.

#include "Pop3Command.h"
#include "ReplyReader.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QString>

enum class WaitEnd {
    Reply,     // a complete reply arrived (or, for startTls, the handshake ended well)
    Timeout,   // the server stayed silent for the whole silence time-out
    Deadline,  // bytes kept coming, but the reply was not complete in time
    Closed,    // the server closed the connection
    Cancelled, // the program asked the wait to end (the main window closes)
    Error,     // the connection failed (refused, unreachable, host unknown, ...)
    TooLong,   // the reply had more lines than its limit
    StrayData, // startTls: bytes had come that no command asked for
};

struct WaitResult {
    WaitEnd end = WaitEnd::Error;
    Pop3Reply reply; // when end is Reply
    QString detail;  // the connection's own description of an error
    QAbstractSocket::SocketError socketError = QAbstractSocket::UnknownSocketError;
};

// How long one wait may take: it ends when no byte has come for silenceMs,
// and in any case after deadlineMs, so a server that trickles a byte now
// and then cannot hold the session for ever.
struct WaitTimes {
    int silenceMs = 60000;
    int deadlineMs = 600000;
};

class Pop3Transport {
public:
    virtual ~Pop3Transport() = default;
    // Starts connecting, with TLS from the start when tls is set; the
    // greeting is read with readReply(Pop3Command::greeting(), ...).
    virtual void open(const QString &host, quint16 port, bool tls) = 0;
    // True once the connection has been made (TLS included), also when it
    // has ended since: says whether a missing greeting was the server's.
    virtual bool wasConnected() const = 0;
    // Turns the open connection into a TLS one (after STLS) and waits for
    // the handshake: end is Reply when it succeeded, StrayData when bytes
    // had come after the STLS reply (they could only have been injected).
    virtual WaitResult startTls(const WaitTimes &times) = 0;
    // A certificate that does not verify is accepted only when its SHA-256
    // fingerprint is this one (the user chose to trust it).
    virtual void setTrustedFingerprint(const QString &fingerprint) = 0;
    // After a failed TLS handshake: why the certificate was refused, and
    // its fingerprint; both empty when the failure was not the certificate.
    virtual QString certificateProblem() const = 0;
    virtual QString certificateFingerprint() const = 0;
    // Sends the command's line, CR LF added.
    virtual void send(const Pop3Command &command) = 0;
    // Waits until the reply to command is complete (in its mode, within
    // its limits), the connection ends, or one of the times runs out.
    // Replies come in the order the commands were sent; command is the one
    // whose reply is next.
    virtual WaitResult readReply(const Pop3Command &command, const WaitTimes &times) = 0;
    virtual void close() = 0;
    // Ends a running wait with Cancelled, and every later one at once.
    virtual void cancel() = 0;
};
