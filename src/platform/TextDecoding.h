#pragma once
// Turning bytes from outside the program into text. Files and mail whose
// encoding is not declared are UTF-8 when the bytes are valid UTF-8, else
// Windows-1252, the code page of the systems older files and mail come
// from. Declared MIME character sets go through decodeCharset. This is the
// one place those rules live.

#include <QByteArrayView>
#include <QString>

// Windows-1252, byte for byte (the five unassigned codes map to the C1
// controls of the same value, as Windows itself maps them).
QString fromWindows1252(QByteArrayView bytes);

// The Windows-1252 byte of a character, or -1 when the code page has none.
int windows1252Byte(QChar c);

// True, with the text, when the bytes are valid UTF-8.
bool decodeUtf8Strict(QByteArrayView bytes, QString *out);

// UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString decodeUtf8OrWindows1252(QByteArrayView bytes);

// Bytes in a MIME character set ("utf-8", "iso-8859-2", "koi8-r", ...;
// an RFC 2231 language suffix is ignored). ASCII and Latin-1 are read as
// Windows-1252, as mail software labels it so all the time. False when the
// set is unknown or the bytes do not fit it.
bool decodeCharset(QByteArrayView charset, QByteArrayView bytes, QString *out);
