#include "ReplyReader.h"

bool Pop3Reply::ok() const
{
    return statusLine.size() >= 3 && statusLine.left(3).toUpper() == "+OK";
}

QString Pop3Reply::statusText() const
{
    return QString::fromUtf8(statusLine);
}

QByteArray Pop3Reply::body() const
{
    QByteArray out;
    qsizetype total = 0;
    for (const QByteArray &line : lines)
        total += line.size() + 2;
    out.reserve(total);
    for (const QByteArray &line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

void ReplyReader::clear()
{
    m_buffer.clear();
    m_scanned = 0;
    m_inMulti = false;
    m_multiPos = 0;
    m_partial = Pop3Reply();
}

bool ReplyReader::nextLine(qsizetype from, qsizetype *lineEnd, qsizetype *next) const
{
    const qsizetype crlf = m_buffer.indexOf("\r\n", from);
    if (crlf < 0)
        return false;
    *lineEnd = crlf;
    *next = crlf + 2;
    return true;
}

bool ReplyReader::take(ReplyMode mode, Pop3Reply *reply)
{
    qsizetype end = 0, next = 0;
    if (!m_inMulti) {
        if (!nextLine(m_scanned, &end, &next))
            return false;
        m_partial = Pop3Reply();
        m_partial.statusLine = m_buffer.mid(m_scanned, end - m_scanned);
        m_scanned = next;
        if (mode == ReplyMode::SingleLine || !m_partial.ok()) {
            *reply = std::move(m_partial);
            m_partial = Pop3Reply();
        } else {
            m_inMulti = true;
            m_multiPos = m_scanned;
        }
    }
    if (m_inMulti) {
        for (;;) {
            if (!nextLine(m_multiPos, &end, &next))
                return false;
            const qsizetype length = end - m_multiPos;
            const char *line = m_buffer.constData() + m_multiPos;
            if (length == 1 && line[0] == '.') {
                m_scanned = next;
                m_inMulti = false;
                *reply = std::move(m_partial);
                m_partial = Pop3Reply();
                break;
            }
            // Dot-unstuffing: a line starting with "." had one added.
            if (length > 0 && line[0] == '.')
                m_partial.lines.append(QByteArray(line + 1, length - 1));
            else
                m_partial.lines.append(QByteArray(line, length));
            m_multiPos = next;
        }
    }
    // Drop consumed bytes now and then, so the buffer does not grow
    // through a long pipelined session.
    if (m_scanned > 65536 || m_scanned == m_buffer.size()) {
        m_buffer.remove(0, m_scanned);
        m_scanned = 0;
    }
    return true;
}
