#pragma once
// A tooltip that shows text as it stands: never read as markup, its line
// breaks kept, and wrapped at a readable width. Qt shows a plain-text
// tooltip on one line however long it is; one in rich text it wraps.

#include <QString>

inline QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}
