/*
 * Turns HTML into plain preview text in one forward pass. HtmlToPlainText walks the characters and
 * hands text and decoded character references to a TextCollector. It skips comments, declarations
 * and the content of hidden elements, and turns paragraph and line elements into requests for line
 * breaks. TextCollector holds back each space or break until the next visible character, so
 * nothing trails and requests that follow each other merge into the largest. The pass stops once
 * the collected text holds maxChars characters or more, or at a comment, tag or hidden element
 * that has no end.
 */
#include "HtmlText.h"

#include "MimeEntity.h"
#include "TextDecoding.h"

#include <algorithm>
#include <iterator>

namespace {

// Latin-1's upper half, U+00A0 to U+00FF, in code point order.
constexpr const char16_t *kLatin1Names[] = {
    u"nbsp",   u"iexcl",  u"cent",   u"pound",  u"curren", u"yen",    u"brvbar", u"sect",
    u"uml",    u"copy",   u"ordf",   u"laquo",  u"not",    u"shy",    u"reg",    u"macr",
    u"deg",    u"plusmn", u"sup2",   u"sup3",   u"acute",  u"micro",  u"para",   u"middot",
    u"cedil",  u"sup1",   u"ordm",   u"raquo",  u"frac14", u"frac12", u"frac34", u"iquest",
    u"Agrave", u"Aacute", u"Acirc",  u"Atilde", u"Auml",   u"Aring",  u"AElig",  u"Ccedil",
    u"Egrave", u"Eacute", u"Ecirc",  u"Euml",   u"Igrave", u"Iacute", u"Icirc",  u"Iuml",
    u"ETH",    u"Ntilde", u"Ograve", u"Oacute", u"Ocirc",  u"Otilde", u"Ouml",   u"times",
    u"Oslash", u"Ugrave", u"Uacute", u"Ucirc",  u"Uuml",   u"Yacute", u"THORN",  u"szlig",
    u"agrave", u"aacute", u"acirc",  u"atilde", u"auml",   u"aring",  u"aelig",  u"ccedil",
    u"egrave", u"eacute", u"ecirc",  u"euml",   u"igrave", u"iacute", u"icirc",  u"iuml",
    u"eth",    u"ntilde", u"ograve", u"oacute", u"ocirc",  u"otilde", u"ouml",   u"divide",
    u"oslash", u"ugrave", u"uacute", u"ucirc",  u"uuml",   u"yacute", u"thorn",  u"yuml"};
// The index in this table plus 0xA0 is the code point, so the table must hold exactly 96 names in
// order; e.g. index 9, "copy", gives 0xA9.
static_assert(std::size(kLatin1Names) == 96);

struct NamedCharacter {
    const char16_t *name;
    char32_t character;
};

// The other names that mail written by hand or by mail programs uses.
constexpr NamedCharacter kOtherNames[] = {
    {u"quot", 0x0022},   {u"amp", 0x0026},    {u"apos", 0x0027},  {u"lt", 0x003C},
    {u"gt", 0x003E},     {u"OElig", 0x0152},  {u"oelig", 0x0153}, {u"Scaron", 0x0160},
    {u"scaron", 0x0161}, {u"Yuml", 0x0178},   {u"fnof", 0x0192},  {u"circ", 0x02C6},
    {u"tilde", 0x02DC},  {u"ensp", 0x2002},   {u"emsp", 0x2003},  {u"thinsp", 0x2009},
    {u"zwnj", 0x200C},   {u"zwj", 0x200D},    {u"lrm", 0x200E},   {u"rlm", 0x200F},
    {u"ndash", 0x2013},  {u"mdash", 0x2014},  {u"lsquo", 0x2018}, {u"rsquo", 0x2019},
    {u"sbquo", 0x201A},  {u"ldquo", 0x201C},  {u"rdquo", 0x201D}, {u"bdquo", 0x201E},
    {u"dagger", 0x2020}, {u"Dagger", 0x2021}, {u"bull", 0x2022},  {u"hellip", 0x2026},
    {u"permil", 0x2030}, {u"prime", 0x2032},  {u"Prime", 0x2033}, {u"lsaquo", 0x2039},
    {u"rsaquo", 0x203A}, {u"oline", 0x203E},  {u"euro", 0x20AC},  {u"trade", 0x2122},
    {u"larr", 0x2190},   {u"uarr", 0x2191},   {u"rarr", 0x2192},  {u"darr", 0x2193},
    {u"harr", 0x2194},   {u"minus", 0x2212},  {u"ne", 0x2260},    {u"le", 0x2264},
    {u"ge", 0x2265},     {u"hearts", 0x2665}};

// Elements whose content is not text to read; nothing after an unclosed
// one is shown, as a browser shows nothing of it either.
constexpr const char16_t *kHiddenElements[] = {u"script", u"style", u"title", u"template"};

// Elements that stand as paragraphs, and those that begin a new line.
constexpr const char16_t *kParagraphElements[] = {
    u"p",       u"h1",     u"h2",      u"h3",      u"h4",     u"h5",    u"h6",
    u"table",   u"ul",     u"ol",      u"dl",      u"pre",    u"hr",    u"blockquote",
    u"address", u"figure", u"section", u"article", u"header", u"footer"};
constexpr const char16_t *kLineElements[] = {u"br", u"div",    u"li",      u"tr",    u"dt",
                                             u"dd", u"center", u"caption", u"option"};

// The comparison is exact, and HtmlToPlainText passes names already lowered, so these tables hold
// lower case only.
template <typename List> bool listed(const List &list, QStringView name)
{
    return std::any_of(std::begin(list), std::end(list),
                       [&](const char16_t *n) { return name == QStringView(n); });
}

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

int digitValue(QChar c, int base)
{
    // A digit value not below base becomes -1, which ends the digit run in both callers.
    const int v = HexDigit(c.unicode());
    return v < base ? v : -1;
}

// The character of a numeric reference, as browsers read it.
char32_t numericCharacter(quint32 value)
{
    // Zero, values past U+10FFFF and surrogate halves all become U+FFFD.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    // Values 0x80 to 0x9F are read as Windows-1252 bytes rather than control characters; e.g.
    // &#150; is taken as byte 0x96 of that code page.
    if (value >= 0x80 && value <= 0x9F) {
        const char byte = char(value);
        return fromWindows1252(QByteArrayView(&byte, 1)).at(0).unicode();
    }
    return value;
}

// Collects the text: white space collapsed to one space, line breaks
// asked for by elements merged, nothing leading or trailing.
class TextCollector {
public:
    explicit TextCollector(qsizetype maxChars) : m_max(maxChars) {}

    // This is checked only between steps of the main loop, so one step can carry the text a little
    // past the limit, e.g. with a surrogate pair or added line breaks.
    bool full() const { return m_out.size() >= m_max; }
    void space() { m_space = true; }
    void lineBreak(int lines) { m_breaks = std::max(m_breaks, lines); }
    void character(char32_t c)
    {
        // A white space character only sets the flag, so a run of them collapses to one space.
        // Characters above U+FFFF are not tested and always count as visible.
        if (c < 0x10000 && QChar(char16_t(c)).isSpace()) {
            space();
            return;
        }
        flush();
        // QString holds UTF-16, so a character above U+FFFF is stored as a surrogate pair.
        if (c >= 0x10000) {
            m_out += QChar(QChar::highSurrogate(c));
            m_out += QChar(QChar::lowSurrogate(c));
        } else {
            m_out += QChar(char16_t(c));
        }
    }
    void text(QStringView s)
    {
        for (QChar c : s)
            character(c.unicode());
    }
    QString take() { return std::move(m_out); }

private:
    void flush()
    {
        // A pending break or space is written only before a visible character and never at the
        // start, so the text neither begins nor ends with white space. A break wins over a space,
        // e.g. a space followed by "<p>" gives two newlines and no space.
        if (!m_out.isEmpty()) {
            if (m_breaks > 0)
                m_out += QString(m_breaks, QLatin1Char('\n'));
            else if (m_space)
                m_out += QLatin1Char(' ');
        }
        m_breaks = 0;
        m_space = false;
    }

    QString m_out;
    qsizetype m_max;
    int m_breaks = 0;
    bool m_space = false;
};

// A character reference at html[i] == '&'; its character and the position
// after it, or false when it is not one (the "&" is then plain text).
bool characterReference(QStringView html, qsizetype i, char32_t *c, qsizetype *after)
{
    qsizetype j = i + 1;
    if (j < html.size() && html[j] == QLatin1Char('#')) {
        ++j;
        int base = 10;
        if (j < html.size() && (html[j] == QLatin1Char('x') || html[j] == QLatin1Char('X'))) {
            base = 16;
            ++j;
        }
        quint32 value = 0;
        const qsizetype digits = j;
        for (; j < html.size() && digitValue(html[j], base) >= 0; ++j)
            value = std::min<quint32>(value * base + digitValue(html[j], base), 0x110000);
        // "&#" with no digits is not a reference, so the "&" is shown as text.
        if (j == digits)
            return false;
        // For numeric references the ";" is optional: "&#65 b" gives "A b".
        if (j < html.size() && html[j] == QLatin1Char(';'))
            ++j;
        *c = numericCharacter(value);
        *after = j;
        return true;
    }
    // A name is read up to 32 letters and digits. It counts only when ";" closes it and
    // HtmlEntityCharacter knows it, e.g. "&amp;" but not "&amp" or "&foo;".
    while (j < html.size() && j - i <= 32 && isAsciiAlnum(html[j]))
        ++j;
    if (j >= html.size() || html[j] != QLatin1Char(';'))
        return false;
    *c = HtmlEntityCharacter(html.sliced(i + 1, j - i - 1));
    *after = j + 1;
    // An unknown name gives 0 and so returns false, and the "&" is then shown as text.
    return *c != 0;
}

// Whether the text from html[i] == '&' to its end could be the start of a
// character reference: "&", "&#", "&#x", digits, or up to 32 letters
// and digits, with no ";" yet.
bool referenceRunsToEnd(QStringView html, qsizetype i)
{
    qsizetype j = i + 1;
    if (j < html.size() && html[j] == QLatin1Char('#')) {
        ++j;
        int base = 10;
        if (j < html.size() && (html[j] == QLatin1Char('x') || html[j] == QLatin1Char('X'))) {
            base = 16;
            ++j;
        }
        while (j < html.size() && digitValue(html[j], base) >= 0)
            ++j;
        // This is true only when the reference reaches the end of html with no ";", e.g. "&nbs" or
        // "&#12" at the very end. A complete "&#12;" gives false, and so does a name longer than
        // 32 characters.
        return j == html.size();
    }
    while (j < html.size() && j - i <= 32 && isAsciiAlnum(html[j]))
        ++j;
    return j == html.size();
}

// Where the tag that starts at html[i] == '<' ends (just past its ">"),
// quoted attribute values skipped; -1 when it does not end.
qsizetype tagEnd(QStringView html, qsizetype i)
{
    QChar quote;
    for (qsizetype j = i + 1; j < html.size(); ++j) {
        const QChar c = html[j];
        // A ">" inside a quoted attribute value does not end the tag, e.g. in <a title="x>y">. A
        // quote that is never closed makes the tag run to the end, which gives -1.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('>')) {
            return j + 1;
        }
    }
    return -1;
}

} // namespace

char32_t HtmlEntityCharacter(QStringView name)
{
    for (size_t k = 0; k < std::size(kLatin1Names); ++k)
        if (name == QStringView(kLatin1Names[k]))
            return char32_t(0xA0 + k);
    for (const NamedCharacter &n : kOtherNames)
        if (name == QStringView(n.name))
            return n.character;
    return 0;
}

QString HtmlToPlainText(QStringView html, qsizetype maxChars, bool cut)
{
    TextCollector out(maxChars);
    qsizetype i = 0;
    while (i < html.size() && !out.full()) {
        const QChar c = html[i];
        if (c == QLatin1Char('&')) {
            char32_t character = 0;
            qsizetype after = 0;
            // A reference that the cut may have shortened ("&nbs") is
            // dropped rather than shown in part.
            if (cut && referenceRunsToEnd(html, i))
                break;
            if (characterReference(html, i, &character, &after)) {
                out.character(character);
                i = after;
            } else {
                out.character(U'&');
                ++i;
            }
            continue;
        }
        // A "<" as the last character is shown as text.
        if (c != QLatin1Char('<') || i + 1 >= html.size()) {
            out.character(c.unicode());
            ++i;
            continue;
        }
        const QStringView rest = html.sliced(i);
        // A comment with no "-->" hides all the rest of the text.
        if (rest.startsWith(u"<!--")) {
            const qsizetype end = html.indexOf(u"-->", i + 4);
            if (end < 0)
                break;
            i = end + 3;
            continue;
        }
        const bool closing = html[i + 1] == QLatin1Char('/');
        // The name is the run of ASCII letters and digits after "<" or "</". For "<!" and "<?" the
        // name is empty, and these are skipped whole as declarations.
        qsizetype nameEnd = i + (closing ? 2 : 1);
        while (nameEnd < html.size() && isAsciiAlnum(html[nameEnd]))
            ++nameEnd;
        const qsizetype nameStart = i + (closing ? 2 : 1);
        const bool declaration = html[i + 1] == QLatin1Char('!') || html[i + 1] == QLatin1Char('?');
        if (nameEnd == nameStart && !declaration) {
            out.character(U'<'); // "a < b": not a tag
            ++i;
            continue;
        }
        const qsizetype end = tagEnd(html, i);
        // An unclosed tag ends the text rather than showing its attributes.
        if (end < 0)
            break;
        const QString name = html.sliced(nameStart, nameEnd - nameStart).toString().toLower();
        i = end;
        if (declaration)
            continue;
        // Searching case-insensitively for "</" plus the name jumps to the closing tag. The next
        // step reads that tag as closing and ignores it, so "<style>p{}</style>" shows nothing.
        if (!closing && listed(kHiddenElements, name)) {
            const qsizetype close =
                html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
            if (close < 0)
                break;
            i = close;
        } else if (listed(kParagraphElements, name)) {
            out.lineBreak(2);
        } else if (listed(kLineElements, name)) {
            out.lineBreak(1);
            // Only an opening li adds the bullet.
            if (name == u"li" && !closing)
                out.text(u"\u2022 ");
        } else if (name == u"td" || name == u"th") {
            // Table cells are only kept apart by a space, not by a line break.
            out.space();
        }
    }
    return out.take();
}
