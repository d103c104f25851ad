#pragma once
// The sign-in's channel over the session's real socket transport, for
// tests without a window: opens the connection, reads the greeting, asks
// CAPA, and records how every line was named. And the check of what went
// over the wire.

#include "Pop3SignIn.h"
#include "SocketTransport.h"

#include <QStringList>

// Whether the bytes hold the password in the clear or in base64 at any of
// the three alignments (the groups that encode the password alone).
inline bool holdsPassword(const QByteArray &wire, const QByteArray &password)
{
    if (wire.contains(password))
        return true;
    for (int pad = 0; pad < 3; ++pad) {
        const QByteArray padded = QByteArray(pad, '\0') + password;
        const qsizetype first = pad ? 4 : 0, end = padded.size() / 3 * 4;
        if (wire.contains(padded.toBase64().mid(first, end - first)))
            return true;
    }
    return false;
}

struct SignInTestChannel : SignInChannel {
    SocketTransport transport;
    QByteArray greeting;
    QStringList shown; // shownAs of every line sent through the channel

    static constexpr WaitTimes kWait{60000, 600000};

    bool open(quint16 port)
    {
        transport.open(QStringLiteral("127.0.0.1"), port, false);
        const WaitResult result = transport.readReply(ReplyMode::SingleLine, ReplyLimits{}, kWait);
        greeting = result.reply.statusLine;
        return result.end == WaitEnd::Reply;
    }

    // The server's offer, after asking CAPA.
    SignInOffer offer()
    {
        transport.send("CAPA\r\n");
        const WaitResult result = transport.readReply(ReplyMode::MultiLine, ReplyLimits{}, kWait);
        if (result.end == WaitEnd::Reply && result.reply.ok())
            return SignInOffer::read(greeting, result.reply.lines());
        return SignInOffer::read(greeting, std::nullopt);
    }

    bool exchange(const QByteArray &line, const QString &shownAs, Pop3Reply *reply) override
    {
        shown << shownAs;
        transport.send(line + "\r\n");
        const WaitResult result = transport.readReply(ReplyMode::SingleLine, ReplyLimits{}, kWait);
        if (result.end != WaitEnd::Reply)
            return false;
        *reply = result.reply;
        return true;
    }
};
