#pragma once
// The pieces of a mail message (RFC 5322, MIME RFC 2045 and 2046) that the
// preview reads: where the header ends, the fields that describe a body,
// the parts of a multipart body, and the two transfer encodings. Lenient
// throughout: any bytes give some answer, in time linear in their length.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// A message or body part cut into its header and its body.
struct MimeEntity {
    QByteArrayView header; // the field lines, each with its line end
    QByteArrayView body;   // everything after the empty line
};

// Splits at the first empty line (CR LF or a bare LF). Without one the
// whole text is header, as a server reads it for TOP. Fields are found as
// platform/MailHeader reads them.
MimeEntity SplitEntity(QByteArrayView message);

// The header part of a TOP reply: header fields are read from here alone,
// so that nothing in the body lines can pass for a field.
QByteArray HeaderPart(const QByteArray &topReply);

// True when the line begins a header field ("Name:"). A body part whose
// first line is neither this nor empty has no header at all.
bool IsFieldLine(QByteArrayView line);

// The value of the first field of that name (letter case ignored, given
// without its colon), folded lines joined, white space at its ends
// removed. Empty when absent.
QByteArray MimeField(QByteArrayView header, QByteArrayView name);

// A Content-Type value: type and subtype in lower case ("text"/"plain"
// when the value is missing or unreadable, as RFC 2045 says) and the
// parameters a preview needs.
struct ContentType {
    QByteArray type = "text";
    QByteArray subtype = "plain";
    QByteArray charset;
    QByteArray boundary;

    bool is(QByteArrayView t, QByteArrayView s) const { return type == t && subtype == s; }
};
ContentType ParseContentType(QByteArrayView value);

// A parameter ("name=value" or "name="quoted value"") of a structured
// field value, the name compared without letter case. An RFC 2231 value
// ("name*=charset'lang'text") gives its text. Empty when absent.
QByteArray MimeParameter(QByteArrayView value, QByteArrayView name);

// The body parts of a multipart body, between the "--boundary" lines; the
// preamble and epilogue are dropped. A body cut short (no closing
// delimiter) ends its last part where the body ends.
QList<QByteArrayView> MultipartParts(QByteArrayView body, QByteArrayView boundary);

// The value of a hexadecimal digit in either letter case, else -1.
int HexDigit(char16_t c);

// Content-Transfer-Encoding: quoted-printable. Soft line breaks are
// removed; an "=" that starts no valid escape stays as it stands.
QByteArray DecodeQuotedPrintable(QByteArrayView text);

// Content-Transfer-Encoding: base64. Characters outside the alphabet
// (line ends, garbage) are skipped, decoding stops at the padding, and a
// quantum cut short keeps its whole bytes.
QByteArray DecodeBase64(QByteArrayView text);
