#pragma once
// The sign-in's channel over the session's real socket transport, for
// tests without a window: opens the connection, reads the greeting, asks
// CAPA, and records how every line was named.

#include "PasswordForms.h"
#include "Pop3SignIn.h"
#include "SocketTransport.h"

#include <QStringList>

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
