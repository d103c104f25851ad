#include "ProfileFileName.h"

#include <QCryptographicHash>

namespace {
// Room for a suffix of some forty bytes (a database's "-Junk.sqlite",
// "-wal" and a set-aside stamp) within the 255 bytes of a file name.
constexpr qsizetype kMaxEncodedBytes = 160;
constexpr qsizetype kKeptBytesOfLongNames = 80;

bool keptAsItStands(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') ||
           c == QLatin1Char('_');
}

QString encode(const QString &profile)
{
    QString out;
    for (qsizetype i = 0; i < profile.size(); ++i) {
        const QChar c = profile[i];
        if (keptAsItStands(c) && !c.isSurrogate()) {
            out += c;
            continue;
        }
        // A surrogate pair is one character: its UTF-8 bytes. A lone half
        // has none: "%u" and its four hex digits, which no byte gives.
        if (c.isHighSurrogate() && i + 1 < profile.size() && profile[i + 1].isLowSurrogate()) {
            for (char b : profile.mid(i, 2).toUtf8())
                out += QStringLiteral("%%1").arg(uint(uchar(b)), 2, 16, QLatin1Char('0')).toUpper();
            ++i;
        } else if (c.isSurrogate()) {
            out += QStringLiteral("%u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
        } else {
            for (char b : QString(c).toUtf8())
                out += QStringLiteral("%%1").arg(uint(uchar(b)), 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return out;
}
} // namespace

namespace ProfileFileName {

QString base(const QString &profile)
{
    QString base = encode(profile);
    if (base.toUtf8().size() <= kMaxEncodedBytes)
        return base;
    // "~" is always encoded, so it marks the shortened form alone.
    QString kept = base.left(kKeptBytesOfLongNames);
    while (kept.toUtf8().size() > kKeptBytesOfLongNames)
        kept.chop(1);
    // Never cut inside "%XX" or "%uXXXX".
    if (const qsizetype percent = kept.lastIndexOf(QLatin1Char('%'));
        percent >= 0 && percent >= kept.size() - 5)
        kept.truncate(percent);
    const QByteArray digest =
        QCryptographicHash::hash(profile.toUtf8(), QCryptographicHash::Sha256).toHex();
    return kept + QLatin1Char('~') + QString::fromLatin1(digest);
}

} // namespace ProfileFileName
