#pragma once
// Assembles POP3 replies (RFC 1939) from the bytes a connection delivers,
// in any pieces. A single-line reply is one status line ending in CR LF; a
// multi-line reply is a "+OK" status line and the data lines up to the
// line holding only "."; a "-ERR" status line is the whole reply in
// either mode. Bytes after a complete reply stay buffered for the next.
//
// A reply costs bounded memory whatever the server sends: the status line
// keeps its first kMaxStatusLine bytes, the data its first keepBytes (the
// rest is read and dropped), and a reply of more than maxLines data lines
// is refused. Every byte is looked at a fixed number of times.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

enum class ReplyMode { SingleLine = 1, MultiLine = 9 };

struct Pop3Reply {
    static constexpr qsizetype kMaxStatusLine = 4096;

    QByteArray statusLine; // without CR LF
    // The data lines of a multi-line reply, dot-unstuffed, each ended with
    // CR LF (the header text of a TOP reply).
    QByteArray data;
    qsizetype lineCount = 0; // data lines received, also those dropped
    bool truncated = false;  // data beyond the byte limit was dropped

    // "+OK" at the start, in any letter case.
    bool ok() const;
    // The status line as text, for messages to the user.
    QString statusText() const;
    // The data lines without their CR LF.
    QList<QByteArray> lines() const;
    void forEachLine(const std::function<void(QByteArrayView line)> &visit) const;
    const QByteArray &body() const { return data; }
};

struct ReplyLimits {
    qsizetype keepBytes = qsizetype(64) * 1024 * 1024; // data kept; the rest is dropped
    qsizetype maxLines = 10'000'000;                   // more data lines: TooLong
};

enum class ReplyState { Incomplete, Complete, TooLong };

class ReplyReader {
public:
    void append(QByteArrayView bytes) { m_buffer.append(bytes.data(), bytes.size()); }
    // Takes the next reply for the given mode when the buffered bytes
    // complete it. The limits are those of the reply being read; after
    // TooLong the reader is empty.
    ReplyState take(ReplyMode mode, const ReplyLimits &limits, Pop3Reply *reply);
    bool take(ReplyMode mode, Pop3Reply *reply)
    {
        return take(mode, ReplyLimits(), reply) == ReplyState::Complete;
    }
    // Bytes received that no complete reply has taken yet.
    bool hasBufferedBytes() const;
    void clear();

private:
    // Adds bytes of the line being read, as far as its cap allows.
    void addToLine(const char *bytes, qsizetype length, qsizetype cap);
    // A complete line of the reply (content without CR LF, of which the
    // first kept bytes are given); Incomplete while the reply goes on.
    ReplyState finishLine(const char *kept, qsizetype keptLength, qsizetype length, ReplyMode mode,
                          const ReplyLimits &limits, Pop3Reply *reply);
    void compact();

    QByteArray m_buffer;
    qsizetype m_pos = 0;   // bytes of m_buffer already read
    bool m_inData = false; // the status line of a multi-line reply is read
    Pop3Reply m_partial;
    // The line whose end has not arrived yet: its first bytes, its whole
    // length so far, and whether its last byte was CR.
    QByteArray m_line;
    qsizetype m_lineLength = 0;
    bool m_lineEndsInCr = false;
};
