/*
 * Rebuilds POP3 replies from a byte buffer that grows by append. take scans from m_pos for each LF
 * and builds a line either straight from the buffer or, when the line spans several appends, in
 * m_line, whose full length is counted apart from the bytes it keeps. Each line ended by CR LF
 * goes to finishLine, which fills m_partial with the status line and then the data. compact drops
 * the bytes already read, and Pop3Reply's helpers read the finished data back line by line.
 */
#include "ReplyReader.h"

#include <algorithm>
#include <cstring>

bool Pop3Reply::ok() const
{
    return statusLine.size() >= 3 && statusLine.left(3).toUpper() == "+OK";
}

QString Pop3Reply::statusText() const
{
    return QString::fromUtf8(statusLine);
}

// Splits only on CR LF, which finishLine puts after every kept line, so a bare LF inside a data
// line stays part of that line.
void Pop3Reply::forEachLine(const std::function<void(QByteArrayView line)> &visit) const
{
    const QByteArrayView all(data);
    for (qsizetype from = 0;;) {
        const qsizetype end = all.indexOf("\r\n", from);
        if (end < 0)
            break;
        visit(all.sliced(from, end - from));
        from = end + 2;
    }
}

QList<QByteArray> Pop3Reply::lines() const
{
    QList<QByteArray> out;
    forEachLine([&out](QByteArrayView line) { out.append(line.toByteArray()); });
    return out;
}

void ReplyReader::clear()
{
    m_buffer.clear();
    m_pos = 0;
    m_inData = false;
    m_partial = Pop3Reply();
    m_line.clear();
    m_lineLength = 0;
    m_lineEndsInCr = false;
}

bool ReplyReader::hasBufferedBytes() const
{
    // Also true in the middle of a reply or a line after every buffer byte has been read, because
    // those bytes now sit in m_partial or m_line.
    return m_pos < m_buffer.size() || m_inData || m_lineLength > 0;
}

void ReplyReader::compact()
{
    // Drops all of the buffer once it is used up; otherwise it drops only when more than 64 KiB
    // and over half the buffer have been read, so the unread tail is seldom moved.
    if (m_pos >= m_buffer.size()) {
        m_buffer.truncate(0);
        m_pos = 0;
    } else if (m_pos > 65536 && m_pos > m_buffer.size() / 2) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
}

void ReplyReader::addToLine(const char *bytes, qsizetype length, qsizetype cap)
{
    if (length <= 0)
        return;
    // m_line stops growing at cap while m_lineLength counts every byte, so finishLine still learns
    // the true length. m_lineEndsInCr follows the last byte even past the cap, because CR and LF
    // may arrive in different appends.
    const qsizetype room = cap - m_line.size();
    if (room > 0)
        m_line.append(bytes, std::min(room, length));
    m_lineLength += length;
    m_lineEndsInCr = bytes[length - 1] == '\r';
}

ReplyState ReplyReader::take(ReplyMode mode, const ReplyLimits &limits, Pop3Reply *reply)
{
    for (;;) {
        const char *bytes = m_buffer.constData();
        const qsizetype size = m_buffer.size();
        if (m_pos >= size) {
            compact();
            return ReplyState::Incomplete;
        }
        // How much of a line is kept: the status line's cap, or what is
        // left of the data's, with room for the CR and a leading dot.
        const qsizetype cap =
            !m_inData ? Pop3Reply::kMaxStatusLine + 1
            : m_partial.truncated
                ? 2
                : std::max<qsizetype>(2, limits.keepBytes - m_partial.data.size() + 1);
        const auto *newline =
            static_cast<const char *>(std::memchr(bytes + m_pos, '\n', size_t(size - m_pos)));
        const qsizetype stop = newline ? newline - bytes : size;
        ReplyState state = ReplyState::Incomplete;
        // The fast path needs no pending partial line and a CR directly before the LF. An LF at
        // m_pos itself, or a line already begun in m_line, takes the other branch.
        if (newline && m_lineLength == 0 && stop > m_pos && bytes[stop - 1] == '\r') {
            // The usual case: the whole line is in the buffer.
            const qsizetype length = stop - 1 - m_pos;
            const char *line = bytes + m_pos;
            m_pos = stop + 1;
            state = finishLine(line, std::min(length, cap), length, mode, limits, reply);
        } else {
            // Example: "+OK\r" arrives, finds no LF and is stored as m_line "+OK\r", length 4,
            // ends in CR. Then "\n" arrives: adding zero bytes changes nothing, the CR flag holds,
            // and the line is finished with length 3, "+OK".
            addToLine(bytes + m_pos, stop - m_pos, cap);
            if (!newline) {
                m_pos = size;
                compact();
                return ReplyState::Incomplete;
            }
            m_pos = stop + 1;
            if (!m_lineEndsInCr) {
                // A bare LF is part of the line; only CR LF ends it.
                addToLine("\n", 1, cap);
                continue;
            }
            const QByteArray line = std::move(m_line);
            // The length drops the CR. The kept bytes are cut to that length because m_line holds
            // the CR whenever it fit under the cap.
            const qsizetype length = m_lineLength - 1;
            m_line = QByteArray();
            m_lineLength = 0;
            m_lineEndsInCr = false;
            state = finishLine(line.constData(), std::min(line.size(), length), length, mode,
                               limits, reply);
        }
        if (state != ReplyState::Incomplete) {
            compact();
            return state;
        }
    }
}

ReplyState ReplyReader::finishLine(const char *kept, qsizetype keptLength, qsizetype length,
                                   ReplyMode mode, const ReplyLimits &limits, Pop3Reply *reply)
{
    if (!m_inData) {
        m_partial = Pop3Reply();
        // Only kMaxStatusLine bytes are kept, so the extra byte in the status-line cap never
        // reaches the reply.
        m_partial.statusLine = QByteArray(kept, std::min(keptLength, Pop3Reply::kMaxStatusLine));
        if (mode == ReplyMode::MultiLine && m_partial.ok()) {
            m_inData = true;
            return ReplyState::Incomplete;
        }
        *reply = std::move(m_partial);
        m_partial = Pop3Reply();
        return ReplyState::Complete;
    }
    // This tests the full length, so a long data line that starts with a dot and was cut short is
    // not mistaken for the terminator.
    if (length == 1 && kept[0] == '.') {
        m_inData = false;
        *reply = std::move(m_partial);
        m_partial = Pop3Reply();
        return ReplyState::Complete;
    }
    // Dot-unstuffing: a line starting with "." had one added.
    if (length > 0 && kept[0] == '.') {
        ++kept;
        --keptLength;
        --length;
    }
    // The count includes dropped lines. Going past maxLines clears the whole reader, including any
    // bytes buffered after this reply.
    if (++m_partial.lineCount > limits.maxLines) {
        clear();
        return ReplyState::TooLong;
    }
    if (!m_partial.truncated) {
        // Two bytes are reserved for CR LF. Example: keepBytes 10, data 4 bytes, room 4, line
        // "abcdef": "abcd\r\n" is appended and truncated is set, after which later lines are only
        // counted.
        const qsizetype room = limits.keepBytes - m_partial.data.size() - 2;
        if (keptLength == length && length <= room) {
            m_partial.data.append(kept, length);
            m_partial.data.append("\r\n", 2);
        } else {
            if (room > 0) {
                m_partial.data.append(kept, std::min(keptLength, room));
                m_partial.data.append("\r\n", 2);
            }
            m_partial.truncated = true;
        }
    }
    return ReplyState::Incomplete;
}
