#pragma once
// A session's connection without a socket: the server's bytes come from
// a responder that answers each command line as it is sent (and the
// greeting at open), or are given whole up front, and arrive at the
// reader in pieces of a chosen size. The lines sent are recorded. When
// the bytes run out before a reply is complete, the connection counts as
// closed. Used by the session tests and the fuzz targets.

#include "Pop3Transport.h"

#include <QByteArray>
#include <QList>

#include <functional>

class ScriptedTransport : public Pop3Transport {
public:
    // The server's answer to a line the client sent, without CR LF; the
    // empty line stands for the connection's opening (the greeting).
    using Responder = std::function<QByteArray(const QByteArray &line)>;

    explicit ScriptedTransport(Responder responder = {});
    // Every byte the server will ever send, instead of a responder.
    void setIncoming(const QByteArray &bytes) { m_incoming = bytes; }
    // Bytes are handed to the reader this many at a time (0: all at once).
    void setPieceSize(qsizetype size) { m_pieceSize = size; }

    const QList<QByteArray> &sent() const { return m_sent; }
    // The complete replies read, in order: the greeting, then the reply to
    // each line sent.
    const QList<Pop3Reply> &replies() const { return m_replies; }
    // The most commands that were sent and not yet answered at one time.
    qsizetype mostUnanswered() const { return m_mostUnanswered; }

    void open(const QString &host, quint16 port, bool tls) override;
    bool wasConnected() const override { return m_opened; }
    WaitResult startTls(const WaitTimes &times) override;
    void setTrustedFingerprint(const QString &) override {}
    QString certificateProblem() const override { return {}; }
    QString certificateFingerprint() const override { return {}; }
    void send(const Pop3Command &command) override;
    WaitResult readReply(const Pop3Command &command, const WaitTimes &times) override;
    void close() override { m_closed = true; }
    void cancel() override { m_cancelled = true; }

private:
    Responder m_responder;
    QByteArray m_incoming;
    qsizetype m_read = 0; // bytes of m_incoming handed to the reader
    qsizetype m_pieceSize = 0;
    ReplyReader m_reader;
    QList<QByteArray> m_sent;
    QList<Pop3Reply> m_replies;
    qsizetype m_unanswered = 0;
    qsizetype m_mostUnanswered = 0;
    bool m_opened = false;
    bool m_closed = false;
    bool m_cancelled = false;
};
