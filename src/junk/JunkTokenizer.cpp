/*
 * Turns a JunkMessage into a list of distinct tokens, each a field prefix followed by a value, and
 * turns such a token back into words a user can read. tokens() feeds the sender, subject,
 * priority, size band, structure hints and preview through helpers that all add into one
 * Collector, which drops repeats and stops at kMaxTokens, so fields added earlier win once the
 * limit is reached. Texts are first cut, case-folded and normalised by prepare(). addWords then
 * walks the text by code point, building words across connectors, reading links into domain tokens
 * and pairing characters of scripts written without spaces. describe() reverses the prefixes and
 * forms using the same constants and tables.
 */
#include "JunkTokenizer.h"

#include "JunkConstants.h"

#include <QSet>

using namespace JunkConstants;

namespace {

// describe() splits a token at its first colon, so each prefix ends in its only colon, while a
// value may hold further colons.
const QString kFrom = QStringLiteral("from:");
const QString kFromUser = QStringLiteral("fromuser:");
const QString kFromDomain = QStringLiteral("fromdom:");
const QString kName = QStringLiteral("name:");
const QString kSubject = QStringLiteral("subj:");
const QString kBody = QStringLiteral("body:");
const QString kUrl = QStringLiteral("url:");
const QString kPriority = QStringLiteral("prio:");
const QString kSize = QStringLiteral("size:");
const QString kHint = QStringLiteral("hint:");

// The hints, by their token value and what a user reads for them.
struct Hint {
    // value follows "hint:" in the token; words is what describe() returns for it.
    const char *value;
    const char *words;
};
constexpr Hint kHints[] = {
    {"no-message-id", "no Message-ID"},
    {"html-only", "HTML only"},
    {"no-text", "no text in the first lines"},
    {"attachment", "an attachment in the first lines"},
    {"no-sender", "no sender"},
    {"no-address", "no sender address"},
    {"address-in-name", "an address in the sender's name"},
    {"subject-capitals", "a subject in capitals"},
    {"subject-exclamation", "an exclamation mark in the subject"},
};

// Size bands by their upper edge in octets, and the token value.
struct SizeBand {
    // below is an exclusive edge and the first band that fits wins: 1500 octets is not below 1024
    // but is below 2048, so it gives "size:1k-2k".
    qint64 below;
    const char *value;
    const char *words;
};
constexpr SizeBand kSizeBands[] = {
    {1024, "<1k", "under 1 KB"},
    {2 * 1024, "1k-2k", "1 KB to 2 KB"},
    {5 * 1024, "2k-5k", "2 KB to 5 KB"},
    {10 * 1024, "5k-10k", "5 KB to 10 KB"},
    {20 * 1024, "10k-20k", "10 KB to 20 KB"},
    {50 * 1024, "20k-50k", "20 KB to 50 KB"},
    {100 * 1024, "50k-100k", "50 KB to 100 KB"},
    {500 * 1024, "100k-500k", "100 KB to 500 KB"},
    {2 * 1024 * 1024, "500k-2m", "500 KB to 2 MB"},
    {std::numeric_limits<qint64>::max(), ">2m", "over 2 MB"},
};

// Builds field plus value with a single allocation.
QString joined(const QString &field, QStringView value)
{
    QString token;
    token.reserve(field.size() + value.size());
    token += field;
    token += value;
    return token;
}

// A connector stays inside a word only when a word character follows it (addWords); the right
// single quotation mark is stored as an apostrophe.
bool isConnector(char32_t c)
{
    return c == '.' || c == '-' || c == '\'' || c == 0x2019 || c == '_';
}

// Scripts written without spaces between words.
bool isPairScript(char32_t c)
{
    // The iteration and length marks of Japanese belong to no one script.
    if (c == 0x3005 || c == 0x30fc || c == 0xff70)
        return true;
    // Every script listed starts at or above U+0E00, the start of Thai, so lower code points skip
    // the script lookup.
    if (c < 0x0e00)
        return false;
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return true;
    default:
        return false;
    }
}

// In ASCII only letters and digits count; outside it, combining marks count as well, so an accent
// stays with its letter.
bool isWordChar(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

bool isFormat(char32_t c)
{
    // Soft hyphens and zero-width characters hide words from a reader of
    // bytes, not from a reader of the screen: skip them.
    return c >= 0x80 && QChar::category(c) == QChar::Other_Format;
}

// Whitespace, quotes, brackets and the no-break space end a link.
bool isUrlEnd(char32_t c)
{
    return c <= ' ' || c == '<' || c == '>' || c == '"' || c == '\'' || c == '(' || c == ')' ||
           c == '[' || c == ']' || c == '{' || c == '}' || c == '|' || c == '\\' || c == '^' ||
           c == '`' || c == 0x00a0 || QChar::isSpace(c);
}

// The code point at i, and how many UTF-16 units it takes.
char32_t codePointAt(QStringView text, qsizetype i, int *units)
{
    // A surrogate without its partner is returned as it is, taking one unit.
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    *units = 1;
    return c.unicode();
}

// The start of a text, case-folded and compatibility-normalised (full-width
// letters, ligatures and the like read as the letters they show).
QString prepare(QStringView text, qsizetype maxChars)
{
    // A cut that splits a surrogate pair drops the orphaned high half. Text that is all ASCII is
    // only lowercased; any other text is NFKC-normalised and then case-folded, which can change
    // its length.
    if (text.size() > maxChars) {
        text = text.first(maxChars);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toString().toLower();
    return text.toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
}

// The set answers whether a token was seen and the list keeps first-seen order; once the limit is
// reached every further add is ignored.
class Collector {
public:
    explicit Collector(int limit) : m_limit(limit) { m_seen.reserve(limit); }

    bool full() const { return m_tokens.size() >= m_limit; }
    void add(const QString &token)
    {
        if (full())
            return;
        const qsizetype before = m_seen.size();
        m_seen.insert(token);
        if (m_seen.size() != before)
            m_tokens.append(token);
    }
    QStringList take() { return std::move(m_tokens); }

private:
    int m_limit;
    QSet<QString> m_seen;
    QStringList m_tokens;
};

// Words shorter than kMinWordLength are dropped. A word with no letters and more than four digits
// becomes its digit count, capped at 20, with a leading currency sign kept: "$12,500,000" gives
// "body:$#8". A word with letters, at least three digits and eight or more characters becomes
// "~code" with its length capped at 40 and rounded down to a multiple of 4, so "ab12cd34ef" gives
// "~code8". A word longer than kMaxWordLength keeps its first character and its length in tens,
// capped at 200. A number of four digits or fewer, such as "2024", stays a plain word.
void addWord(Collector &out, const QString &field, QStringView word)
{
    if (word.size() < kMinWordLength)
        return;
    qsizetype digits = 0;
    qsizetype letters = 0;
    for (QChar c : word) {
        if (c.isDigit())
            ++digits;
        else if (c.isLetter())
            ++letters;
    }
    if (letters == 0 && digits > 4) {
        // Long numbers (amounts, phone and order numbers) count by their
        // length only, with a currency sign that stands before them.
        QString token = field;
        if (!word.front().isDigit() && word.front().category() == QChar::Symbol_Currency)
            token += word.front();
        out.add(token + QLatin1Char('#') + QString::number(qMin<qsizetype>(digits, 20)));
        return;
    }
    if (letters > 0 && digits >= 3 && word.size() >= 8) {
        // Codes of letters and digits (tracking ids, references) are seen
        // once each; their kind and length are what repeats.
        out.add(field + QStringLiteral("~code") +
                QString::number(qMin<qsizetype>(word.size(), 40) / 4 * 4));
        return;
    }
    if (word.size() > kMaxWordLength) {
        out.add(
            joined(field + QLatin1Char('~'), word.first(word.front().isHighSurrogate() ? 2 : 1)) +
            QString::number(qMin<qsizetype>(word.size(), 200) / 10 * 10));
        return;
    }
    out.add(joined(field, word));
}

// A host and its parent domains, down to the top-level domain.
void addDomain(Collector &out, const QString &field, QStringView host)
{
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    while (host.startsWith(QLatin1Char('.')))
        host = host.sliced(1);
    if (host.isEmpty())
        return;
    for (QChar c : host) {
        if (!(c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return;
    }
    if (host.size() <= kMaxNameLength)
        out.add(joined(field, host));
    else
        out.add(field + QStringLiteral("~long"));
    int levels = 0;
    qsizetype dot = host.size();
    while (levels < kMaxDomainLevels && (dot = host.lastIndexOf(QLatin1Char('.'), dot - 1)) > 0) {
        const QStringView parent = host.sliced(dot + 1);
        if (!parent.isEmpty() && parent.size() <= kMaxNameLength)
            out.add(joined(field, parent));
        ++levels;
    }
}

// A link at i ("http://", "https://", "www."): adds its host and returns
// where the link ends, or i when there is none.
qsizetype readUrl(Collector &out, QStringView text, qsizetype i)
{
    const QStringView rest = text.sliced(i);
    qsizetype hostStart;
    if (rest.startsWith(QLatin1String("http://")))
        hostStart = i + 7;
    else if (rest.startsWith(QLatin1String("https://")))
        hostStart = i + 8;
    else if (rest.startsWith(QLatin1String("www.")))
        hostStart = i;
    else
        return i;
    qsizetype end = hostStart;
    while (end < text.size()) {
        int units = 1;
        if (isUrlEnd(codePointAt(text, end, &units)))
            break;
        end += units;
    }
    QStringView host = text.sliced(hostStart, end - hostStart);
    for (qsizetype k = 0; k < host.size(); ++k) {
        const QChar c = host[k];
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) {
            host.truncate(k);
            break;
        }
    }
    if (const qsizetype at = host.lastIndexOf(QLatin1Char('@')); at >= 0)
        host = host.sliced(at + 1);
    if (const qsizetype colon = host.indexOf(QLatin1Char(':')); colon >= 0)
        host.truncate(colon);
    addDomain(out, kUrl, host);
    return end;
}

// Two runs are built at once: word, for scripts with spaces, and pairs, for scripts without.
// Format characters are skipped without ending either run. Links are looked for only where a word
// would start with 'h' or 'w', and the walk stops as soon as the Collector is full.
void addWords(Collector &out, QStringView text, const QString &field, bool links)
{
    QString word;
    word.reserve(64);
    QString pairs; // a run of characters of a script without spaces
    auto flushWord = [&] {
        addWord(out, field, word);
        word.clear();
    };
    // Adds each overlapping pair of neighbouring characters, so a run of three characters gives
    // two tokens; a run of a single character is added on its own.
    auto flushPairs = [&] {
        qsizetype count = 0;
        qsizetype previous = -1;
        for (qsizetype k = 0; k < pairs.size();) {
            const qsizetype units = pairs[k].isHighSurrogate() && k + 1 < pairs.size() ? 2 : 1;
            if (previous >= 0)
                out.add(joined(field, QStringView(pairs).sliced(previous, k + units - previous)));
            previous = k;
            k += units;
            ++count;
        }
        if (count == 1)
            out.add(field + pairs);
        pairs.clear();
    };

    for (qsizetype i = 0; i < text.size() && !out.full();) {
        int units = 1;
        const char32_t c = codePointAt(text, i, &units);
        if (isFormat(c)) {
            i += units;
            continue;
        }
        if (isPairScript(c)) {
            flushWord();
            pairs.append(text.sliced(i, units));
            i += units;
            continue;
        }
        if (!pairs.isEmpty())
            flushPairs();
        if (links && word.isEmpty() && (c == 'h' || c == 'w')) {
            if (const qsizetype end = readUrl(out, text, i); end > i) {
                i = end;
                continue;
            }
        }
        if (isWordChar(c)) {
            // Past four times kMaxWordLength, an 'x' stands in for each further character, so
            // addWord still sees the length without the word growing its text.
            if (word.size() < 4 * kMaxWordLength)
                word.append(text.sliced(i, units));
            else
                word.append(QLatin1Char('x')); // only its length still counts
            i += units;
            continue;
        }
        // A connector inside a word, or a currency sign before a number,
        // belongs to the word.
        const qsizetype next = i + units;
        int nextUnits = 1;
        const char32_t after = next < text.size() ? codePointAt(text, next, &nextUnits) : 0;
        const bool wordFollows = next < text.size() && isWordChar(after) && !isPairScript(after);
        const bool digitsAround = !word.isEmpty() && word.back().isDigit() && QChar::isDigit(after);
        // A connector joins a word only between word characters; a comma only between digits, as
        // in "1,000"; and a currency sign starts a word only before a digit. Anything else ends
        // the word.
        if (wordFollows && !word.isEmpty() && (isConnector(c) || (c == ',' && digitsAround))) {
            word.append(c == 0x2019 ? QLatin1Char('\'') : QChar(char16_t(c)));
        } else if (wordFollows && word.isEmpty() && c >= 0x20 &&
                   QChar::category(c) == QChar::Symbol_Currency && QChar::isDigit(after)) {
            word.append(text.sliced(i, units));
        } else {
            flushWord();
        }
        i += units;
    }
    flushWord();
    if (!pairs.isEmpty())
        flushPairs();
}

void addHint(Collector &out, const char *value)
{
    out.add(kHint + QLatin1String(value));
}

// An empty sender gives "no-sender" alone. In the angle form the address lies between the last '<'
// and the next '>', and the rest is the name; otherwise the first space-separated part holding '@'
// is the address. Surrounding punctuation and "mailto:" are stripped, and an address whose '@' is
// first, last or missing gives "no-address". The name's words are read with links off.
void addSender(Collector &out, QStringView fromText)
{
    const QString from = prepare(fromText, kMaxHeaderChars).trimmed();
    if (from.isEmpty()) {
        addHint(out, "no-sender");
        return;
    }
    QString address;
    QString name;
    const qsizetype open = from.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = open >= 0 ? from.indexOf(QLatin1Char('>'), open) : -1;
    if (close > open) {
        address = from.sliced(open + 1, close - open - 1).trimmed();
        name = from.first(open) + QLatin1Char(' ') + from.sliced(close + 1);
    } else {
        // "ann@example.org (Ann)" or a bare address.
        const QStringList parts = from.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            if (address.isEmpty() && part.contains(QLatin1Char('@')))
                address = part;
            else
                name += part + QLatin1Char(' ');
        }
    }
    static const QString kTrim = QStringLiteral("\"'()<>,;[]");
    while (!address.isEmpty() && kTrim.contains(address.front()))
        address.remove(0, 1);
    while (!address.isEmpty() && kTrim.contains(address.back()))
        address.chop(1);
    if (address.startsWith(QLatin1String("mailto:")))
        address.remove(0, 7);

    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || at == address.size() - 1) {
        addHint(out, "no-address");
    } else {
        out.add(address.size() <= kMaxNameLength ? kFrom + address
                                                 : kFrom + QStringLiteral("~long"));
        addWord(out, kFromUser, QStringView(address).first(at));
        addDomain(out, kFromDomain, QStringView(address).sliced(at + 1));
    }
    if (name.contains(QLatin1Char('@')))
        addHint(out, "address-in-name");
    addWords(out, name, kName, false);
}

// Capitals are counted on the raw subject, cut to kMaxHeaderChars: at least six upper-case letters
// making more than 70% of the cased ones. "FREE MONEY now" has 9 upper and 3 lower, and 90 > 84,
// so it gets the hint. The exclamation mark is looked for in the whole subject.
void addSubject(Collector &out, QStringView subject)
{
    qsizetype upper = 0;
    qsizetype lower = 0;
    for (QChar c : subject.first(qMin(subject.size(), kMaxHeaderChars))) {
        if (c.isUpper())
            ++upper;
        else if (c.isLower())
            ++lower;
    }
    if (upper >= 6 && upper * 10 > (upper + lower) * 7)
        addHint(out, "subject-capitals");
    if (subject.contains(QLatin1Char('!')))
        addHint(out, "subject-exclamation");
    addWords(out, prepare(subject, kMaxHeaderChars), kSubject, true);
}

// Only the first word counts: "1 (Highest)" gives "prio:1".
void addPriority(Collector &out, QStringView priority)
{
    const QString text = prepare(priority, kMaxNameLength).simplified();
    if (text.isEmpty())
        return;
    // "1 (Highest)", "urgent": the first word says it.
    QStringView first = text;
    if (const qsizetype space = first.indexOf(QLatin1Char(' ')); space > 0)
        first.truncate(space);
    out.add(first.size() <= kMaxNameLength ? joined(kPriority, first)
                                           : kPriority + QStringLiteral("~long"));
}

// An unknown size of -1 adds nothing.
void addSize(Collector &out, qint64 octets)
{
    if (octets < 0)
        return;
    for (const SizeBand &band : kSizeBands) {
        if (octets < band.below) {
            out.add(kSize + QLatin1String(band.value));
            return;
        }
    }
}

// A word token's value in words; plain words read as "word x" when asked.
QString describeWord(QStringView value, bool sayWord = true)
{
    if (value.startsWith(QLatin1String("~code")))
        return QStringLiteral("a code of about %1 characters").arg(value.sliced(5));
    if (value.startsWith(QLatin1Char('~')) && value.size() > 1) {
        const qsizetype lengthAt = value[1].isHighSurrogate() && value.size() > 2 ? 3 : 2;
        return QStringLiteral("a long word starting with \"%1\"")
            .arg(value.sliced(1, lengthAt - 1));
    }
    const qsizetype hash = value.indexOf(QLatin1Char('#'));
    if (hash >= 0 && hash <= 1)
        return hash == 1
                   ? QStringLiteral("a %1-digit amount in %2").arg(value.sliced(2), value.first(1))
                   : QStringLiteral("a %1-digit number").arg(value.sliced(1));
    return sayWord ? QStringLiteral("word %1").arg(value) : value.toString();
}

} // namespace

namespace JunkTokenizer {

// Fields are added in order of priority, because a full Collector drops what comes later: the
// preview comes last, so a long preview cannot crowd out the header tokens.
QStringList tokens(const JunkMessage &message)
{
    Collector out(kMaxTokens);
    addSender(out, message.from);
    addSubject(out, message.subject);
    addPriority(out, message.priority);
    addSize(out, message.octets);
    if (!message.hasMessageId)
        addHint(out, "no-message-id");
    if (message.htmlOnly)
        addHint(out, "html-only");
    if (message.noTextInFirstLines)
        addHint(out, "no-text");
    if (message.attachmentInFirstLines)
        addHint(out, "attachment");
    addWords(out, prepare(message.preview, kMaxPreviewChars), kBody, true);
    return out.take();
}

// The same word reading on any text under a field of the caller's choice, with links read.
QStringList wordTokens(QStringView text, QStringView field)
{
    Collector out(kMaxTokens);
    addWords(out, prepare(text, kMaxPreviewChars), field.toString(), true);
    return out.take();
}

// A token with no colon, an unknown field, or a size or hint value found in neither table comes
// back as its own text.
QString describe(QStringView token)
{
    const qsizetype colon = token.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return token.toString();
    const QStringView field = token.first(colon + 1);
    const QStringView value = token.sliced(colon + 1);
    if (field == kFrom)
        return QStringLiteral("sender's address %1").arg(value);
    if (field == kFromUser)
        return QStringLiteral("sender's mailbox name %1").arg(describeWord(value, false));
    if (field == kFromDomain)
        return QStringLiteral("sender's domain %1").arg(value);
    if (field == kName)
        return QStringLiteral("%1 in the sender's name").arg(describeWord(value));
    if (field == kSubject)
        return QStringLiteral("%1 in the subject").arg(describeWord(value));
    if (field == kBody)
        return QStringLiteral("%1 in the first lines").arg(describeWord(value));
    if (field == kUrl)
        return QStringLiteral("link to %1").arg(value);
    if (field == kPriority)
        return QStringLiteral("priority %1").arg(value);
    if (field == kSize) {
        for (const SizeBand &band : kSizeBands) {
            if (value == QLatin1String(band.value))
                return QStringLiteral("size %1").arg(QLatin1String(band.words));
        }
    }
    if (field == kHint) {
        for (const Hint &hint : kHints) {
            if (value == QLatin1String(hint.value))
                return QLatin1String(hint.words);
        }
    }
    return token.toString();
}

} // namespace JunkTokenizer
