#include "HeaderValues.h"

#include "MessagePreview.h"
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

MessageRow ListedRow(qint64 n, const Pop3Reply &top, qint64 previewLines)
{
    const HeaderValues values = ReadHeaderValues(top.ok() ? top.body() : QByteArray());
    MessageRow row;
    row.key = QStringLiteral("S") + QString::number(n);
    row.sender = values.sender;
    row.subject = values.subject;
    row.date = values.date;
    row.priority = values.priority;
    row.messageId = values.messageId;
    if (previewLines > 0 && top.ok())
        row.preview = MessagePreview(top.body()).paneText(previewLines).toUtf8();
    return row;
}
