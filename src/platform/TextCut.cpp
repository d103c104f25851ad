/*
 * Shortens text to a character limit and marks the cut with an ellipsis.
 */
#include "TextCut.h"

QString CutText(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength || maxLength < 1)
        return text.size() <= maxLength ? text : QString();
    qsizetype keep = maxLength - 1;
    // Drops a lone high surrogate so that no pair is split before the ellipsis.
    if (keep > 0 && text[keep - 1].isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}
