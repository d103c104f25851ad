#include "HeaderValues.h"

#include "MimeEntity.h"
#include "Pop3Text.h"

HeaderValues ReadHeaderValues(const QByteArray &topReply)
{
    const QByteArray header = HeaderPart(topReply);
    const auto field = [&header](const char *name) {
        return CutText(HeaderField(header, name), kMaxShownLength);
    };
    HeaderValues v;
    v.sender = field("From:");
    v.subject = field("Subject:");
    v.date = field("Date:");
    v.priority = field("Priority:");
    v.messageId = field("Message-ID:");
    return v;
}

qint64 ListedSize(const Pop3Reply &list)
{
    const qint64 octets = ReplyNumber(ReplyWord(list.statusText(), 3), Rounding::Down);
    return list.ok() && octets >= 0 ? octets : -1;
}
