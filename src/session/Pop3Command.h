#pragma once
// One command of a session as a value: the line it sends, the kind of
// reply it gets and what that reply may cost, and how a message names it.
// Whoever makes a command decides these once; the pipeline and the session
// only carry them.

#include "ReplyReader.h"

#include <QByteArray>
#include <QString>

struct Pop3Command {
    // The header part of a TOP reply is kept up to this size, and the body
    // lines it asks for up to kMaxBodyLinesBytes more; the rest is read and
    // dropped. A TOP reply of more lines than the header's and the body
    // lines asked for ends the session.
    static constexpr qsizetype kMaxHeaderBytes = 1024 * 1024;
    static constexpr qsizetype kMaxHeaderLines = 1'000'000;
    static constexpr qsizetype kMaxBodyLinesBytes = 1024 * 1024;

    QByteArray line; // without CR LF; empty for the greeting
    ReplyMode mode = ReplyMode::SingleLine;
    ReplyLimits limits;
    // A reply past limits.keepBytes may be cut (a header may; a listing
    // cut short would be wrong, and ends the session).
    bool mayBeCut = false;
    // How messages name the command: its name alone, or for a line that
    // may carry a secret (a sign-in step) the name its maker gave it.
    QString shownAs;

    static Pop3Command singleLine(const QByteArray &line);
    static Pop3Command multiLine(const QByteArray &line);
    // "TOP n bodyLines": room for the header and, beyond it, for the body
    // lines asked for.
    static Pop3Command top(qint64 n, qint64 bodyLines);
    // A sign-in line, single-line reply, named shownAs and never quoted.
    static Pop3Command signIn(const QByteArray &line, const QString &shownAs);
    // No line: the wait for the server's greeting.
    static Pop3Command greeting();
};
