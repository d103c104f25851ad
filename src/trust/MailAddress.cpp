#include "MailAddress.h"

#include <QList>
#include <QUrl>

namespace MailAddresses {

namespace {

// Comments nest; beyond this depth a value is refused rather than followed.
constexpr int kMaxCommentDepth = 32;

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

bool isAtext(QChar c)
{
    if (c.unicode() >= 0x80)
        return c != QChar::ReplacementCharacter && !c.isSpace() &&
               c.category() != QChar::Other_Control && c.category() != QChar::Other_Format;
    if (c.isLetterOrNumber())
        return true;
    return QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(c);
}

// Skips a quoted string starting at i (on the '"'); the index after it, or
// -1 when it does not end.
qsizetype skipQuoted(QStringView s, qsizetype i)
{
    for (++i; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\'))
            ++i;
        else if (s[i] == QLatin1Char('"'))
            return i + 1;
    }
    return -1;
}

// Skips a comment starting at i (on the '('), nested ones included.
qsizetype skipComment(QStringView s, qsizetype i)
{
    int depth = 0;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('(')) {
            if (++depth > kMaxCommentDepth)
                return -1;
        } else if (c == QLatin1Char(')')) {
            if (--depth == 0)
                return i + 1;
        }
    }
    return -1;
}

std::optional<QString> normalLocal(QStringView local)
{
    if (local.isEmpty())
        return std::nullopt;
    QString out;
    if (local.size() >= 2 && local.front() == QLatin1Char('"') &&
        local.back() == QLatin1Char('"')) {
        for (qsizetype i = 1; i + 1 < local.size(); ++i) {
            QChar c = local[i];
            if (c == QLatin1Char('\\') && i + 2 < local.size())
                c = local[++i];
            if (c == QChar::ReplacementCharacter || c.category() == QChar::Other_Control)
                return std::nullopt;
            out += c;
        }
        if (out.isEmpty())
            return std::nullopt;
        return out.toLower();
    }
    bool dotAllowed = false;
    for (const QChar c : local) {
        if (c == QLatin1Char('.')) {
            if (!dotAllowed)
                return std::nullopt;
            dotAllowed = false;
        } else if (isAtext(c)) {
            dotAllowed = true;
        } else {
            return std::nullopt;
        }
    }
    if (!dotAllowed)
        return std::nullopt; // ends with a dot
    return local.toString().toLower();
}

// "local@domain" without comments or blanks around its parts.
std::optional<MailAddress> parseAddrSpec(QStringView spec)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < spec.size(); ++i) {
        if (spec[i] == QLatin1Char('"')) {
            i = skipQuoted(spec, i);
            if (i < 0)
                return std::nullopt;
            --i;
        } else if (spec[i] == QLatin1Char('@')) {
            at = i;
        }
    }
    if (at <= 0 || spec.size() > kMaxAddressLength)
        return std::nullopt;
    const QStringView domainText = spec.sliced(at + 1);
    if (domainText.startsWith(QLatin1Char('[')))
        return std::nullopt; // an address literal names no domain to trust
    const std::optional<QString> local = normalLocal(spec.first(at));
    const std::optional<QString> domain = normalDomain(domainText);
    if (!local || !domain)
        return std::nullopt;
    return MailAddress{*local, *domain};
}

// The text of one mailbox with its comments and blanks taken out (quoted
// strings kept as they are). Blanks may stand around "." and "@" only
// (the obsolete "ann . lee @ x.org"); between two words they stay, so that
// "Ann Lee ann@x.org" is no address rather than annleeann@x.org.
std::optional<QString> withoutComments(QStringView s)
{
    QString out;
    out.reserve(s.size());
    bool gap = false; // blanks or a comment since the last character kept
    const auto keep = [&](QChar c) {
        if (gap && !out.isEmpty() && out.back() != QLatin1Char('.') &&
            out.back() != QLatin1Char('@') && c != QLatin1Char('.') && c != QLatin1Char('@'))
            out += QLatin1Char(' ');
        gap = false;
    };
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c == QLatin1Char('(')) {
            i = skipComment(s, i);
            if (i < 0)
                return std::nullopt;
            gap = true;
        } else if (c == QLatin1Char('"')) {
            const qsizetype end = skipQuoted(s, i);
            if (end < 0)
                return std::nullopt;
            keep(c);
            out += s.sliced(i, end - i);
            i = end;
        } else if (isSpace(c)) {
            gap = true;
            ++i;
        } else {
            keep(c);
            out += c;
            ++i;
        }
    }
    return out;
}

std::optional<MailAddress> mailboxOf(QStringView segment)
{
    // At most one angle address; the display name before it never counts.
    qsizetype open = -1, close = -1;
    for (qsizetype i = 0; i < segment.size(); ++i) {
        const QChar c = segment[i];
        if (c == QLatin1Char('"')) {
            i = skipQuoted(segment, i);
            if (i < 0)
                return std::nullopt;
            --i;
        } else if (c == QLatin1Char('(')) {
            i = skipComment(segment, i);
            if (i < 0)
                return std::nullopt;
            --i;
        } else if (c == QLatin1Char('<')) {
            if (open >= 0)
                return std::nullopt;
            open = i;
            // Inside the brackets only quoted strings and comments nest.
            for (++i; i < segment.size() && segment[i] != QLatin1Char('>'); ++i) {
                if (segment[i] == QLatin1Char('"')) {
                    i = skipQuoted(segment, i);
                    if (i < 0)
                        return std::nullopt;
                    --i;
                }
            }
            if (i >= segment.size())
                return std::nullopt;
            close = i;
        } else if (c == QLatin1Char('>')) {
            return std::nullopt;
        }
    }
    QStringView spec = segment;
    if (open >= 0) {
        spec = segment.sliced(open + 1, close - open - 1);
        // An obsolete route ("@relay:bob@x") leads to the address.
        const qsizetype colon = spec.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0 && spec.startsWith(QLatin1Char('@')))
            spec = spec.sliced(colon + 1);
    }
    const std::optional<QString> bare = withoutComments(spec);
    if (!bare)
        return std::nullopt;
    return parseAddrSpec(*bare);
}

} // namespace

std::optional<MailAddress> singleMailbox(QByteArrayView fromValue)
{
    // A From value longer than any sane one is not read.
    if (fromValue.size() > 4096)
        return std::nullopt;
    const QString value = QString::fromUtf8(fromValue);
    const QStringView s(value);
    QList<QStringView> segments;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('"')) {
            i = skipQuoted(s, i);
            if (i < 0)
                return std::nullopt;
            --i;
        } else if (c == QLatin1Char('(')) {
            i = skipComment(s, i);
            if (i < 0)
                return std::nullopt;
            --i;
        } else if (c == QLatin1Char('<')) {
            while (i < s.size() && s[i] != QLatin1Char('>')) {
                if (s[i] == QLatin1Char('"')) {
                    i = skipQuoted(s, i);
                    if (i < 0)
                        return std::nullopt;
                } else {
                    ++i;
                }
            }
        } else if (c == QLatin1Char(':') || c == QLatin1Char(';')) {
            return std::nullopt; // a group names no single sender
        } else if (c == QLatin1Char(',')) {
            segments << s.sliced(start, i - start);
            start = i + 1;
        }
    }
    segments << s.sliced(start);
    std::optional<MailAddress> found;
    for (const QStringView segment : segments) {
        if (segment.trimmed().isEmpty())
            continue;
        if (found)
            return std::nullopt; // several mailboxes
        found = mailboxOf(segment);
        if (!found)
            return std::nullopt;
    }
    return found;
}

std::optional<MailAddress> parseAddress(QStringView text)
{
    QStringView t = text.trimmed();
    if (t.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        t = t.sliced(7);
    return singleMailbox(t.toUtf8());
}

std::optional<QString> normalDomain(QStringView text)
{
    QStringView d = text.trimmed();
    if (d.endsWith(QLatin1Char('.')))
        d.chop(1);
    if (d.isEmpty() || d.size() > 253 || d.startsWith(QLatin1Char('.')) ||
        d.contains(QLatin1String("..")))
        return std::nullopt;
    bool ascii = true;
    for (const QChar c : d) {
        if (c.unicode() < 0x80) {
            if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('.') &&
                c != QLatin1Char('_'))
                return std::nullopt;
        } else if (!c.isLetterOrNumber() && c.category() != QChar::Mark_NonSpacing &&
                   c.category() != QChar::Mark_SpacingCombining) {
            return std::nullopt;
        } else {
            ascii = false;
        }
    }
    // Most domains are ASCII already: their form is their small letters.
    // Others take the IDNA round, which also refuses what cannot be one.
    QString out;
    if (ascii) {
        out = d.toString().toLower();
    } else {
        const QByteArray ace = QUrl::toAce(d.toString());
        if (ace.isEmpty())
            return std::nullopt;
        out = QString::fromLatin1(ace).toLower();
    }
    for (const QStringView label : QStringView(out).split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > 63)
            return std::nullopt;
    }
    return out;
}

bool isWithin(QStringView domain, QStringView parent)
{
    if (parent.isEmpty() || domain.size() < parent.size())
        return false;
    if (domain.size() == parent.size())
        return domain.compare(parent, Qt::CaseInsensitive) == 0;
    return domain.endsWith(parent, Qt::CaseInsensitive) &&
           domain[domain.size() - parent.size() - 1] == QLatin1Char('.');
}

} // namespace MailAddresses
