#include "NoticeText.h"

#include "TextCut.h"

namespace {
bool isBidiControl(char32_t c)
{
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// Line breaks of any kind (CR LF, CR, NEL, U+2028, U+2029) become
// lineBreak, tabs a space; other control characters, bidirectional
// controls and halves of surrogate pairs are left out or replaced.
QString cleaned(const QString &text, QChar lineBreak)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c.isSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
            continue;
        }
        const char16_t u = c.unicode();
        if (u == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue; // the LF that follows stands for both
        if (u == u'\n' || u == u'\r' || u == 0x85 || u == 0x2028 || u == 0x2029)
            out += lineBreak;
        else if (u == u'\t')
            out += QLatin1Char(' ');
        else if (c.category() == QChar::Other_Control || isBidiControl(u))
            continue;
        else
            out += c;
    }
    return out;
}
} // namespace

namespace NoticeText {
QString summary(const QString &text)
{
    return CutText(cleaned(text, QLatin1Char(' ')).trimmed(), kMaxSummary);
}

QString body(const QString &text, bool serverReadsMarkup)
{
    const QString shown = CutText(cleaned(text, QLatin1Char('\n')), kMaxBody);
    return serverReadsMarkup ? escapeMarkup(shown) : shown;
}

QString escapeMarkup(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}
} // namespace NoticeText
