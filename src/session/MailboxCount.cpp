#include "MailboxCount.h"

#include "Pop3Text.h"

#include <algorithm>

bool CountMailbox(Pop3Session &session, MailboxCount *count)
{
    Pop3Reply reply;
    if (!session.exchange("STAT", ReplyMode::SingleLine, &reply))
        return false;
    if (!reply.ok()) {
        session.fail(SessionFailure::Kind::ServerError,
                     QStringLiteral("The server could not tell how many messages are waiting."),
                     reply.statusText());
        return false;
    }
    // Half rounds to even, as the count has always been read.
    count->messages =
        std::max<qint64>(0, ReplyNumber(ReplyWord(reply.statusText(), 2), Rounding::HalfToEven));
    if (count->messages == 0)
        return true;
    // Unique ids, when the server keeps them, let a job find each message
    // again whatever its number is by then.
    if (!session.exchange("UIDL", ReplyMode::MultiLine, &reply))
        return false;
    count->haveUidl = reply.ok();
    if (!count->haveUidl && !session.exchange("LIST", ReplyMode::MultiLine, &reply))
        return false;
    if (reply.ok()) {
        count->listing = MailboxListing(reply);
        count->messages = std::min(count->messages, count->listing.messageCount());
    }
    return true;
}
