#pragma once
// What the list knows of a message from the server's replies: the header
// values of a TOP reply and the size of a LIST n reply, read the same way
// when the list is made and when the deletion run checks it again.

#include "MessageRow.h"
#include "ReplyReader.h"

#include <QString>

// The header values of a TOP reply as the list shows them, each cut to
// kMaxShownLength characters: the list, the filters, find and the
// deletion run's checks all work on the same text. They are read from the
// header part alone: nothing in the body lines can pass for a field.
struct HeaderValues {
    QString sender, subject, date, priority, messageId;
};
HeaderValues ReadHeaderValues(const QByteArray &topReply);
constexpr qsizetype kMaxShownLength = 1000;

// The size a "LIST n" reply gives ("+OK n size"); -1 when the server
// refused the command or gave a negative number.
qint64 ListedSize(const Pop3Reply &list);

// Message n as the list shows it, from its TOP reply: the header values
// and, with previewLines, the preview of its first lines; no size yet.
MessageRow ListedRow(qint64 n, const Pop3Reply &top, qint64 previewLines);
