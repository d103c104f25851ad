/*
 * Finds where a message's header ends and walks its fields as views into the given bytes, copying
 * only in unfold() and field(). headerEnd() scans line by line through lineAt() until the first
 * empty line and reports both the header's length and the body's start, so headerOf() and bodyOf()
 * each rescan the message. Fields keeps a read position in m_pos that only moves forward, and
 * field() creates a fresh Fields on each call, returning the first field whose name matches.
 */
#include "MailHeader.h"

namespace MailHeader {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The line that starts at pos, without its line end; next is where the
// line after it starts.
QByteArrayView lineAt(QByteArrayView text, qsizetype pos, qsizetype *next)
{
    const qsizetype lf = text.indexOf('\n', pos);
    const qsizetype end = lf < 0 ? text.size() : lf;
    *next = lf < 0 ? text.size() : lf + 1;
    // For "From: a\r\nX" at pos 0, lf is 8, so the line is "From: a\r", chopped to "From: a", and
    // next is 9.
    QByteArrayView line = text.sliced(pos, end - pos);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Where the header ends: the start of its empty line, or the text's end.
qsizetype headerEnd(QByteArrayView message, qsizetype *bodyStart)
{
    qsizetype pos = 0;
    while (pos < message.size()) {
        qsizetype next = 0;
        // A line of just CR counts as empty once chopped, so both CR LF and bare LF headers end
        // here, and pos excludes that empty line from the header.
        if (lineAt(message, pos, &next).isEmpty()) {
            *bodyStart = next;
            return pos;
        }
        pos = next;
    }
    *bodyStart = message.size();
    return message.size();
}

} // namespace

QByteArrayView headerOf(QByteArrayView message)
{
    qsizetype body = 0;
    return message.first(headerEnd(message, &body));
}

QByteArrayView bodyOf(QByteArrayView message)
{
    qsizetype body = 0;
    headerEnd(message, &body);
    return message.sliced(body);
}

QByteArrayView fieldName(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    // A colon at index 0, or no colon at all, means no name.
    if (colon <= 0)
        return {};
    QByteArrayView name = line.first(colon);
    while (!name.isEmpty() && isBlank(name.back()))
        name.chop(1);
    if (name.isEmpty())
        return {};
    // Only bytes 33 to 126 are allowed, so "Re ply: x" or a name with an 8-bit byte begins no
    // field.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 33 || static_cast<unsigned char>(c) > 126)
            return {};
    return name;
}

bool Fields::next(QByteArrayView *name, QByteArrayView *foldedValue)
{
    while (m_pos < m_text.size()) {
        qsizetype next = 0;
        const QByteArrayView line = lineAt(m_text, m_pos, &next);
        if (line.isEmpty()) {
            // Moving to the end makes every later call return false without scanning again.
            m_pos = m_text.size(); // the header ends here
            return false;
        }
        // A line that begins with white space but follows no field has nothing to fold into and is
        // skipped.
        const QByteArrayView found = isBlank(line.front()) ? QByteArrayView() : fieldName(line);
        if (found.isEmpty()) {
            m_pos = next;
            continue;
        }
        // The first colon is the one fieldName() cut the name at, so the value starts right after
        // it.
        const qsizetype valueStart = m_pos + line.indexOf(':') + 1;
        // Line ends inside the fold stay in the value, while the last line's end does not:
        // "Subject: a\r\n b\r\n" yields " a\r\n b".
        qsizetype valueEnd = m_pos + line.size();
        m_pos = next;
        // Continuation lines begin with white space.
        while (m_pos < m_text.size() && isBlank(m_text[m_pos])) {
            const QByteArrayView more = lineAt(m_text, m_pos, &next);
            valueEnd = m_pos + more.size();
            m_pos = next;
        }
        *name = found;
        *foldedValue = m_text.sliced(valueStart, valueEnd - valueStart);
        return true;
    }
    return false;
}

QByteArray unfold(QByteArrayView foldedValue)
{
    QByteArray out;
    // Every CR and LF goes, bare ones too: " a\r\n b" becomes " a b".
    out.reserve(foldedValue.size());
    for (char c : foldedValue)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray field(QByteArrayView header, QByteArrayView name)
{
    Fields fields(header);
    QByteArrayView found, value;
    while (fields.next(&found, &value))
        if (sameName(found, name))
            return unfold(value);
    return QByteArray();
}

} // namespace MailHeader
