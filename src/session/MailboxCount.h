#pragma once
// How many messages a mailbox holds, as every job reads it: STAT, then,
// when there are any, UIDL or (refused) LIST. The count is no more than
// the server's own listing names, so that a STAT count the mailbox does
// not back costs nothing.

#include "MailboxListing.h"
#include "Pop3Session.h"

struct MailboxCount {
    qint64 messages = 0;
    // Whether the listing is UIDL's: the server keeps unique ids.
    bool haveUidl = false;
    // UIDL's or LIST's; empty when both were refused.
    MailboxListing listing;
};

// False when the session cannot go on (a refused STAT among the reasons);
// the session's failure() says why.
bool CountMailbox(Pop3Session &session, MailboxCount *count);
