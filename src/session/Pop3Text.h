#pragma once
// The small text routines of a mail server session: words of a reply,
// header fields of a TOP reply.

#include "TextCut.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

// The n-th word (n >= 1) of a reply; words are separated by single
// spaces, the last one ends at CR LF or the end. Empty when there are
// fewer than n words.
QString ReplyWord(const QString &reply, qint64 n);

// The one reading of counts, sizes and message numbers in replies (STAT,
// both forms of LIST, UIDL): the number formed by the leading characters
// of a word (sign, digits, decimal point and fraction), made whole by the
// given rounding; 0 when the word does not begin with one. A number beyond
// the range of qint64 gives the largest (or smallest) qint64: whatever a
// server writes, the result is defined.
enum class Rounding { HalfToEven, Down };
qint64 ReplyNumber(QStringView word, Rounding rounding);

// The response code of a reply's text (RFC 2449 section 8): "IN-USE" for
// "-ERR [IN-USE] locked", upper case, with its sub-codes ("SYS/TEMP");
// empty when the text does not begin with one.
QString ReplyResponseCode(const QString &replyText);

// The value of the first field called name ("Subject:", letter case
// ignored) in a header text, found as MailHeader finds fields: only at the
// start of a header line, never inside another field's value or past the
// header's empty line. Folded continuation lines are joined, RFC 2047
// encoded-words and 8-bit bytes decoded, the value made one line (control
// characters, tabs and line breaks among them, and the Unicode line and
// paragraph separators become spaces), and the spaces at both ends
// removed; cut to kMaxFieldLength characters. Empty when there is no such
// field. Time and memory grow with the header's length alone.
QString HeaderField(QByteArrayView header, QByteArrayView name);

// A raw field value (folded lines joined) as HeaderField shows it: decoded,
// one line, spaces at both ends removed, cut to kMaxFieldLength characters.
QString HeaderFieldText(const QByteArray &rawValue);
constexpr qsizetype kMaxFieldLength = 65536;

// A raw header value as text: UTF-8 when the bytes are valid UTF-8, else
// Windows-1252; then RFC 2047 encoded-words decoded wherever their
// character set is known (an unknown one stays as it stands).
QString DecodeHeaderText(const QByteArray &raw);
