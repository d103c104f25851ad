/*
 * Works out from a failure's kind whether the connection still takes commands and still owes QUIT,
 * and builds the failure's message text.
 */
#include "SessionFailure.h"

bool SessionFailure::connectionUsable() const
{
    switch (kind) {
    case Kind::None:
    case Kind::ServerError:
    case Kind::NoTop:
    case Kind::NoTls:
    case Kind::NoSignIn:
        return true;
    // Any kind not listed, Login included, counts as unusable.
    default:
        return false;
    }
}

bool SessionFailure::quitDue() const
{
    return connectionUsable() && kind != Kind::NoTls && kind != Kind::NoSignIn;
}

QString SessionFailure::messageText() const
{
    if (serverText.isEmpty())
        return description;
    return description + QStringLiteral("\r\nThe server said: ") + serverText;
}
