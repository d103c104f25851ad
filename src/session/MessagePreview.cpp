#include "MessagePreview.h"

#include "HtmlText.h"
#include "TextDecoding.h"

#include <QRegularExpression>

namespace {

// Parts nested deeper than this are not looked into: each level reads its
// bytes once more, so the depth bounds the work.
constexpr int kMaxDepth = 10;
// The bytes of one part that are decoded; far more than the preview can
// show, however much markup or white space the text carries.
constexpr qsizetype kMaxPartBytes = 256 * 1024;

// A body part begins with its header unless its first line can be no
// field (a part written without one, or a sender's mistake).
MimeEntity splitPart(QByteArrayView part)
{
    qsizetype lineEnd = part.indexOf('\n');
    QByteArrayView first = part.first(lineEnd < 0 ? part.size() : lineEnd);
    if (first.endsWith('\r'))
        first.chop(1);
    if (first.isEmpty())
        return {{}, part.sliced(lineEnd < 0 ? part.size() : lineEnd + 1)};
    if (!IsFieldLine(first))
        return {{}, part};
    return SplitEntity(part);
}

// The boundary of a multipart body whose header names none: the first
// line that looks like a delimiter.
QByteArray guessBoundary(QByteArrayView body)
{
    qsizetype pos = 0;
    while (pos < body.size()) {
        const qsizetype lf = body.indexOf('\n', pos);
        QByteArrayView line = body.sliced(pos, (lf < 0 ? body.size() : lf) - pos).trimmed();
        if (line.size() > 2 && line.startsWith("--"))
            return line.sliced(2).toByteArray();
        if (lf < 0)
            break;
        pos = lf + 1;
    }
    return {};
}

bool isAttachment(QByteArrayView header)
{
    const QByteArray disposition = MimeField(header, "Content-Disposition").toLower();
    return disposition.startsWith("attachment");
}

// Text in the declared character set. The first lines may end inside a
// character of a multi-byte set, so a set that does not fit the bytes is
// tried again without their last few; an unknown set, or bytes that fit
// it nowhere, are read as undeclared text.
QString decodeText(const QByteArray &charset, QByteArrayView bytes)
{
    const QByteArrayView set = charset.isEmpty() ? QByteArrayView("utf-8") : charset;
    for (qsizetype cut = 0; cut <= 3 && cut <= bytes.size(); ++cut) {
        QString text;
        if (decodeCharset(set, bytes.chopped(cut), &text))
            return text;
    }
    return decodeUtf8OrWindows1252(bytes);
}

// Characters that show nothing, or act on the display rather than being
// text; mail written for the web pads with the invisible ones.
bool isHidden(char16_t c)
{
    return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F) || c == 0x00AD ||
           c == 0x034F || (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF;
}

// Line ends as "\n", white space at line ends and empty lines at both ends
// removed, at most one empty line in a row, hidden characters dropped.
// Stops once the text is longer than limit characters.
QString tidy(QStringView text, qsizetype limit)
{
    // Written in place: the text only ever shrinks.
    QString out(std::min(text.size(), limit + 3), Qt::Uninitialized);
    QChar *o = out.data();
    qsizetype length = 0;
    qsizetype lineStart = 0;
    qsizetype separatorStart = -1; // where the line being written begins; -1 before its text
    int emptyLines = 0;            // since the last line with text
    const auto endLine = [&] {
        if (separatorStart >= 0) {
            while (length > lineStart &&
                   (o[length - 1] == QLatin1Char(' ') || o[length - 1] == QLatin1Char('\t')))
                --length;
            if (length > lineStart) {
                separatorStart = -1;
                emptyLines = 0;
                return;
            }
            length = separatorStart; // blanks alone: an empty line after all
            separatorStart = -1;
        }
        ++emptyLines;
    };
    for (qsizetype i = 0; i < text.size() && length <= limit; ++i) {
        char16_t c = text[i].unicode();
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                continue;
            c = '\n';
        }
        if (c == '\n') {
            endLine();
            continue;
        }
        if (isHidden(c))
            continue;
        if (separatorStart < 0) {
            separatorStart = length;
            if (length > 0) {
                o[length++] = QLatin1Char('\n');
                if (emptyLines > 0)
                    o[length++] = QLatin1Char('\n');
            }
            lineStart = length;
        }
        o[length++] = QChar(c);
    }
    endLine();
    out.resize(length);
    return out;
}

// The longest start of the text that is at most maxBytes long as UTF-8,
// never parting a surrogate pair.
QString utf8Prefix(const QString &text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A surrogate pair is four bytes, two for each half.
        bytes += c < 0x80 ? 1 : c < 0x800 || QChar::isSurrogate(c) ? 2 : 3;
        if (bytes > maxBytes) {
            qsizetype end = i;
            if (end > 0 && QChar::isHighSurrogate(text[end - 1].unicode()))
                --end;
            QString cut = text.left(end);
            while (!cut.isEmpty() && cut.back().isSpace())
                cut.chop(1);
            return cut;
        }
    }
    return text;
}

} // namespace

MessagePreview::MessagePreview(QByteArrayView topReply)
{
    findText(topReply, true, 0);
    if (m_plain.found)
        m_text = decodePart(m_plain);
    else if (m_html.found)
        m_text = decodePart(m_html);
}

QString MessagePreview::paneText(qint64 lines) const
{
    if (!m_text.isEmpty())
        return m_text;
    if (lines == 1)
        return QStringLiteral("No text in the first line of this message.");
    return QStringLiteral("No text in the first %1 lines of this message.").arg(lines);
}

bool MessagePreview::saysNoText(QStringView paneText)
{
    // paneText's own line, for one line or for several.
    static const QRegularExpression line(
        QStringLiteral("^No text in the first (line|\\d+ lines) of this message\\.$"));
    return paneText.startsWith(u"No text in the first ") &&
           line.match(paneText.toString()).hasMatch();
}

bool MessagePreview::findText(QByteArrayView bytes, bool message, int depth)
{
    const MimeEntity entity = message ? SplitEntity(bytes) : splitPart(bytes);
    const ContentType type = ParseContentType(MimeField(entity.header, "Content-Type"));
    if (type.type == "multipart") {
        if (depth >= kMaxDepth)
            return false;
        QByteArray boundary = type.boundary;
        if (boundary.isEmpty())
            boundary = guessBoundary(entity.body);
        if (boundary.isEmpty()) {
            // No structure to follow: the body is all there is to read.
            m_plain = {entity, ContentType(), true};
            return true;
        }
        for (QByteArrayView part : MultipartParts(entity.body, boundary))
            if (findText(part, false, depth + 1))
                return true;
        return false;
    }
    if (type.is("message", "rfc822"))
        return depth < kMaxDepth && findText(entity.body, true, depth + 1);
    if (isAttachment(entity.header))
        return false;
    if (type.is("text", "plain")) {
        m_plain = {entity, type, true};
        return true;
    }
    if (type.is("text", "html") && !m_html.found)
        m_html = {entity, type, true};
    return false;
}

QString MessagePreview::decodePart(const TextPart &part)
{
    const QByteArrayView raw =
        part.entity.body.first(std::min(part.entity.body.size(), kMaxPartBytes));
    const QByteArray encoding =
        MimeField(part.entity.header, "Content-Transfer-Encoding").toLower();
    QByteArray bytes;
    if (encoding == "quoted-printable")
        bytes = DecodeQuotedPrintable(raw);
    else if (encoding == "base64")
        bytes = DecodeBase64(raw);
    else
        bytes = raw.toByteArray();
    QString text = decodeText(part.type.charset, bytes);
    if (part.type.is("text", "html"))
        text = HtmlToPlainText(text, kMaxBytes + 1, part.entity.body.size() > kMaxPartBytes);
    return utf8Prefix(tidy(text, kMaxBytes), kMaxBytes);
}
