#pragma once
// The texts the message list shows for a row's sender, date and size, made
// to be read at a glance: the sender's name, the date short and in the
// user's own time and locale, the size in whole kilobytes. What the row
// holds stays as the server sent it; find, the filter lists and the date
// order work on that.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <functional>

namespace ListTexts {

// The display name of a "From:" value ("Ann Lee <ann@x.org>", "\"Lee, Ann\"
// <ann@x.org>", "ann@x.org (Ann Lee)"), else its address; the value as it
// stands when it has neither form.
QString senderName(const QString &from);

// When and where the list is read: the user's time zone and locale. Tests
// set all three; by default they are the machine's.
struct Clock {
    std::function<QDateTime()> now = &QDateTime::currentDateTime;
    QTimeZone zone = QTimeZone::systemTimeZone();
    QLocale locale;
};

// A "Date:" value as the list shows it, in the clock's zone and locale:
// the time for today, day and month for another day of this year, the
// short date otherwise. A value that is not a date stays as it stands.
QString receivedText(const QString &date, const Clock &clock);

// The locale's short date format without its year ("dd/MM/yyyy" gives
// "dd/MM", "yyyy-MM-dd" gives "MM-dd").
QString dayMonthFormat(const QLocale &locale);
// The locale's short time format without seconds, which some carry.
QString shortTimeFormat(const QLocale &locale);

// A size in octets as whole kilobytes of 1000 octets with "K", rounded up
// so that a message with any content never reads "0K"; empty when the
// size is unknown (below 0).
QString sizeText(qint64 octets);

// A junk score as the "Junk" column shows it: the percentage, and for a
// message in the junk band the word "junk" as well, so that the band reads
// without colour ("97% junk", "12%"); empty without a score (below 0).
QString junkText(int percent, bool junkBand);

} // namespace ListTexts
