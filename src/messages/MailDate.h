#pragma once
// Reads the instant that a message's "Date:" header names (RFC 5322
// date-time), so that rows sort by time and not by the text's first
// letters. Takes the obsolete forms that mail still carries: no weekday,
// two- and three-digit years, zone names (GMT, EST, ...) and comments.

#include <QStringView>

#include <optional>

namespace MailDate {
// Seconds since 1970-01-01 00:00 UTC; none when the text is not a date.
// A missing or unknown zone counts as UTC. Linear in the text's length.
std::optional<qint64> parse(QStringView text);
} // namespace MailDate
