/*
 * Formats certificate digests, and fingerprints typed by hand, into one colon-joined upper-case
 * hex form, so that the two compare as plain strings.
 */
#include "CertificateFingerprint.h"

#include <QCryptographicHash>
#include <QSslCertificate>

namespace {
QString formatDigest(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex(':').toUpper());
}
} // namespace

QString certificateFingerprint(const QSslCertificate &certificate)
{
    if (certificate.isNull())
        return QString();
    return formatDigest(certificate.digest(QCryptographicHash::Sha256));
}

QString normalizedFingerprint(const QString &text)
{
    QByteArray hex;
    for (const QChar c : text) {
        if (c == QLatin1Char(':') || c == QLatin1Char(' '))
            continue;
        const bool hexDigit = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                              (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                              (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hexDigit)
            return QString();
        // Only ASCII hex digits reach here, so narrowing to char keeps each one as it is.
        hex += char(c.unicode());
    }
    // hashLength is 32 bytes, so exactly 64 digits must remain. Example: 63 or 66 digits give an
    // empty string, and so does any odd count.
    if (hex.size() != 2 * QCryptographicHash::hashLength(QCryptographicHash::Sha256))
        return QString();
    return formatDigest(QByteArray::fromHex(hex));
}
