/*
 * Reads what a message row holds from the server's replies. ReadHeaderValues scans a TOP reply's
 * header fields once. ListedSize takes the size word of a LIST reply. ListedRow builds a row from
 * a TOP reply through ReadHeaderValues and leaves the size for the caller to set from ListedSize.
 */
#include "HeaderValues.h"

#include "MailHeader.h"
#include "MessagePreview.h"
#include "MimeEntity.h"
#include "Pop3Text.h"

HeaderValues ReadHeaderValues(const QByteArray &topReply)
{
    // One pass over the fields; the first field of each name counts.
    struct Wanted {
        QByteArrayView name;
        QString HeaderValues::*value;
        bool found = false;
    };
    Wanted wanted[] = {{"From", &HeaderValues::sender},
                       {"Subject", &HeaderValues::subject},
                       {"Date", &HeaderValues::date},
                       {"Priority", &HeaderValues::priority},
                       {"Message-ID", &HeaderValues::messageId}};
    HeaderValues v;
    MailHeader::Fields fields(MailHeader::headerOf(topReply));
    QByteArrayView name, folded;
    while (fields.next(&name, &folded)) {
        for (Wanted &w : wanted) {
            if (!w.found && MailHeader::sameName(name, w.name)) {
                w.found = true;
                v.*w.value = CutText(HeaderFieldText(MailHeader::unfold(folded)), kMaxShownLength);
            }
        }
    }
    return v;
}

qint64 ListedSize(const Pop3Reply &list)
{
    // The size is the third word of "+OK n size". A refused reply yields -1 even when it carries a
    // number in that place.
    const qint64 octets = ReplyNumber(ReplyWord(list.statusText(), 3), Rounding::Down);
    return list.ok() && octets >= 0 ? octets : -1;
}

MessageRow ListedRow(qint64 n, const Pop3Reply &top, qint64 previewLines)
{
    // A refused TOP is read as an empty header, so every value stays empty but the row is still
    // made.
    const HeaderValues values = ReadHeaderValues(top.ok() ? top.body() : QByteArray());
    MessageRow row;
    // The key is "S" plus the message number, e.g. "S7" for message 7; listMessages finds the row
    // again by this key when it adds the size.
    row.key = QStringLiteral("S") + QString::number(n);
    row.sender = values.sender;
    row.subject = values.subject;
    row.date = values.date;
    row.priority = values.priority;
    row.messageId = values.messageId;
    if (top.ok())
        row.header = MailHeader::headerOf(top.body()).toByteArray();
    if (previewLines > 0 && top.ok())
        row.preview = MessagePreview(top.body()).paneText(previewLines).toUtf8();
    return row;
}
