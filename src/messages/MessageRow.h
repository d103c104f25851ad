#pragma once
// One row of the message list: a listed message with its mark.

#include <QByteArray>
#include <QString>

inline const QString kMarkKeep = QStringLiteral("Mark");     // keep: fetch later
inline const QString kMarkDelete = QStringLiteral("Unmark"); // delete on the server

struct MessageRow {
    QString key;              // "S" + the message number of the listing session
    QString mark = kMarkKeep; // kMarkKeep or kMarkDelete, compared exactly
    QString text;             // the first column's text, always empty
    QString sender;
    QString subject;
    QString date;
    QString priority;
    qint64 octets = -1; // size from LIST; -1 when unknown
    // What the deletion run checks before it deletes the message, with
    // the size.
    QString uid;       // unique id from UIDL; empty when the server has none
    QString messageId; // the Message-ID header value
    // The message's header as the server sent it (the TOP reply up to its
    // empty line): what the junk filter reads beyond the columns.
    QByteArray header;
    // The start of the message's text for the preview pane, or a line
    // saying there is none; UTF-8, so that a row holds at most 4 KB of it.
    QByteArray preview;
    // The "Junk" column, filled by whoever scores the rows: the chance
    // that the message is junk in whole percent (-1: no score shown),
    // whether that is in the junk band, and the reasons in words.
    int junkPercent = -1;
    bool junkSuggested = false;
    QString junkReasons;
    bool junkToScore = false; // waits for its (new) score

    // The message number taken from the key.
    qint64 number() const { return key.mid(1).toLongLong(); }
};
