/*
 * Formats a row's held values for display: senderName cuts a "From:" value to its display name or
 * address, receivedText reads a "Date:" value through MailDate and picks time, day and month or
 * short date against the clock's today, and sizeText and junkText make the size and score columns.
 * The day-month and short-time formats are the locale's own with one field cut out by
 * withoutField, which splits a format into fields, quoted literals and separators.
 */
#include "ListTexts.h"

#include "MailDate.h"

#include <QList>

namespace {

// A quoted display name without its quotes and with its quoted pairs
// undone; any other text unchanged.
QString unquoted(const QString &name)
{
    // Only a value that starts and ends with a double quote is undone; "\"Lee, Ann\"" gives "Lee,
    // Ann". A backslash is dropped and the character after it kept as it is, except a backslash
    // right before the closing quote, which stays.
    if (name.size() < 2 || !name.startsWith(QLatin1Char('"')) || !name.endsWith(QLatin1Char('"')))
        return name;
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 1; i < name.size() - 1; ++i) {
        if (name[i] == QLatin1Char('\\') && i + 1 < name.size() - 1)
            ++i;
        out += name[i];
    }
    return out.trimmed();
}

// One piece of a date format: a field ("yyyy", "MM"), a quoted literal
// ("'г'") or the separators between them (". ", "/").
struct FormatPiece {
    enum Kind { Field, Literal, Separator } kind;
    QString text;
};

QList<FormatPiece> formatPieces(const QString &format)
{
    QList<FormatPiece> pieces;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        qsizetype end = i + 1;
        FormatPiece::Kind kind = FormatPiece::Separator;
        // A quote opens a literal that runs through the next quote, or to the end of the format
        // when none closes it; the quotes stay in the piece's text.
        if (c == QLatin1Char('\'')) {
            kind = FormatPiece::Literal;
            while (end < format.size() && format[end] != QLatin1Char('\''))
                ++end;
            end = qMin(end + 1, format.size());
        } else if (c.isLetter()) {
            // A field is a run of one repeated letter, so "MMM" is one piece and "Md" two.
            kind = FormatPiece::Field;
            while (end < format.size() && format[end] == c)
                ++end;
        } else {
            // A separator runs up to the next letter or quote.
            while (end < format.size() && !format[end].isLetter() &&
                   format[end] != QLatin1Char('\''))
                ++end;
        }
        pieces.append({kind, format.mid(i, end - i)});
        i = end;
    }
    return pieces;
}

// The format without the field of this letter ("yyyy", "ss"), the word
// that belongs to it ("yy 'г'.") and the separator that joins it to the
// others.
QString withoutField(const QString &format, QChar letter)
{
    QList<FormatPiece> pieces = formatPieces(format);
    qsizetype field = -1;
    // The loop keeps the last field whose letter matches, not the first.
    for (qsizetype i = 0; i < pieces.size(); ++i)
        if (pieces[i].kind == FormatPiece::Field && pieces[i].text.startsWith(letter))
            field = i;
    if (field < 0)
        return format;
    qsizetype first = field;
    qsizetype last = field;
    // A field followed by a blank and a literal takes both with it. Worked: "h:mm:ss AP" splits
    // into h, ":", mm, ":", ss, " ", AP; ss has no literal after it, so only the ":" before it
    // goes and "h:mm AP" remains.
    if (last + 2 < pieces.size() && pieces[last + 1].kind == FormatPiece::Separator &&
        pieces[last + 1].text.trimmed().isEmpty() && pieces[last + 2].kind == FormatPiece::Literal)
        last += 2;
    // The separator before the field goes with it; a field at the start takes the separator after
    // it instead, so "yyyy-MM-dd" gives "MM-dd".
    if (first > 0 && pieces[first - 1].kind == FormatPiece::Separator)
        --first;
    else if (last + 1 < pieces.size() && pieces[last + 1].kind == FormatPiece::Separator)
        ++last;
    pieces.remove(first, last - first + 1);
    QString out;
    for (const FormatPiece &piece : pieces)
        out += piece.text;
    return out.trimmed();
}

} // namespace

namespace ListTexts {

QString senderName(const QString &from)
{
    const QString value = from.trimmed();
    if (value.endsWith(QLatin1Char('>'))) {
        const qsizetype open = value.lastIndexOf(QLatin1Char('<'));
        if (open >= 0) {
            const QString name = unquoted(value.left(open).trimmed());
            if (!name.isEmpty())
                return name;
            const QString address = value.mid(open + 1, value.size() - open - 2).trimmed();
            return address.isEmpty() ? value : address;
        }
    }
    // The older form: the address, then the name as a comment.
    if (value.endsWith(QLatin1Char(')'))) {
        const qsizetype open = value.indexOf(QLatin1Char('('));
        if (open > 0) {
            const QString name = value.mid(open + 1, value.size() - open - 2).trimmed();
            return name.isEmpty() ? value.left(open).trimmed() : name;
        }
    }
    return value;
}

QString dayMonthFormat(const QLocale &locale)
{
    const QString format = withoutField(locale.dateFormat(QLocale::ShortFormat), QLatin1Char('y'));
    // When cutting the year leaves no day or no month field, "d MMM" is used instead.
    return format.contains(QLatin1Char('d')) && format.contains(QLatin1Char('M'))
               ? format
               : QStringLiteral("d MMM");
}

QString shortTimeFormat(const QLocale &locale)
{
    return withoutField(locale.timeFormat(QLocale::ShortFormat), QLatin1Char('s'));
}

QString receivedText(const QString &date, const Clock &clock)
{
    const std::optional<qint64> instant = MailDate::parse(date);
    if (!instant)
        return date;
    const QDateTime when = QDateTime::fromSecsSinceEpoch(*instant, clock.zone);
    if (!when.isValid())
        return date;
    // Today is the clock's now seen in the clock's zone, so both sides of each comparison are
    // dates in one zone.
    const QDate today = clock.now().toTimeZone(clock.zone).date();
    if (when.date() == today)
        return clock.locale.toString(when.time(), shortTimeFormat(clock.locale));
    if (when.date().year() == today.year())
        return clock.locale.toString(when.date(), dayMonthFormat(clock.locale));
    return clock.locale.toString(when.date(), QLocale::ShortFormat);
}

QString sizeText(qint64 octets)
{
    if (octets < 0)
        return QString();
    // Written so that no step can overflow, up to the largest qint64.
    const qint64 kilobytes = octets / 1000 + (octets % 1000 != 0 ? 1 : 0);
    return QString::number(kilobytes) + QLatin1Char('K');
}

QString junkText(int percent, bool junkBand)
{
    if (percent < 0)
        return QString();
    const QString number = QString::number(percent) + QLatin1Char('%');
    return junkBand ? number + QStringLiteral(" junk") : number;
}

} // namespace ListTexts
