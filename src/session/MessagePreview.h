#pragma once
// The preview of a listed message: the start of its text, read from the
// reply to "TOP n lines" (the header, an empty line, the body's first
// lines). In a multipart message the first text/plain part counts, else
// the first text/html part as plain text; the transfer encoding and the
// character set are decoded. Text only: nothing is loaded, run or shown
// but characters, and a message costs at most kMaxBytes of text.

#include "MimeEntity.h"

#include <QByteArrayView>
#include <QString>

class MessagePreview {
public:
    // Preview text kept per message, in bytes of UTF-8.
    static constexpr qsizetype kMaxBytes = 4096;

    // Any bytes at all; the work is linear in their length.
    explicit MessagePreview(QByteArrayView topReply);

    // The text: line ends as "\n", at most one empty line in a row, no
    // control characters, at most kMaxBytes as UTF-8. Empty when the
    // lines hold no text.
    const QString &text() const { return m_text; }
    // The text, or one line saying that the first lines hold none.
    QString paneText(qint64 lines) const;
    // Whether a pane text is that one line rather than a message's text.
    static bool saysNoText(QStringView paneText);

private:
    struct TextPart {
        MimeEntity entity;
        ContentType type;
        bool found = false;
    };

    // Looks for the text parts of an entity (a body part, or a whole
    // message when message is true); true once a text/plain part is found.
    bool findText(QByteArrayView bytes, bool message, int depth);
    static QString decodePart(const TextPart &part);

    TextPart m_plain;
    TextPart m_html;
    QString m_text;
};
