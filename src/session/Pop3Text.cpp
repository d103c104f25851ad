#include "Pop3Text.h"

#include "MailHeader.h"

#include "MimeEntity.h"
#include "TextDecoding.h"

#include <limits>

QString ReplyWord(const QString &reply, qint64 n)
{
    qsizetype start = 0;
    for (qint64 i = 1; i < n; ++i) {
        const qsizetype space = reply.indexOf(QLatin1Char(' '), start);
        if (space < 0)
            return QString();
        start = space + 1;
    }
    qsizetype end = reply.indexOf(QLatin1Char(' '), start);
    if (end < 0)
        end = reply.indexOf(QLatin1String("\r\n"), start);
    if (end < 0)
        end = reply.size();
    return reply.mid(start, end - start);
}

QString ReplyResponseCode(const QString &replyText)
{
    // The text may come with its status indicator or without it.
    QStringView text(replyText);
    for (const QLatin1StringView status : {QLatin1StringView("-ERR "), QLatin1StringView("+OK ")})
        if (text.startsWith(status, Qt::CaseInsensitive))
            text = text.mid(status.size());
    if (!text.startsWith(QLatin1Char('[')))
        return QString();
    const qsizetype end = text.indexOf(QLatin1Char(']'));
    // A code is a short word of letters, digits, "-" and "/".
    if (end < 2 || end > 64)
        return QString();
    const QStringView code = text.mid(1, end - 1);
    for (const QChar c : code)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') &&
            c != QLatin1Char('/'))
            return QString();
    return code.toString().toUpper();
}

qint64 ReplyNumber(QStringView word, Rounding rounding)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qsizetype i = 0;
    const qsizetype size = word.size();
    const auto digitAt = [&](qsizetype at) {
        return at < size && word[at] >= QLatin1Char('0') && word[at] <= QLatin1Char('9');
    };
    bool negative = false;
    if (i < size && (word[i] == QLatin1Char('+') || word[i] == QLatin1Char('-'))) {
        negative = word[i] == QLatin1Char('-');
        ++i;
    }
    bool any = false;
    qint64 whole = 0;
    for (; digitAt(i); ++i) {
        const int digit = word[i].unicode() - '0';
        whole = whole > (kMax - digit) / 10 ? kMax : whole * 10 + digit;
        any = true;
    }
    // Of the fraction only its first digit and whether any later one is
    // not 0 matter for the two roundings.
    int firstFraction = 0;
    bool laterFraction = false;
    if (i < size && word[i] == QLatin1Char('.')) {
        ++i;
        if (digitAt(i)) {
            firstFraction = word[i++].unicode() - '0';
            any = true;
        }
        for (; digitAt(i); ++i)
            laterFraction = laterFraction || word[i] != QLatin1Char('0');
    }
    if (!any)
        return 0;
    const bool fraction = firstFraction != 0 || laterFraction;
    bool awayFromZero = false; // the magnitude goes up by one
    if (rounding == Rounding::Down) {
        awayFromZero = negative && fraction;
    } else {
        awayFromZero = firstFraction > 5 || (firstFraction == 5 && laterFraction) ||
                       (firstFraction == 5 && !laterFraction && whole % 2 == 1);
    }
    if (awayFromZero && whole < kMax)
        ++whole;
    return negative ? -whole : whole;
}

namespace {

bool decodeQ(QStringView text, QByteArray *out)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('_')) {
            out->append(' ');
        } else if (c == QLatin1Char('=')) {
            if (i + 2 >= text.size())
                return false;
            const int hi = HexDigit(text[i + 1].unicode()), lo = HexDigit(text[i + 2].unicode());
            if (hi < 0 || lo < 0)
                return false;
            out->append(char(hi * 16 + lo));
            i += 2;
        } else if (c.unicode() < 128) {
            out->append(char(c.unicode()));
        } else {
            return false;
        }
    }
    return true;
}

bool decodeB(QStringView text, QByteArray *out)
{
    const QByteArray ascii = text.toLatin1();
    auto result = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    *out = *result;
    return true;
}

// One encoded-word "=?charset?X?text?=" starting at position at; on success
// its decoded text and the position just after it. Neither the charset
// nor the text may hold a "?" (the Q encoding writes it as "=3F") or white
// space, so each scan stops at the next "?": a header full of "=?" that
// never close costs one pass, not one pass per "=?".
bool encodedWordAt(const QString &text, qsizetype at, QString *decoded, qsizetype *after)
{
    if (!QStringView(text).mid(at, 2).startsWith(QLatin1String("=?")))
        return false;
    const qsizetype q1 = text.indexOf(QLatin1Char('?'), at + 2);
    if (q1 < 0 || q1 + 2 >= text.size() || text[q1 + 2] != QLatin1Char('?'))
        return false;
    const QChar encoding = text[q1 + 1].toUpper();
    const qsizetype end = text.indexOf(QLatin1Char('?'), q1 + 3);
    if (end < 0 || end + 1 >= text.size() || text[end + 1] != QLatin1Char('='))
        return false;
    for (qsizetype i = at + 2; i < end; ++i)
        if (text[i].isSpace())
            return false;
    const QStringView payload = QStringView(text).mid(q1 + 3, end - (q1 + 3));
    const QByteArray charset = QStringView(text).mid(at + 2, q1 - (at + 2)).toLatin1();
    QByteArray bytes;
    if (encoding == QLatin1Char('Q')) {
        if (!decodeQ(payload, &bytes))
            return false;
    } else if (encoding == QLatin1Char('B')) {
        if (!decodeB(payload, &bytes))
            return false;
    } else {
        return false;
    }
    if (!decodeCharset(charset, bytes, decoded))
        return false;
    *after = end + 2;
    return true;
}

// Follows decoded text as it grows and says when it is sure to be longer
// than maxLength characters once the spaces at its ends are removed: a
// character other than a space stands maxLength or more past the first
// one. Each character is looked at once.
class LengthWatch {
public:
    explicit LengthWatch(qsizetype maxLength) : m_max(maxLength) {}
    // finalLength: how much of text can no longer change.
    bool longEnough(const QString &text, qsizetype finalLength)
    {
        for (; m_max >= 0 && m_scanned < finalLength; ++m_scanned) {
            if (text[m_scanned] == QLatin1Char(' '))
                continue;
            if (m_first < 0)
                m_first = m_scanned;
            else if (m_scanned >= m_first + m_max)
                return true;
        }
        return false;
    }

private:
    qsizetype m_max;
    qsizetype m_scanned = 0;
    qsizetype m_first = -1;
};

// With maxLength, decoding stops as soon as the text is sure to be cut
// there: what comes later cannot change the field as shown.
QString decodeHeaderText(const QByteArray &raw, qsizetype maxLength)
{
    const QString text = decodeUtf8OrWindows1252(raw);
    if (!text.contains(QLatin1String("=?")))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    qsizetype lastWordEnd = -1; // end of the previous decoded word, for joining
    LengthWatch watch(maxLength);
    while (i < text.size()) {
        // White space after a decoded word may still go, the rest is final.
        if (watch.longEnough(out, lastWordEnd >= 0 ? out.size() - (i - lastWordEnd) : out.size()))
            break;
        const qsizetype at = text.indexOf(QLatin1String("=?"), i);
        const qsizetype stop = at < 0 ? text.size() : at;
        // Plain text up to the next candidate goes over as it stands.
        if (stop > i) {
            const QStringView plain = QStringView(text).mid(i, stop - i);
            if (!plain.trimmed().isEmpty())
                lastWordEnd = -1;
            out += plain;
            i = stop;
        }
        if (at < 0)
            break;
        QString decoded;
        qsizetype after = 0;
        if (encodedWordAt(text, at, &decoded, &after)) {
            // White space between two adjacent encoded-words is not shown.
            if (lastWordEnd >= 0)
                out.chop(at - lastWordEnd);
            out += decoded;
            i = after;
            lastWordEnd = after;
        } else {
            out += text[at];
            i = at + 1;
            lastWordEnd = -1;
        }
    }
    return out;
}

} // namespace

QString DecodeHeaderText(const QByteArray &raw)
{
    return decodeHeaderText(raw, -1);
}

QString HeaderField(QByteArrayView header, QByteArrayView name)
{
    if (name.endsWith(':'))
        name.chop(1);
    if (name.isEmpty())
        return QString();
    return HeaderFieldText(MailHeader::field(header, name));
}

QString HeaderFieldText(const QByteArray &rawValue)
{
    QString text = decodeHeaderText(rawValue, kMaxFieldLength);
    // One line wherever it is shown: a sender must not be able to write a
    // line of its own into a notice or a list cell (an encoded line break).
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    qsizetype first = 0, last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return CutText(text.mid(first, last - first), kMaxFieldLength);
}
