/*
 * Fills a Pop3Command for each kind of line: plain commands named by their first word, TOP with
 * its byte and line limits, sign-in lines named by their maker and optionally marking a secret
 * tail, and the greeting with no line. Each factory builds on a simpler one and sets only the
 * fields it adds.
 */
#include "Pop3Command.h"

#include <algorithm>

namespace {
// A command's name alone: its arguments never reach a message.
QString nameOf(const QByteArray &line)
{
    const qsizetype space = line.indexOf(' ');
    return QString::fromLatin1(space < 0 ? line : line.left(space));
}
} // namespace

Pop3Command Pop3Command::singleLine(const QByteArray &line)
{
    Pop3Command command;
    command.line = line;
    command.shownAs = nameOf(line);
    return command;
}

Pop3Command Pop3Command::multiLine(const QByteArray &line)
{
    Pop3Command command = singleLine(line);
    command.mode = ReplyMode::MultiLine;
    return command;
}

Pop3Command Pop3Command::top(qint64 n, qint64 bodyLines)
{
    // A negative count is taken as zero, so "TOP 3 -5" goes out as "TOP 3 0" with header room
    // only.
    bodyLines = std::max<qint64>(0, bodyLines);
    Pop3Command command =
        multiLine("TOP " + QByteArray::number(n) + ' ' + QByteArray::number(bodyLines));
    command.limits.keepBytes = kMaxHeaderBytes + (bodyLines > 0 ? kMaxBodyLinesBytes : 0);
    command.limits.maxLines = kMaxHeaderLines + bodyLines;
    command.mayBeCut = true;
    return command;
}

Pop3Command Pop3Command::signIn(const QByteArray &line, const QString &shownAs)
{
    Pop3Command command;
    command.line = line;
    command.shownAs = shownAs;
    return command;
}

Pop3Command Pop3Command::signIn(const QByteArray &head, const QByteArray &secret,
                                const QString &shownAs)
{
    Pop3Command command = signIn(head + secret, shownAs);
    // The secret starts right after head, so an empty secret still makes hasSecret() true.
    command.secretFrom = head.size();
    return command;
}

Pop3Command Pop3Command::greeting()
{
    Pop3Command command;
    command.shownAs = QStringLiteral("the greeting");
    return command;
}
