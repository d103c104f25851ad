#pragma once
// Whether bytes hold a password in the clear or in base64 at any of the
// three alignments (the groups that encode the password alone): what a
// test checks on the wire, in the protocol log and in messages.

#include <QByteArray>

inline bool holdsPassword(const QByteArray &bytes, const QByteArray &password)
{
    if (bytes.contains(password))
        return true;
    for (int pad = 0; pad < 3; ++pad) {
        const QByteArray padded = QByteArray(pad, '\0') + password;
        const qsizetype first = pad ? 4 : 0, end = padded.size() / 3 * 4;
        if (end > first && bytes.contains(padded.toBase64().mid(first, end - first)))
            return true;
    }
    return false;
}
