#pragma once
// Commands of a session sent in order, with their replies read back in
// the same order. The commands come from a source as they are needed:
// where the server offers PIPELINING (RFC 2449) they are sent ahead while
// fewer than kWindowBytes of commands wait for replies, else strictly one
// after the other. Memory follows the window, never the number of
// commands a job could make; the replies are read while the window
// refills, so neither side waits on the other.

#include "Pop3Session.h"

#include <QByteArray>

#include <deque>
#include <functional>
#include <optional>

class CommandPipeline {
public:
    using Command = Pop3Command;
    // The next command to send; nothing when the job has no more.
    using Source = std::function<std::optional<Command>()>;
    static constexpr qsizetype kWindowBytes = 64 * 1024;

    CommandPipeline(Pop3Session &session, Source source);

    // The reply to the oldest command whose reply has not been read yet;
    // false when there is no such command, or no reply came (the
    // session's failure() says why).
    bool next(Pop3Reply *reply);
    // Takes no more commands from the source, and reads and drops the
    // replies to those already sent, so that the next exchange gets its
    // own reply.
    bool drain();
    bool pipelined() const { return m_pipelined; }

private:
    bool fill();

    Pop3Session &m_session;
    Source m_source;
    bool m_pipelined;
    bool m_sourceDone = false;
    std::optional<Command> m_ahead; // taken from the source, not yet sent
    std::deque<Command> m_sent;     // sent, reply not yet read
    qsizetype m_bytesInFlight = 0;
};
