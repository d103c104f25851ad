#pragma once
// The small text routines of a mail server session: words of a reply,
// header fields of a TOP reply, and the size text of a listed message.

#include <QByteArray>
#include <QString>

// The n-th word (n >= 1) of a reply; words are separated by single
// spaces, the last one ends at CR LF or the end. Empty when there are
// fewer than n words.
QString ReplyWord(const QString &reply, qint64 n);

// The number formed by the leading characters of a word (sign, digits,
// decimal point and fraction); 0 when the word does not begin with one.
double LeadingNumber(const QString &word);

// The value of the first occurrence of name in a header text (letter case
// ignored, anywhere in the text), with folded continuation lines joined,
// RFC 2047 encoded-words and 8-bit bytes decoded, and the spaces at both
// ends removed. Empty when the name does not occur.
QString HeaderField(const QByteArray &header, const QByteArray &name);

// A raw header value as text: UTF-8 when the bytes are valid UTF-8, else
// Windows-1252; then RFC 2047 encoded-words decoded wherever their
// character set is known (an unknown one stays as it stands).
QString DecodeHeaderText(const QByteArray &raw);

// Kilobytes of 1000 octets, rounded down, with "K", right-aligned in 6.
QString SizeText(qint64 octets);
