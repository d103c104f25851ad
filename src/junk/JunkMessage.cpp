#include "JunkMessage.h"

QString JunkMessage::learningKey(const QString &uid, qint64 octets, const QString &messageId,
                                 const QString &from, const QString &subject, const QString &date)
{
    // Distinct prefixes: a unique id can never equal a size-based key.
    if (!uid.isEmpty())
        return QStringLiteral("uid:") + uid;
    if (!messageId.isEmpty())
        return QStringLiteral("mid:%1:").arg(octets) + messageId;
    // The three texts joined with a separator that a decoded header value
    // holds only as a control character, which the session removes.
    return QStringLiteral("hdr:%1:").arg(octets) + from + QChar(0x1f) + subject + QChar(0x1f) +
           date;
}
