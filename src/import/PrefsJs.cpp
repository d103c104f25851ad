/*
 * Scans prefs.js text with one forward cursor, m_i, collecting results into m_read. run repeatedly
 * skips blanks and comments, then tries one user_pref statement, whose helpers take, word, string
 * and value each skip blanks first. A failed statement is counted, and the cursor jumps to the end
 * of its line so reading resumes on the next line. A statement that parses but is too long is
 * consumed and dropped without being counted. keep then filters the names by prefix and caps how
 * many distinct names are kept.
 */
#include "PrefsJs.h"

QString PrefValue::asText() const
{
    // Each type writes out its own member; the last return is reached only for a value outside the
    // enum.
    switch (type) {
    case Type::String:
        return text;
    case Type::Integer:
        return QString::number(number);
    case Type::Boolean:
        return flag ? QStringLiteral("true") : QStringLiteral("false");
    }
    return text;
}

namespace PrefsJs {

namespace {

class Parser {
public:
    Parser(QByteArrayView s, const QStringList &prefixes) : m_s(s), m_prefixes(prefixes) {}

    PrefsRead run()
    {
        for (;;) {
            skipBlanks();
            if (atEnd())
                break;
            const qsizetype start = m_i;
            // statement may have moved the cursor anywhere up to where it failed.
            if (!statement()) {
                ++m_read.malformed;
                // On to the next line; never back, so each byte is looked
                // at a bounded number of times.
                m_i = std::max(m_i, start + 1);
                while (!atEnd() && m_s[m_i] != '\n')
                    ++m_i;
            }
        }
        return std::move(m_read);
    }

private:
    bool atEnd() const { return m_i >= m_s.size(); }
    char peek(qsizetype ahead = 0) const
    {
        // Gives '\0' past the end; callers also check atEnd, since the text itself may hold a NUL
        // byte.
        return m_i + ahead < m_s.size() ? m_s[m_i + ahead] : '\0';
    }

    // Blanks and the three kinds of comments.
    void skipBlanks()
    {
        while (!atEnd()) {
            const char c = m_s[m_i];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++m_i;
            } else if (c == '#' || (c == '/' && peek(1) == '/')) {
                while (!atEnd() && m_s[m_i] != '\n')
                    ++m_i;
            } else if (c == '/' && peek(1) == '*') {
                m_i += 2;
                while (!atEnd() && !(m_s[m_i] == '*' && peek(1) == '/'))
                    ++m_i;
                m_i = std::min(m_s.size(), m_i + 2);
            } else {
                return;
            }
        }
    }

    bool take(char c)
    {
        skipBlanks();
        // atEnd is checked as well, so asking for '\0' past the end fails.
        if (peek() != c || atEnd())
            return false;
        ++m_i;
        return true;
    }

    static bool isWordChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    }

    bool word(QByteArrayView w)
    {
        skipBlanks();
        // Case-sensitive, and the match must not run into a word character: true is taken in
        // "true)" but not in "trueish".
        if (m_s.size() - m_i < w.size() || m_s.sliced(m_i, w.size()) != w ||
            isWordChar(peek(w.size())))
            return false;
        m_i += w.size();
        return true;
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // n hex digits at the cursor, or -1.
    int hex(int n)
    {
        int v = 0;
        for (int k = 0; k < n; ++k) {
            const int d = hexValue(peek());
            // On a bad digit the cursor stays after the digits already read, and the caller fails.
            if (d < 0 || atEnd())
                return -1;
            v = v * 16 + d;
            ++m_i;
        }
        return v;
    }

    static void appendCodePoint(QByteArray &out, char32_t cp)
    {
        // Encodes the code point as UTF-8, so \xE9 becomes the two bytes of U+00E9, not one raw
        // byte.
        out += QString::fromUcs4(&cp, 1).toUtf8();
    }

    // A quoted string; *tooLong when it is longer than kept strings are.
    bool string(QByteArray *out, bool *tooLong)
    {
        skipBlanks();
        const char quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++m_i;
        *tooLong = false;
        out->clear();
        // Once a piece would pass kMaxStringLength, the text is emptied and later pieces are
        // ignored. Reading still goes on to the closing quote so the statement stays in step.
        const auto add = [&](QByteArrayView bytes) {
            if (out->size() + bytes.size() > kMaxStringLength) {
                *tooLong = true;
                out->clear();
            }
            if (!*tooLong)
                out->append(bytes);
        };
        while (!atEnd()) {
            const char c = m_s[m_i++];
            if (c == quote)
                return true;
            // A string cannot span lines; a raw newline, CR or NUL fails it.
            if (c == '\n' || c == '\r' || c == '\0')
                return false;
            if (c != '\\') {
                add(QByteArrayView(&c, 1));
                continue;
            }
            if (atEnd())
                return false;
            const char e = m_s[m_i++];
            QByteArray piece;
            switch (e) {
            case '\\':
            case '"':
            case '\'':
                piece = QByteArray(1, e);
                break;
            case 'n':
                piece = "\n";
                break;
            case 'r':
                piece = "\r";
                break;
            case 't':
                piece = "\t";
                break;
            case 'x': {
                const int v = hex(2);
                if (v < 0)
                    return false;
                appendCodePoint(piece, char32_t(v));
                break;
            }
            case 'u': {
                int v = hex(4);
                if (v < 0)
                    return false;
                if (v >= 0xD800 && v <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
                    const qsizetype back = m_i;
                    m_i += 2;
                    const int low = hex(4);
                    // If the second escape is no low half, or not hex, the cursor is rewound and
                    // the high half becomes U+FFFD.
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        m_i = back; // read as an escape of its own
                        v = 0xFFFD;
                    }
                } else if (v >= 0xD800 && v <= 0xDFFF) {
                    v = 0xFFFD; // a lone half of a pair
                }
                appendCodePoint(piece, char32_t(v));
                break;
            }
            // Any other escape, \0 or \b among them, fails the statement.
            default:
                return false;
            }
            add(piece);
        }
        // The text ended before the closing quote.
        return false;
    }

    bool value(PrefValue *v, bool *tooLong)
    {
        skipBlanks();
        const char c = peek();
        *tooLong = false;
        if (c == '"' || c == '\'') {
            QByteArray bytes;
            if (!string(&bytes, tooLong))
                return false;
            v->type = PrefValue::Type::String;
            v->text = QString::fromUtf8(bytes);
            return true;
        }
        if (word("true")) {
            v->type = PrefValue::Type::Boolean;
            v->flag = true;
            return true;
        }
        if (word("false")) {
            v->type = PrefValue::Type::Boolean;
            v->flag = false;
            return true;
        }
        bool negative = false;
        // The sign must touch the digits: "- 5" fails, since no blanks are skipped after the sign.
        if (c == '-' || c == '+') {
            negative = c == '-';
            ++m_i;
        }
        const qsizetype start = m_i;
        qint64 n = 0;
        while (!atEnd() && m_s[m_i] >= '0' && m_s[m_i] <= '9') {
            // At most 18 digits, so n stays below 10^18 and fits in qint64; a 19th digit fails the
            // statement.
            if (m_i - start >= 18)
                return false; // beyond what a preference's number holds
            n = n * 10 + (m_s[m_i] - '0');
            ++m_i;
        }
        // No digits, a lone sign, or digits running into a letter as in 12px all fail.
        if (m_i == start || isWordChar(peek()))
            return false;
        v->type = PrefValue::Type::Integer;
        v->number = negative ? -n : n;
        return true;
    }

    bool statement()
    {
        // Blanks and comments may stand between the tokens; any other call, such as pref(...),
        // counts as malformed.
        if (!word("user_pref") || !take('('))
            return false;
        QByteArray name;
        bool nameTooLong = false;
        if (!string(&name, &nameTooLong) || !take(','))
            return false;
        PrefValue v;
        bool valueTooLong = false;
        if (!value(&v, &valueTooLong) || !take(')') || !take(';'))
            return false;
        // Well-formed but too long: returning true keeps it from being counted as malformed, and
        // nothing is kept.
        if (nameTooLong || valueTooLong || name.size() > kMaxNameLength)
            return true;
        keep(QString::fromUtf8(name), std::move(v));
        return true;
    }

    void keep(const QString &name, PrefValue &&v)
    {
        bool wanted = false;
        // An empty prefix list keeps nothing, and an empty prefix keeps every name.
        for (const QString &prefix : m_prefixes)
            wanted = wanted || name.startsWith(prefix);
        if (!wanted)
            return;
        // A name already kept can still be replaced at the cap, so the later statement wins; only
        // new names are refused.
        if (!m_read.prefs.contains(name) && m_read.prefs.size() >= kMaxKept) {
            m_read.full = true;
            return;
        }
        m_read.prefs.insert(name, std::move(v));
    }

    QByteArrayView m_s;
    const QStringList &m_prefixes;
    qsizetype m_i = 0;
    PrefsRead m_read;
};

} // namespace

PrefsRead parse(QByteArrayView text, const QStringList &prefixes)
{
    // A fresh Parser for each call, so no count or preference carries over from one text to the
    // next.
    return Parser(text, prefixes).run();
}

} // namespace PrefsJs
