#pragma once
// What the junk classifier knows of one listed message: decoded header
// texts, the first lines of its text, a few hints about its structure, and
// the key it is learned under. A plain value, filled by the app from what
// the session listed.

#include <QString>

struct JunkMessage {
    // The message's identity across sessions (learningKey()); each key is
    // learned once.
    QString key;
    QString from;       // the decoded "From" text: display name and address
    QString subject;    // decoded
    QString date;       // the "Date" text, kept in the deleted-message history
    QString priority;   // the priority text as the list shows it
    qint64 octets = -1; // the size on the server; -1 when unknown
    // The whole header as the server sent it, its fields read through
    // MailHeader; empty when the message was not listed from a server.
    QByteArray header;
    // The first lines of the message's text, already decoded.
    QString preview;
    // Hints about the structure that the first lines show.
    bool hasMessageId = true;
    bool htmlOnly = false;           // the only text part is HTML
    bool noTextInFirstLines = false; // the first lines hold no text at all
    bool attachmentInFirstLines = false;

    // The key of a message: its unique id when the server gives one, else
    // its size and Message-ID, else its size and the header texts (weaker,
    // but the same message listed again still gets the same key).
    static QString learningKey(const QString &uid, qint64 octets, const QString &messageId,
                               const QString &from = QString(), const QString &subject = QString(),
                               const QString &date = QString());
};
