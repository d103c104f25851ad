#pragma once
// Whether a message's sender is trusted, in a way a forger cannot borrow.
// The From line is the sender's own claim; where the user's own server
// wrote Authentication-Results (its authserv-id: set in the profile or
// learned from good mail), a trusted sender counts only when that server
// says DMARC or DKIM passed for the From domain, and a failure there is
// strong evidence of junk. Authentication-Results with any other id are
// ignored: anyone can write them. Without the server's word, trust is
// given as the list has it and the reason says "(not verified)".

#include "MailAddress.h"
#include "TrustedSenders.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct SenderVerdict {
    enum class Kind {
        None,        // not a trusted sender (or no single sender address)
        Trusted,     // trusted, and the user's server confirmed the sender
        Unverified,  // trusted as given: the user's server said nothing about it
        Unconfirmed, // trusted sender, but the server checked and did not confirm it: not counted
        Failed,      // claims a trusted sender; the server says DMARC or DKIM failed
    };
    Kind kind = Kind::None;
    QString reason; // in words, for the junk reasons; empty for None

    // Never suggested as junk.
    bool trusted() const { return kind == Kind::Trusted || kind == Kind::Unverified; }
    bool failed() const { return kind == Kind::Failed; }
};

// What a message's header says about its sender, read through the one
// reading of header fields (MailHeader): the first From field, every
// Authentication-Results field (topmost first, at most kMaxFields), and
// whether a mailing list passed it on (List-Id).
struct SenderClaims {
    static constexpr int kMaxFields = 50;
    QByteArray from;
    QList<QByteArray> authenticationResults;
    bool fromList = false;

    static SenderClaims of(QByteArrayView header);
};

namespace SenderTrust {

// fromValue: the raw "From:" field value; authenticationResults: the raw
// values of every "Authentication-Results:" field, topmost first;
// serverId: the user's server's authserv-id (empty when not known).
SenderVerdict judge(const QByteArray &fromValue, const QList<QByteArray> &authenticationResults,
                    const TrustedSenders &senders, const QString &serverId);

// The same, from a message's header.
SenderVerdict judge(const SenderClaims &claims, const TrustedSenders &senders,
                    const QString &serverId);

// What a message the user kept teaches about the user's server: the
// authserv-id of its topmost Authentication-Results field, noted with the
// sender's domain. Mail a list passed on teaches nothing (the list's
// server writes its own). True when something was noted, to be kept.
bool learnFromGoodMessage(const SenderClaims &claims, TrustedSenders &senders);

// The authserv-id of the topmost Authentication-Results field; empty when
// there is none or it does not parse (the fields below it may be anyone's).
QString topServerId(const QList<QByteArray> &authenticationResults);

// The reason of a trusted sender as the list has it, without a check:
// "trusted sender (in your address book)".
QString trustedText(const TrustedSender &sender);

} // namespace SenderTrust
