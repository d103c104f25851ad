#include "CommandPipeline.h"

CommandPipeline::CommandPipeline(Pop3Session &session)
    : m_session(session), m_window(session.pipelineWindow())
{
}

void CommandPipeline::add(const QByteArray &command, ReplyMode mode)
{
    m_commands.append({command, mode});
}

bool CommandPipeline::next(Pop3Reply *reply)
{
    if (m_read >= m_commands.size())
        return false;
    // Everything sent here goes out together when the wait begins.
    while (m_sent < m_commands.size() && m_sent - m_read < m_window)
        if (!m_session.send(m_commands[m_sent++].line))
            return false;
    const Command &command = m_commands[m_read++];
    return m_session.receive(command.line, command.mode, reply);
}

bool CommandPipeline::drain()
{
    Pop3Reply ignored;
    while (m_read < m_sent) {
        const Command &command = m_commands[m_read++];
        if (!m_session.receive(command.line, command.mode, &ignored))
            return false;
    }
    m_commands.resize(m_sent);
    return true;
}
