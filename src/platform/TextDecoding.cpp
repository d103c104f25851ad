/*
 * Decodes outside bytes as Windows-1252, as strict UTF-8, as UTF-8 falling back to Windows-1252,
 * or as a named MIME character set; it also maps one character back to its code-page byte. For a
 * named set, the RFC 2231 suffix is cut off and the name is lower-cased. The ASCII and Latin names
 * go through the local table, and UTF-16 without a byte order mark is read big-endian. Every other
 * name goes to Qt's converter.
 */
#include "TextDecoding.h"

#include <QStringDecoder>

namespace {
// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

QString fromWindows1252(QByteArrayView bytes)
{
    // Each byte becomes exactly one UTF-16 unit, so the output length is known before the loop.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *to = out.data();
    for (char c : bytes) {
        // Only 0x80..0x9F go through the table; every other byte equals its Latin-1 code point, so
        // 0xE9 gives U+00E9.
        const auto b = static_cast<unsigned char>(c);
        *to++ = b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

int windows1252Byte(QChar c)
{
    const char16_t u = c.unicode();
    // These ranges are their own byte; any other character is searched for among the 32 table
    // entries.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == u)
            return 0x80 + i;
    return -1;
}

bool decodeUtf8Strict(QByteArrayView bytes, QString *out)
{
    // Stateless means a sequence cut off at the end of the bytes is an error and is not held back
    // for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    *out = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decodeUtf8OrWindows1252(QByteArrayView bytes)
{
    QString text;
    if (decodeUtf8Strict(bytes, &text))
        return text;
    return fromWindows1252(bytes);
}

bool decodeCharset(QByteArrayView charset, QByteArrayView bytes, QString *out)
{
    const qsizetype star = charset.indexOf('*');
    if (star >= 0)
        charset = charset.first(star);
    // Lower-cased so that labels such as "UTF-8" or "ISO-8859-1" match the names below.
    const QByteArray name = charset.toByteArray().toLower();
    if (name == "us-ascii" || name == "ascii" || name == "windows-1252" || name == "cp1252" ||
        name == "iso-8859-1" || name == "latin1") {
        *out = fromWindows1252(bytes);
        return true;
    }
    if (name == "utf-8" || name == "utf8")
        return decodeUtf8Strict(bytes, out);
    // RFC 2781 §4.3: "UTF-16" text without a byte order mark is big-endian
    // (the decoder would take the machine's order); a mark is obeyed.
    const bool bigEndianUnlessMarked = name == "utf-16" || name == "utf16";
    // Input with a mark in either order goes on to Qt's own decoder, which obeys the mark.
    if (bigEndianUnlessMarked && !bytes.startsWith("\xFE\xFF") && !bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
        *out = decoder.decode(bytes);
        return !decoder.hasError();
    }
    // An unknown name leaves the decoder invalid, and the call returns false without touching out.
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return false;
    *out = decoder.decode(bytes);
    return !decoder.hasError();
}
