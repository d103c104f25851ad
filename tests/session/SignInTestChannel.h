#pragma once
// The sign-in's channel over the session's real socket transport, for
// tests without a window: opens the connection, reads the greeting, asks
// CAPA, and records every command the sign-in made.

#include "PasswordForms.h"
#include "Pop3SignIn.h"
#include "SocketTransport.h"

#include <QList>

struct SignInTestChannel : SignInChannel {
    SocketTransport transport;
    QByteArray greeting;
    QList<Pop3Command> sent; // every command sent through the channel, as made

    static constexpr WaitTimes kWait{60000, 600000};

    bool open(quint16 port)
    {
        transport.open(QStringLiteral("127.0.0.1"), port, false);
        const WaitResult result = transport.readReply(Pop3Command::greeting(), kWait);
        greeting = result.reply.statusLine;
        return result.end == WaitEnd::Reply;
    }

    // The server's offer, after asking CAPA.
    SignInOffer offer()
    {
        const Pop3Command capa = Pop3Command::multiLine("CAPA");
        transport.send(capa);
        const WaitResult result = transport.readReply(capa, kWait);
        if (result.end == WaitEnd::Reply && result.reply.ok())
            return SignInOffer::read(greeting, result.reply.lines());
        return SignInOffer::read(greeting, std::nullopt);
    }

    bool exchange(const Pop3Command &command, Pop3Reply *reply) override
    {
        sent << command;
        transport.send(command);
        const WaitResult result = transport.readReply(command, kWait);
        if (result.end != WaitEnd::Reply)
            return false;
        *reply = result.reply;
        return true;
    }
};
