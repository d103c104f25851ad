/*
 * Parses an authentication results header value into an authserv-id and a list of method results
 * with their properties. A Reader walks the bytes with one index, skips blanks and nested comments
 * between tokens, and marks itself failed rather than stopping. readResult reads one result after
 * a ';', and parse chains the results together. Any slip in the grammar, a version other than 1,
 * or a length, result count or property count over its limit rejects the whole value. A lone
 * "none" after the id gives an empty result list.
 */
#include "AuthenticationResults.h"

// Linear search: the first property of that name wins, and a missing one gives a null QString.
QString AuthResult::property(QStringView name) const
{
    for (const auto &[key, value] : properties) {
        if (key == name)
            return value;
    }
    return QString();
}

namespace AuthenticationResultsParser {

namespace {

class Reader {
public:
    explicit Reader(QByteArrayView text) : m_s(text) {}

    bool atEnd() const { return m_i >= m_s.size(); }
    char peek() const { return atEnd() ? '\0' : m_s[m_i]; }
    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }

    bool take(char c)
    {
        // atEnd is tested too, because peek gives '\0' at the end, which would otherwise match
        // take('\0').
        if (peek() != c || atEnd())
            return false;
        ++m_i;
        return true;
    }

    // Blanks, line ends and comments (RFC 5322 CFWS).
    void skipCfws()
    {
        // Stops once a comment has failed, leaving the index where the comment reading broke off.
        while (!atEnd() && !m_failed) {
            const char c = m_s[m_i];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++m_i;
            } else if (c == '(') {
                skipComment();
            } else {
                return;
            }
        }
    }

    // ALPHA *(ALPHA / DIGIT / "-"), in small letters; empty when none.
    QString keyword()
    {
        const qsizetype start = m_i;
        // A keyword must start with a letter; anything else leaves the index where it was and
        // gives empty without failing.
        if (atEnd() || !isAlpha(m_s[m_i]))
            return QString();
        while (!atEnd() && (isAlpha(m_s[m_i]) || isDigit(m_s[m_i]) || m_s[m_i] == '-'))
            ++m_i;
        // Lowered, so "SPF" and "spf" compare alike.
        return QString::fromLatin1(m_s.sliced(start, m_i - start)).toLower();
    }

    QString digits()
    {
        const qsizetype start = m_i;
        while (!atEnd() && isDigit(m_s[m_i]))
            ++m_i;
        return QString::fromLatin1(m_s.sliced(start, m_i - start));
    }

    // token / quoted-string (RFC 2045); empty and failed when neither.
    QString value()
    {
        if (peek() == '"')
            return quoted();
        const qsizetype start = m_i;
        while (!atEnd() && isTokenChar(m_s[m_i]))
            ++m_i;
        // No token character at all, e.g. at ';', is a failure, unlike keyword(), which returns
        // empty without failing.
        if (m_i == start)
            fail();
        return QString::fromUtf8(m_s.sliced(start, m_i - start));
    }

    // A property's value: a quoted string, or what runs up to a blank, a
    // ';' or a comment. Real servers write base64 ("header.b=a/B+c=") and
    // addresses ("smtp.mailfrom=ann@x.org") there, which no token holds.
    QString propertyValue()
    {
        if (peek() == '"')
            return quoted();
        const qsizetype start = m_i;
        while (!atEnd()) {
            const auto c = static_cast<unsigned char>(m_s[m_i]);
            // '=', '@', '/' and '+' pass, so after "header.b=" the text "a/B+c=;" gives "a/B+c=".
            if (c <= ' ' || c == 0x7f || c == ';' || c == '(' || c == ')' || c == '"')
                break;
            ++m_i;
        }
        if (m_i == start)
            fail();
        return QString::fromUtf8(m_s.sliced(start, m_i - start));
    }

private:
    static bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isTokenChar(char ch)
    {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= ' ' || c == 0x7f)
            return false;
        return !QByteArrayView("()<>@,;:\\\"/[]?=").contains(ch);
    }

    QString quoted()
    {
        // Entered only where peek has seen '"'.
        ++m_i; // the opening '"'
        QByteArray out;
        while (!atEnd()) {
            const char c = m_s[m_i++];
            if (c == '"')
                return QString::fromUtf8(out);
            // A backslash keeps the next byte as it is; a backslash at the very end leaves the
            // string unclosed, which fails.
            if (c == '\\') {
                if (atEnd())
                    break;
                out += m_s[m_i++];
            } else {
                out += c;
            }
        }
        fail();
        return QString();
    }

    void skipComment()
    {
        // The first '(' raises the depth to 1, and the matching ')' brings it back to 0; e.g. "(a
        // (b) c)" returns after its last ')'. Going deeper than kMaxCommentDepth, or reaching the
        // end unclosed, fails.
        int depth = 0;
        while (!atEnd()) {
            const char c = m_s[m_i++];
            if (c == '\\') {
                if (atEnd())
                    break;
                // An escaped byte, '(' or ')' included, leaves the depth alone.
                ++m_i;
            } else if (c == '(') {
                if (++depth > kMaxCommentDepth)
                    break;
            } else if (c == ')') {
                if (--depth == 0)
                    return;
            }
        }
        fail();
    }

    QByteArrayView m_s;
    qsizetype m_i = 0;
    bool m_failed = false;
};

// methodspec [reasonspec] *propspec, after the ';'.
std::optional<AuthResult> readResult(Reader &r)
{
    AuthResult result;
    r.skipCfws();
    result.method = r.keyword();
    if (result.method.isEmpty())
        return std::nullopt;
    r.skipCfws();
    // An optional version after the method, e.g. "dkim/1=pass"; it must be digits and is not kept.
    if (r.take('/')) { // method-version
        r.skipCfws();
        if (r.digits().isEmpty())
            return std::nullopt;
        r.skipCfws();
    }
    if (!r.take('='))
        return std::nullopt;
    r.skipCfws();
    result.result = r.keyword();
    if (result.result.isEmpty())
        return std::nullopt;
    for (;;) {
        r.skipCfws();
        if (r.failed())
            return std::nullopt;
        // The end of the text or the next ';' ends this result; parse takes the ';'.
        if (r.atEnd() || r.peek() == ';')
            return result;
        const QString word = r.keyword();
        if (word.isEmpty())
            return std::nullopt;
        r.skipCfws();
        if (r.take('.')) {
            r.skipCfws();
            const QString property = r.keyword();
            if (property.isEmpty())
                return std::nullopt;
            r.skipCfws();
            if (!r.take('='))
                return std::nullopt;
            r.skipCfws();
            const QString value = r.propertyValue();
            if (r.failed() || result.properties.size() >= kMaxProperties)
                return std::nullopt;
            // Stored under "ptype.property", e.g. "smtp.mailfrom", the name AuthResult::property
            // looks up.
            result.properties.append({word + QLatin1Char('.') + property, value});
        } else if (r.take('=')) {
            // "reason=..." and the extra words some servers add
            // ("action=none"): read and left aside.
            r.skipCfws();
            r.value();
            if (r.failed())
                return std::nullopt;
        } else {
            // A word followed by neither '.' nor '=' rejects the whole result.
            return std::nullopt;
        }
    }
}

} // namespace

std::optional<AuthenticationResults> parse(QByteArrayView value)
{
    // Checked on the raw bytes before any parsing, so an oversized value is never scanned.
    if (value.size() > kMaxValueLength)
        return std::nullopt;
    Reader r(value);
    AuthenticationResults out;
    r.skipCfws();
    out.authservId = r.value();
    if (r.failed() || out.authservId.isEmpty())
        return std::nullopt;
    r.skipCfws();
    const QString version = r.digits();
    // A missing version counts as 1.
    if (!version.isEmpty() && version.toInt() != 1)
        return std::nullopt; // a version we cannot read is ignored
    r.skipCfws();
    if (r.failed())
        return std::nullopt;
    bool any = false;
    while (r.take(';')) {
        r.skipCfws();
        if (r.failed())
            return std::nullopt;
        // A trailing ';' is allowed only after a result; "id;" alone goes on to readResult and
        // fails there.
        if (r.atEnd() && any)
            break; // a ';' after the last result
        if (!any) {
            // "; none": nothing was checked.
            Reader probe = r;
            if (probe.keyword() == QLatin1String("none")) {
                probe.skipCfws();
                if (probe.atEnd() && !probe.failed())
                    return out;
            }
        }
        const std::optional<AuthResult> result = readResult(r);
        // A result beyond kMaxResults rejects the value rather than being dropped.
        if (!result || out.results.size() >= kMaxResults)
            return std::nullopt;
        out.results.append(*result);
        any = true;
    }
    r.skipCfws();
    // A value with no ';' after the id, e.g. "example.net spf=pass", reaches here with no result
    // and is rejected.
    if (!any || !r.atEnd() || r.failed())
        return std::nullopt;
    return out;
}

} // namespace AuthenticationResultsParser
