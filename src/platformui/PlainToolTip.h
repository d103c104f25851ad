#pragma once
// A tooltip that shows text as it stands: never read as markup, its line
// breaks kept, and long lines broken between words at a readable length.
// Qt shows a plain-text tooltip on one line however long it is, and one in
// rich text it wraps to a width of its own choosing, often a narrow column:
// the breaks are made here, and the lines kept as made.

#include <QString>
#include <QStringList>

inline QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Characters a line may run to before it is broken at a blank; a longer
    // word (an address) stays whole.
    constexpr qsizetype kLineLength = 72;
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString &word : paragraph.split(QLatin1Char(' '))) {
            if (!line.isEmpty() && line.size() + 1 + word.size() > kLineLength) {
                lines << line;
                line.clear();
            } else if (!line.isEmpty()) {
                line += QLatin1Char(' ');
            }
            line += word;
        }
        lines << line;
    }
    QStringList escaped;
    for (const QString &line : lines)
        escaped << line.toHtmlEscaped();
    return QStringLiteral("<p style=\"white-space:pre\">") + escaped.join(QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}
