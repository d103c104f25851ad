/*
 * Checks a base64 SCRAM server-first message against the client-first message before it is passed
 * on. The constructor decodes the message and requires r=, s= and i= as its first three
 * attributes. It also requires a digit-only iteration count with no leading zero, at most
 * kMaxIterations, a printable server nonce that strictly extends the client's, and a salt that
 * decodes to at least one byte. The first check that fails writes m_problem and stops, and
 * acceptable reports whether m_problem stayed empty.
 */
#include "ScramServerFirst.h"

#include "Pop3Text.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace {
std::optional<QByteArray> fromBase64(const QByteArray &text)
{
    // Aborting on bad characters makes malformed input fail rather than have those characters
    // skipped. Empty input decodes to an empty array, which the callers reject.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

// RFC 5802's "printable": visible ASCII but the comma.
bool printable(const QByteArray &value)
{
    // Bytes from 0x80 up fail one test or the other whether char is signed or not.
    for (const char c : value)
        if (c < 0x21 || c > 0x7e || c == ',')
            return false;
    return !value.isEmpty();
}

// The nonce of a client-first message: a GS2 header of two fields, then
// attributes, one of them "r=".
QByteArray clientNonce(const QByteArray &clientFirst)
{
    const std::optional<QByteArray> message = fromBase64(clientFirst);
    if (!message)
        return QByteArray();
    const QList<QByteArray> fields = message->split(',');
    // Fields 0 and 1 are the GS2 header, so the search starts at index 2. Example:
    // "n,,n=user,r=abc" gives "abc".
    for (qsizetype i = 2; i < fields.size(); ++i)
        if (fields[i].startsWith("r="))
            return fields[i].mid(2);
    return QByteArray();
}

QString unanswerable(const QString &why)
{
    return QStringLiteral("the server's challenge could not be answered (%1).").arg(why);
}
} // namespace

ScramServerFirst::ScramServerFirst(const QByteArray &clientFirst, const QByteArray &serverFirst)
{
    const std::optional<QByteArray> message = fromBase64(serverFirst);
    if (!message || message->isEmpty()) {
        m_problem = unanswerable(QStringLiteral("it is not base64"));
        return;
    }
    // nonce "," salt "," iteration-count ["," extensions]; a mandatory
    // extension ("m=") first is one no client knows.
    const QList<QByteArray> attributes = message->split(',');
    // The order is fixed, so a message that starts with any attribute other than "r=", "m=" among
    // them, is refused here.
    if (attributes.size() < 3 || !attributes[0].startsWith("r=") ||
        !attributes[1].startsWith("s=") || !attributes[2].startsWith("i=")) {
        m_problem = unanswerable(QStringLiteral("it is not a SCRAM server-first message"));
        return;
    }

    // RFC 5802's posit-number: digits alone, the first not 0; its value is
    // read as every number a server sends is, saturating.
    const QByteArray count = attributes[2].mid(2);
    // Examples: "4096" passes; "0100", "" and "40a" fail.
    const bool digits =
        !count.isEmpty() && count[0] != '0' &&
        std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        m_problem = unanswerable(QStringLiteral("its iteration count is not a number"));
        return;
    }
    m_iterations = quint64(ReplyNumber(QString::fromLatin1(count), Rounding::Down));
    if (m_iterations > kMaxIterations) {
        // Counts longer than 20 digits are shown as their first 20 and an ellipsis, so the message
        // stays short whatever the server sent.
        const QString asked = count.size() <= 20 ? QString::fromLatin1(count)
                                                 : QString::fromLatin1(count.left(20)) + u'\x2026';
        m_problem = QStringLiteral("the server asked for %1 rounds of key derivation. Trawlet "
                                   "does at most %2: more would hold the program for minutes or "
                                   "hours, and common servers ask for 4096 to 10000.")
                        .arg(asked)
                        .arg(kMaxIterations);
        return;
    }

    const QByteArray nonce = attributes[0].mid(2);
    const QByteArray ours = clientNonce(clientFirst);
    // Example: a client nonce "abc" accepts "abcXYZ" but refuses "abc", which is not longer, and
    // "xbcXYZ". An unreadable client-first message yields an empty nonce, which is always refused.
    if (ours.isEmpty() || !printable(nonce) || nonce.size() <= ours.size() ||
        !nonce.startsWith(ours)) {
        m_problem = unanswerable(QStringLiteral("its nonce does not extend the one Trawlet sent"));
        return;
    }
    const std::optional<QByteArray> salt = fromBase64(attributes[1].mid(2));
    // This is the last check, so it needs no return after it.
    if (!salt || salt->isEmpty())
        m_problem = unanswerable(QStringLiteral("its salt is not base64"));
}
