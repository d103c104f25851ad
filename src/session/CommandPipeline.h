#pragma once
// Commands of a session in the order they are to be sent, with their
// replies read back in the same order. Up to the session's pipeline
// window of commands are sent ahead of the reply being read (RFC 2449
// PIPELINING); with a window of 1 it is the plain one-at-a-time exchange.

#include "Pop3Session.h"

#include <QList>

class CommandPipeline {
public:
    explicit CommandPipeline(Pop3Session &session);

    void add(const QByteArray &command, ReplyMode mode);
    // The reply to the oldest command whose reply has not been read yet;
    // false when none came (the session's failure() says why).
    bool next(Pop3Reply *reply);
    // Reads and drops the replies to the commands already sent, so that
    // the next exchange gets its own reply.
    bool drain();
    bool pipelined() const { return m_window > 1; }

private:
    struct Command {
        QByteArray line;
        ReplyMode mode;
    };
    Pop3Session &m_session;
    int m_window;
    QList<Command> m_commands;
    qsizetype m_sent = 0;
    qsizetype m_read = 0;
};
