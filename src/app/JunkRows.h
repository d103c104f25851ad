#pragma once
// How the list and the junk classifier meet: a listed row as the message
// the classifier reads, a completed deletion run as what it learns, and a
// score as the row's "Junk" cell and reasons, in words a user reads.

#include "DeletionRun.h"
#include "JunkClassifier.h"
#include "JunkLearner.h"
#include "MessageRow.h"
#include "SenderTrust.h"

#include <QDateTime>
#include <QList>

namespace JunkRows {

// The row as the classifier reads it, keyed as it is learned.
JunkMessage messageOf(const MessageRow &row);

// What a deletion run that the server committed teaches: the marked rows
// it deleted (neither gone nor refused) as junk, the rows listed and left
// unmarked as good. listed is the list as the run started.
JunkCompletedRun completedRun(const QList<MessageRow> &listed, const DeletionResult &result,
                              const QDateTime &completedAt);

// Puts a score into the row's cell: its percentage, whether it is in the
// junk band, and its reasons. An unscored message gets an empty cell.
void setScore(MessageRow &row, const JunkScore &score);
// The same after the sender's trust (see withTrust); the reason of a
// trusted sender the user's server did not confirm is added as a line.
void setScore(MessageRow &row, const JunkScore &score, const SenderVerdict &verdict);

// The one place where trust meets the classifier's score, whatever the
// classifier made of the message: a trusted sender's mail is in the good
// band with the reason first towards good; a claim of a trusted sender
// that the user's server says failed DMARC or DKIM is in the junk band
// (99% at least, scored even before enough was learned) with the reason
// first towards junk. Any other verdict leaves the score as it is.
JunkScore withTrust(const JunkScore &score, const SenderVerdict &verdict);

// What the sender's trust is for the row: read from the header the server
// sent (a row without one has no verdict: its decoded sender text is
// never trusted). serverId: the profile's, else the one learned.
SenderVerdict verdictOf(const MessageRow &row, const TrustedSenders &senders,
                        const QString &serverId);

// The reasons of a score, one line each way: "Towards junk: sender's
// domain winner.example: in 14 junk, 0 good; ...", then "Towards good: ...".
QString reasonsText(const JunkScore &score);

// How far learning has come, for the status line, while no scores show.
QString progressText(const JunkLearningProgress &progress);

} // namespace JunkRows
