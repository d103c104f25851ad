/*
 * Parses an RFC 5322 date in two passes: tokenize splits the text into numbers, words and the
 * signs + - :, and parse walks the tokens in a fixed order of optional weekday, day, month name,
 * year, optional time and optional zone. The calendar date is checked through QDate and turned
 * into seconds by its Julian day, and the zone offset is subtracted to reach UTC. Any token out of
 * place ends the parse with no value.
 */
#include "MailDate.h"

#include <QDate>
#include <QString>

#include <array>
#include <vector>

namespace {

// The text views point into the text given to parse, so the tokens live only as long as that text.
struct Token {
    enum Kind { Number, Word, Sign } kind;
    QStringView text;
    int value = 0; // Number: its value (digits beyond nine are not a date)
};

// Digits, letters and the signs + - : make tokens; blanks, commas, dots
// and comments (nested, with quoted pairs) separate them.
bool tokenize(QStringView text, std::vector<Token> *tokens)
{
    // An opening parenthesis raises depth and everything up to the matching close is skipped, a
    // backslash skipping the character after it. A comment never closed swallows the rest of the
    // text; a ")" outside a comment, or any character not listed, fails the tokenizing.
    qsizetype i = 0;
    int depth = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (depth > 0) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')'))
                --depth;
            ++i;
            continue;
        }
        if (c == QLatin1Char('(')) {
            ++depth;
            ++i;
        } else if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char('.')) {
            ++i;
        } else if (c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char(':')) {
            tokens->push_back({Token::Sign, text.mid(i, 1)});
            ++i;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            qsizetype end = i;
            int value = 0;
            while (end < text.size() && text[end] >= QLatin1Char('0') &&
                   text[end] <= QLatin1Char('9')) {
                // Only the first nine digits go into value, which then stays below 10^9 and fits
                // an int; a longer run fails the whole text just below.
                if (end - i < 9)
                    value = value * 10 + (text[end].unicode() - '0');
                ++end;
            }
            if (end - i > 9)
                return false;
            tokens->push_back({Token::Number, text.mid(i, end - i), value});
            i = end;
        } else if (c.isLetter()) {
            qsizetype end = i;
            while (end < text.size() && text[end].isLetter())
                ++end;
            tokens->push_back({Token::Word, text.mid(i, end - i)});
            i = end;
        } else {
            return false;
        }
    }
    return true;
}

// The index of the name that word abbreviates to three letters or more
// ("Mon", "Sept", "Thursday"), letter case ignored; -1 for none.
template <size_t N> int nameIndex(QStringView word, const std::array<const char *, N> &names)
{
    // The word must be a prefix of the name, case ignored, and at least three letters long: "Sept"
    // gives 8, "Jun" gives 5, "Ma" gives -1.
    for (size_t i = 0; i < N; ++i) {
        const QLatin1String name(names[i]);
        if (word.size() >= 3 && word.size() <= name.size() &&
            name.left(word.size()).compare(word, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

const std::array<const char *, 7> kDays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                           "Friday", "Saturday", "Sunday"};
const std::array<const char *, 12> kMonths = {"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};

// Minutes east of UTC for a zone name; unknown names (military letters
// among them) count as UTC.
int zoneNameOffset(QStringView name)
{
    static const struct {
        const char *name;
        int hours;
    } zones[] = {{"UT", 0},   {"UTC", 0},  {"GMT", 0},  {"Z", 0},    {"EST", -5}, {"EDT", -4},
                 {"CST", -6}, {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
    // Table hours become minutes: "EST" gives -300.
    for (const auto &zone : zones)
        if (name.compare(QLatin1String(zone.name), Qt::CaseInsensitive) == 0)
            return zone.hours * 60;
    return 0;
}

} // namespace

std::optional<qint64> MailDate::parse(QStringView text)
{
    std::vector<Token> t;
    if (!tokenize(text, &t))
        return std::nullopt;
    size_t i = 0;
    const auto is = [&t](size_t k, Token::Kind kind) { return k < t.size() && t[k].kind == kind; };
    const auto isSign = [&t, &is](size_t k, char sign) {
        return is(k, Token::Sign) && t[k].text[0] == QLatin1Char(sign);
    };

    if (is(i, Token::Word)) { // the weekday, which says nothing the date does not
        if (nameIndex(t[i].text, kDays) < 0)
            return std::nullopt;
        ++i;
    }
    // The day is one or two digits.
    if (!is(i, Token::Number) || t[i].text.size() > 2)
        return std::nullopt;
    const int day = t[i++].value;
    if (!is(i, Token::Word))
        return std::nullopt;
    const int month = nameIndex(t[i++].text, kMonths) + 1;
    if (month <= 0 || !is(i, Token::Number) || t[i].text.size() < 2 || t[i].text.size() > 4)
        return std::nullopt;
    int year = t[i].value;
    // Two-digit years below 50 fall in the 2000s and the rest in the 1900s, so "49" is 2049 and
    // "50" is 1950; three digits add 1900, so "103" is 2003; four digits stand as they are.
    if (t[i].text.size() == 2)
        year += year < 50 ? 2000 : 1900;
    else if (t[i].text.size() == 3)
        year += 1900;
    ++i;

    // The time; a date without one stands for its midnight.
    int hour = 0, minute = 0, second = 0;
    // A time needs an hour of up to two digits, ":" and exactly two minute digits; seconds, when
    // there, are a further ":" and two digits.
    if (is(i, Token::Number) && isSign(i + 1, ':')) {
        if (t[i].text.size() > 2 || !is(i + 2, Token::Number) || t[i + 2].text.size() != 2)
            return std::nullopt;
        hour = t[i].value;
        minute = t[i + 2].value;
        i += 3;
        if (isSign(i, ':')) {
            if (!is(i + 1, Token::Number) || t[i + 1].text.size() != 2)
                return std::nullopt;
            second = t[i + 1].value;
            i += 2;
        }
    }
    // Second 60 passes this check and is clamped just below.
    if (hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    second = qMin(second, 59); // a leap second

    int offsetMinutes = 0;
    if ((isSign(i, '+') || isSign(i, '-')) && is(i + 1, Token::Number)) {
        const QStringView digits = t[i + 1].text;
        const int value = t[i + 1].value;
        // The zone must be four digits with minutes up to 59: "+0530" gives 330 minutes and
        // "-0800" gives -480. A sign with no number after it leaves the zone at UTC, and tokens
        // after the zone are not read.
        if (digits.size() != 4 || value % 100 > 59)
            return std::nullopt;
        offsetMinutes = (value / 100) * 60 + value % 100;
        if (isSign(i, '-'))
            offsetMinutes = -offsetMinutes;
    } else if (is(i, Token::Word)) {
        offsetMinutes = zoneNameOffset(t[i].text);
    }

    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    // 2440588 is the Julian day of 1970-01-01. Worked: "Thu, 1 Jan 1970 01:00:00 +0100" gives day
    // 0, 3600 seconds of time and an offset of 60 minutes, so 3600 - 3600 = 0.
    constexpr qint64 kUnixEpochJulianDay = 2440588;
    return (date.toJulianDay() - kUnixEpochJulianDay) * 86400 + hour * 3600 + minute * 60 + second -
           qint64(offsetMinutes) * 60;
}
