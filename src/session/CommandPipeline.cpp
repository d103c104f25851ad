/*
 * Moves commands from a source to the session and replies back in order: fill sends while the
 * window has room, next reads the oldest reply and frees its bytes, and drain discards what
 * remains.
 */
#include "CommandPipeline.h"

CommandPipeline::CommandPipeline(Pop3Session &session, Source source)
    : m_session(session), m_source(std::move(source)), m_pipelined(session.pipelining())
{
}

bool CommandPipeline::fill()
{
    // Refilled only once half the window is answered, so that commands go
    // out in batches rather than one small packet per reply.
    if (m_pipelined && m_bytesInFlight > kWindowBytes / 2)
        return true;
    for (;;) {
        if (!m_ahead && !m_sourceDone) {
            m_ahead = m_source();
            m_sourceDone = !m_ahead;
        }
        if (!m_ahead)
            return true;
        // Each command counts two bytes beyond its line; next and drain subtract the same amount,
        // so m_bytesInFlight returns to zero.
        const qsizetype bytes = m_ahead->line.size() + 2;
        // An empty queue always admits one command, so a command larger than the window, or any
        // command without pipelining, still goes out.
        const bool room =
            m_sent.empty() || (m_pipelined && m_bytesInFlight + bytes <= kWindowBytes);
        if (!room)
            return true;
        if (!m_session.send(*m_ahead))
            return false;
        m_bytesInFlight += bytes;
        m_sent.push_back(std::move(*m_ahead));
        m_ahead.reset();
    }
}

bool CommandPipeline::next(Pop3Reply *reply)
{
    if (!fill() || m_sent.empty())
        return false;
    const Command command = std::move(m_sent.front());
    m_sent.pop_front();
    m_bytesInFlight -= command.line.size() + 2;
    return m_session.receive(command, reply);
}

bool CommandPipeline::drain()
{
    m_sourceDone = true;
    m_ahead.reset();
    Pop3Reply ignored;
    while (!m_sent.empty()) {
        const Command command = std::move(m_sent.front());
        m_sent.pop_front();
        m_bytesInFlight -= command.line.size() + 2;
        if (!m_session.receive(command, &ignored))
            return false;
    }
    return true;
}
