#pragma once
// One command of a session as a value: the line it sends, the kind of
// reply it gets and what that reply may cost, how a message names it, and
// for a sign-in line what the protocol log must not show. Whoever makes a
// command decides these once; the pipeline, the session and the transport
// only carry them.

#include "ReplyReader.h"

#include <QByteArray>
#include <QByteArrayView>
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
    // The secret part of line runs from secretFrom to its end: a password,
    // an APOP digest, an initial or a SASL response. The protocol log
    // shows SignInSecrets::kMask in its place and masks it wherever the
    // server repeats it. -1: nothing in the line is secret, and the log
    // shows it as it stands (USER, the "*" that ends an exchange, every
    // command but the sign-in's).
    qsizetype secretFrom = -1;
    // The secret part is the password itself (PASS), so its base64 forms
    // are masked too; any other secret is masked as it was sent.
    bool secretIsPassword = false;
    // A step of an AUTH exchange (AUTH with a mechanism, a response): the
    // server's "+" challenge in reply to it is masked in the log.
    bool exchangeStep = false;

    bool hasSecret() const { return secretFrom >= 0; }
    // The secret part of line; empty when there is none.
    QByteArrayView secret() const
    {
        return hasSecret() ? QByteArrayView(line).sliced(secretFrom) : QByteArrayView();
    }

    static Pop3Command singleLine(const QByteArray &line);
    static Pop3Command multiLine(const QByteArray &line);
    // "TOP n bodyLines": room for the header and, beyond it, for the body
    // lines asked for.
    static Pop3Command top(qint64 n, qint64 bodyLines);
    // A line of the sign-in: single-line reply, named shownAs and never
    // quoted; nothing in it is secret.
    static Pop3Command signIn(const QByteArray &line, const QString &shownAs);
    // The same for a line that ends in a secret: head, then secret (which
    // may be empty: a PASS line is secret even then).
    static Pop3Command signIn(const QByteArray &head, const QByteArray &secret,
                              const QString &shownAs);
    // No line: the wait for the server's greeting.
    static Pop3Command greeting();
};
