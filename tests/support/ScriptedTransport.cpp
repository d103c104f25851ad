/*
 * Plays the server's side of a session in memory: open and send add the responder's answers to one
 * incoming buffer, and readReply moves that buffer into the reply reader a piece at a time. It
 * stops when the reader yields a whole reply or a too-long one, or when the bytes run out, which
 * counts as a closed connection. The unanswered counter rises on each send and falls on each
 * complete reply.
 */
#include "ScriptedTransport.h"

ScriptedTransport::ScriptedTransport(Responder responder) : m_responder(std::move(responder))
{
}

void ScriptedTransport::open(const QString &, quint16, bool)
{
    m_opened = true;
    m_closed = false;
    // The responder is called with an empty line at open, so its answer is the greeting, the first
    // reply read.
    if (m_responder)
        m_incoming += m_responder(QByteArray());
}

void ScriptedTransport::send(const Pop3Command &command)
{
    if (m_closed)
        return;
    m_sent.append(command.line);
    // With three commands sent before any reply is read, m_unanswered reaches 3 and mostUnanswered
    // reports 3.
    m_mostUnanswered = std::max(m_mostUnanswered, ++m_unanswered);
    if (m_responder)
        m_incoming += m_responder(command.line);
}

WaitResult ScriptedTransport::readReply(const Pop3Command &command, const WaitTimes &)
{
    WaitResult result;
    for (;;) {
        if (m_cancelled) {
            result.end = WaitEnd::Cancelled;
            return result;
        }
        switch (m_reader.take(command.mode, command.limits, &result.reply)) {
        case ReplyState::Complete:
            // Clamped at zero because the greeting is a complete reply with no send before it.
            m_unanswered = std::max<qsizetype>(0, m_unanswered - 1);
            m_replies.append(result.reply);
            result.end = WaitEnd::Reply;
            return result;
        case ReplyState::TooLong:
            result.end = WaitEnd::TooLong;
            return result;
        case ReplyState::Incomplete:
            break;
        }
        if (m_closed || m_read >= m_incoming.size()) {
            result.end = WaitEnd::Closed;
            return result;
        }
        // With a piece size of 4 and 10 bytes waiting, the reader gets 4, then 4, then the last 2
        // (the slice is clipped); m_read then reaches 12, past the end, so the buffer is cleared
        // below.
        const qsizetype piece = m_pieceSize > 0 ? m_pieceSize : m_incoming.size() - m_read;
        m_reader.append(
            QByteArrayView(m_incoming).sliced(m_read, std::min(piece, m_incoming.size() - m_read)));
        m_read += piece;
        // What was handed over is gone from here, so that a long session
        // holds only what has not been read yet.
        if (m_read >= m_incoming.size()) {
            m_incoming.clear();
            m_read = 0;
        }
    }
}

WaitResult ScriptedTransport::startTls(const WaitTimes &)
{
    WaitResult result;
    // Bytes still waiting when TLS would begin, in the reader or not yet handed to it, are
    // reported as stray data.
    result.end = m_reader.hasBufferedBytes() || m_read < m_incoming.size() ? WaitEnd::StrayData
                                                                           : WaitEnd::Reply;
    return result;
}
