#pragma once
// Assembles POP3 replies (RFC 1939) from the bytes a connection delivers,
// in any pieces. A single-line reply is one status line ending in CR LF; a
// multi-line reply is a "+OK" status line and the data lines up to the
// line holding only "."; a "-ERR" status line is the whole reply in
// either mode. Bytes after a complete reply stay buffered for the next.

#include <QByteArray>
#include <QList>
#include <QString>

enum class ReplyMode { SingleLine = 1, MultiLine = 9 };

struct Pop3Reply {
    QByteArray statusLine;   // without CR LF
    QList<QByteArray> lines; // data lines of a multi-line reply, dot-unstuffed, without CR LF

    // "+OK" at the start, in any letter case.
    bool ok() const;
    // The status line as text, for messages to the user.
    QString statusText() const;
    // The data lines joined with CR LF (the header text of a TOP reply).
    QByteArray body() const;
};

class ReplyReader {
public:
    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    // Takes the next complete reply for the given mode; false while the
    // buffered bytes do not yet hold one.
    bool take(ReplyMode mode, Pop3Reply *reply);
    bool hasBufferedBytes() const { return m_scanned < m_buffer.size(); }
    void clear();

private:
    bool nextLine(qsizetype from, qsizetype *lineEnd, qsizetype *next) const;

    QByteArray m_buffer;
    qsizetype m_scanned = 0;   // bytes of m_buffer already consumed by earlier replies
    // Progress through a multi-line reply that is still incomplete, so that
    // a large reply arriving in many pieces is scanned only once.
    bool m_inMulti = false;
    qsizetype m_multiPos = 0;
    Pop3Reply m_partial;
};
