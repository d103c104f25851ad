/*
 * Helpers that read MIME structure out of raw bytes: where a header ends, field and parameter
 * values, multipart parts, and the two transfer encodings. MimeEntity holds views, so the bytes
 * given to SplitEntity must outlive the result. LineCursor walks lines for MultipartParts.
 * parameterValue serves MimeParameter, which ParseContentType calls for the charset and the
 * boundary. Each decoder makes one pass over its input.
 */
#include "MimeEntity.h"

#include "MailHeader.h"

namespace {

// The lines of a text, each without its line end (CR LF or a bare LF).
class LineCursor {
public:
    explicit LineCursor(QByteArrayView text) : m_text(text) {}

    // The next line; start is where it begins, next where the one after it
    // begins (the text's size after the last line).
    bool next(QByteArrayView *line, qsizetype *start = nullptr, qsizetype *next = nullptr)
    {
        // Once m_pos reaches the end no more lines come, so a text that ends in a line end gives
        // no empty last line.
        if (m_pos >= m_text.size())
            return false;
        const qsizetype lf = m_text.indexOf('\n', m_pos);
        const qsizetype end = lf < 0 ? m_text.size() : lf;
        *line = m_text.sliced(m_pos, end - m_pos);
        if (line->endsWith('\r'))
            line->chop(1);
        if (start)
            *start = m_pos;
        // Without a final LF, the last line runs to the end of the text and m_pos jumps there.
        m_pos = lf < 0 ? m_text.size() : lf + 1;
        if (next)
            *next = m_pos;
        return true;
    }

private:
    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView v)
{
    // CR and LF are trimmed as well as blanks, so a value read with its line end loses it.
    while (!v.isEmpty() && (isBlank(v.front()) || v.front() == '\r' || v.front() == '\n'))
        v = v.sliced(1);
    while (!v.isEmpty() && (isBlank(v.back()) || v.back() == '\r' || v.back() == '\n'))
        v.chop(1);
    return v;
}

bool equalsNoCase(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A MIME token: printable ASCII without white space or specials.
bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Controls, space, DEL, bytes above 127 and the MIME specials each make the text no token.
        if (u <= 32 || u >= 127 || QByteArrayView("()<>@,;:\\\"/[]?=").contains(c))
            return false;
    }
    return true;
}

// An "=" or any character outside the alphabet gives -1, which DecodeBase64 skips.
int base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// The value of one parameter at pos (just after its "="), quotes and
// backslash escapes removed; pos moves past it.
QByteArray parameterValue(QByteArrayView text, qsizetype *pos)
{
    qsizetype i = *pos;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    QByteArray value;
    // In a quoted value, a backslash takes the next character as it stands, and an unclosed quote
    // runs to the end of the text.
    if (i < text.size() && text[i] == '"') {
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            value += text[i];
        }
        ++i;
    } else {
        const qsizetype start = i;
        // An unquoted value ends at a ";" or a blank; MimeParameter skips anything after it up to
        // the next ";".
        while (i < text.size() && text[i] != ';' && !isBlank(text[i]))
            ++i;
        value = text.sliced(start, i - start).toByteArray();
    }
    *pos = i;
    return value;
}

} // namespace

MimeEntity SplitEntity(QByteArrayView message)
{
    return {MailHeader::headerOf(message), MailHeader::bodyOf(message)};
}

QByteArray HeaderPart(const QByteArray &topReply)
{
    return MailHeader::headerOf(topReply).toByteArray();
}

bool IsFieldLine(QByteArrayView line)
{
    return !MailHeader::fieldName(line).isEmpty();
}

QByteArray MimeField(QByteArrayView header, QByteArrayView name)
{
    return trimmed(MailHeader::field(header, name)).toByteArray();
}

QByteArray MimeParameter(QByteArrayView value, QByteArrayView name)
{
    // Parameters start only after the first ";", so a value without one has none.
    qsizetype i = value.indexOf(';');
    if (i < 0)
        return {};
    // One pass: i stands on the ";" before each parameter.
    while (i < value.size()) {
        const qsizetype keyStart = ++i;
        while (i < value.size() && value[i] != '=' && value[i] != ';')
            ++i;
        // A key that runs to the end of the value with no "=" ends the search.
        if (i >= value.size())
            return {};
        if (value[i] == ';')
            continue; // a parameter without a value
        const QByteArrayView key = trimmed(value.sliced(keyStart, i - keyStart));
        ++i;
        const QByteArray text = parameterValue(value, &i);
        // The first parameter whose name matches wins over any later repeat.
        if (equalsNoCase(key, name))
            return text;
        // Example: for "filename", the text "utf-8''a%20b" is cut after its second quote and gives
        // "a b". Text without two quotes is percent-decoded whole.
        if (key.size() == name.size() + 1 && key.endsWith('*') &&
            equalsNoCase(key.first(name.size()), name)) {
            // RFC 2231: charset'language'percent-encoded text.
            const qsizetype q1 = text.indexOf('\'');
            const qsizetype q2 = q1 < 0 ? -1 : text.indexOf('\'', q1 + 1);
            return QByteArray::fromPercentEncoding(q2 < 0 ? text : text.mid(q2 + 1));
        }
        while (i < value.size() && value[i] != ';')
            ++i;
    }
    return {};
}

ContentType ParseContentType(QByteArrayView value)
{
    ContentType result;
    value = trimmed(value);
    const qsizetype slash = value.indexOf('/');
    // With no slash, or with a slash at the start, the text/plain default is returned.
    if (slash <= 0)
        return result;
    qsizetype end = slash + 1;
    // The subtype stops at a ";", a blank or a comment's "(", so "text/html; charset=x" gives
    // "html".
    while (end < value.size() && value[end] != ';' && !isBlank(value[end]) && value[end] != '(')
        ++end;
    const QByteArrayView type = trimmed(value.first(slash));
    const QByteArrayView subtype = value.sliced(slash + 1, end - slash - 1);
    // Example: "text/" has an empty subtype, so the result keeps the default type.
    if (!isToken(type) || !isToken(subtype))
        return result;
    result.type = type.toByteArray().toLower();
    result.subtype = subtype.toByteArray().toLower();
    // The charset is not lowercased, and the boundary is kept exactly as written, since
    // MultipartParts compares it with case.
    result.charset = trimmed(MimeParameter(value, "charset")).toByteArray();
    result.boundary = MimeParameter(value, "boundary");
    return result;
}

QList<QByteArrayView> MultipartParts(QByteArrayView body, QByteArrayView boundary)
{
    QList<QByteArrayView> parts;
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary.toByteArray();
    LineCursor lines(body);
    QByteArrayView line;
    qsizetype start = 0, next = 0;
    qsizetype partStart = -1;
    while (lines.next(&line, &start, &next)) {
        if (!line.startsWith(delimiter))
            continue;
        QByteArrayView rest = line.sliced(delimiter.size());
        const bool close = rest.startsWith("--");
        if (close)
            rest = rest.sliced(2);
        // Only blanks may follow the delimiter (after "--" on the closing one). With boundary "b",
        // a line "--bx" is body text.
        if (!trimmed(rest).isEmpty())
            continue; // a line that only begins like the delimiter
        // Before the first delimiter, partStart is -1, so the preamble is never kept.
        if (partStart >= 0) {
            // The line end before a delimiter belongs to the delimiter.
            qsizetype partEnd = start;
            if (partEnd > partStart && body[partEnd - 1] == '\n')
                --partEnd;
            if (partEnd > partStart && body[partEnd - 1] == '\r')
                --partEnd;
            parts.append(body.sliced(partStart, partEnd - partStart));
        }
        // The closing delimiter ends the list; the epilogue after it is not read.
        if (close)
            return parts;
        partStart = next;
    }
    // A body with no closing delimiter keeps its last part up to the end of the body.
    if (partStart >= 0)
        parts.append(body.sliced(partStart));
    return parts;
}

int HexDigit(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray DecodeQuotedPrintable(QByteArrayView text)
{
    // Written in place: the text only ever shrinks.
    QByteArray out(text.size(), Qt::Uninitialized);
    char *o = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '=') {
            *o++ = c;
            continue;
        }
        // A soft line break: "=" and white space up to the line end.
        qsizetype j = i + 1;
        while (j < text.size() && isBlank(text[j]))
            ++j;
        // An "=" followed only by blanks and then LF, or by the end of the text, is a soft break:
        // the blanks and the LF go too.
        if (j == text.size() || text[j] == '\n') {
            i = j;
            continue;
        }
        // The same soft break, ended by CR LF instead.
        if (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') {
            i = j + 1;
            continue;
        }
        // Either letter case is accepted, and "=3D" gives "=". An "=" with fewer than two hex
        // digits after it is copied as it is, and the characters after it are then read as plain
        // text.
        const int hi = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
            *o++ = c;
            continue;
        }
        *o++ = char(hi * 16 + lo);
        i += 2;
    }
    out.resize(o - out.data());
    return out;
}

QByteArray DecodeBase64(QByteArrayView text)
{
    QByteArray out;
    // Four digits make three bytes, so this size covers unpadded input without growing.
    out.reserve(text.size() * 3 / 4);
    quint32 bits = 0;
    int count = 0;
    for (char c : text) {
        const int digit = base64Digit(c);
        if (digit < 0) {
            // Padding ends a quantum: some senders join encoded pieces.
            if (c == '=')
                count = 0;
            continue;
        }
        bits = (bits << 6) | quint32(digit);
        count += 6;
        // Each digit adds 6 bits, and once 8 are waiting the top 8 become a byte. Example: two
        // digits give 12 bits, which is one byte out with 4 bits left that never become a byte.
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}
