/*
 * Judges a trusted From line by the user's server's own word. SenderClaims::of pulls the first
 * From, the Authentication-Results values and any List-Id out of a header. judge finds the one
 * mailbox in TrustedSenders and lets serverWord fold the DMARC and DKIM results of fields with the
 * user's authserv-id into flags for the From domain. learnFromGoodMessage feeds TrustedSenders the
 * topmost authserv-id of kept mail, so that it can learn that id.
 */
#include "SenderTrust.h"

#include "AuthenticationResults.h"
#include "MailHeader.h"

SenderClaims SenderClaims::of(QByteArrayView header)
{
    SenderClaims claims;
    MailHeader::Fields fields(header);
    QByteArrayView name, value;
    bool fromSeen = false;
    while (fields.next(&name, &value)) {
        // Only the first From counts; later ones are skipped.
        if (!fromSeen && MailHeader::sameName(name, "From")) {
            claims.from = MailHeader::unfold(value);
            fromSeen = true;
        } else if (MailHeader::sameName(name, "Authentication-Results")) {
            // Fields past kMaxFields are dropped, and the first ones read are kept.
            if (claims.authenticationResults.size() < kMaxFields)
                claims.authenticationResults << MailHeader::unfold(value);
        } else if (MailHeader::sameName(name, "List-Id")) {
            claims.fromList = true;
        }
    }
    return claims;
}

namespace SenderTrust {

namespace {

// What the user's server said about the From domain.
struct ServerWord {
    // Set even by a result for another domain, so such mail is judged Unconfirmed, not Unverified.
    bool checked = false; // it reported DMARC or DKIM at all
    // These are only ever turned on, so two results can set both pass and fail; judge decides
    // which wins.
    bool dmarcPass = false, dmarcFail = false;
    bool dkimPass = false, dkimFail = false;
};

// The domain a DKIM result signed for: header.d, else header.i's domain.
std::optional<QString> signingDomain(const AuthResult &result)
{
    QString d = result.property(u"header.d");
    if (d.isEmpty()) {
        const QString i = result.property(u"header.i");
        // With no '@' in header.i, lastIndexOf gives -1 and all of it is taken; with neither
        // property, the empty text fails normalDomain.
        d = i.mid(i.lastIndexOf(QLatin1Char('@')) + 1);
    }
    return MailAddresses::normalDomain(d);
}

ServerWord serverWord(const QList<QByteArray> &fields, const QString &serverId,
                      const QString &fromDomain)
{
    ServerWord word;
    for (const QByteArray &field : fields) {
        const std::optional<AuthenticationResults> parsed =
            AuthenticationResultsParser::parse(field);
        // Fields that do not parse, or that another id wrote, are skipped; the id compares without
        // case.
        if (!parsed || parsed->authservId.compare(serverId, Qt::CaseInsensitive) != 0)
            continue;
        for (const AuthResult &result : parsed->results) {
            const bool pass = result.result == QLatin1String("pass");
            const bool fail = result.result == QLatin1String("fail");
            if (result.method == QLatin1String("dmarc")) {
                word.checked = true;
                // A result for another From domain says nothing of this one.
                const QString headerFrom = result.property(u"header.from");
                // A DMARC result without header.from counts for this domain. fromDomain is already
                // normal, so header.from is made normal before comparing.
                if (!headerFrom.isEmpty()) {
                    const std::optional<QString> d = MailAddresses::normalDomain(headerFrom);
                    if (!d || *d != fromDomain)
                        continue;
                }
                word.dmarcPass |= pass;
                word.dmarcFail |= fail;
            } else if (result.method == QLatin1String("dkim")) {
                word.checked = true;
                // A signature counts for the From domain when it signed for
                // that domain or a parent of it (relaxed alignment); a
                // signature for a top-level domain alone counts for none.
                const std::optional<QString> d = signingDomain(result);
                // For the From domain mail.bank.example, header.d=bank.example counts; d=example
                // or d=evil.example does not.
                if (!d || !d->contains(QLatin1Char('.')) ||
                    !MailAddresses::isWithin(fromDomain, *d))
                    continue;
                word.dkimPass |= pass;
                word.dkimFail |= fail;
            }
        }
    }
    return word;
}

QString failedText(const QString &domain, const QString &method)
{
    return QStringLiteral("claims to be from %1; your server says it failed %2")
        .arg(domain, method);
}

} // namespace

QString trustedText(const TrustedSender &sender)
{
    return sender.origin == TrustOrigin::AddressBook
               ? QStringLiteral("trusted sender (in your address book)")
               : QStringLiteral("trusted sender (on your list of trusted senders)");
}

SenderVerdict judge(const QByteArray &fromValue, const QList<QByteArray> &authenticationResults,
                    const TrustedSenders &senders, const QString &serverId)
{
    using Kind = SenderVerdict::Kind;
    const std::optional<MailAddress> from = MailAddresses::singleMailbox(fromValue);
    if (!from)
        return {};
    const std::optional<TrustedSender> entry = senders.match(*from);
    if (!entry)
        return {};
    const QString trusted = trustedText(*entry);
    // With no serverId nothing is read, so every trusted sender comes out Unverified.
    const ServerWord word = serverId.isEmpty()
                                ? ServerWord()
                                : serverWord(authenticationResults, serverId, from->domain);
    if (!word.checked)
        return {Kind::Unverified, trusted + QStringLiteral(" (not verified)")};
    // DMARC is the domain's own rule for its From lines; it decides when
    // the server applied it.
    if (word.dmarcFail)
        return {Kind::Failed, failedText(from->domain, QStringLiteral("DMARC"))};
    // Any pass wins over a DKIM failure: two signatures, one passing and one failing, give
    // Trusted.
    if (word.dmarcPass || word.dkimPass)
        return {Kind::Trusted, trusted};
    if (word.dkimFail)
        return {Kind::Failed, failedText(from->domain, QStringLiteral("DKIM"))};
    // The server checked but said neither pass nor fail for this domain, as with results only for
    // other domains.
    return {Kind::Unconfirmed,
            trusted + QStringLiteral(", not counted: your server could not confirm it is from %1")
                          .arg(from->domain)};
}

SenderVerdict judge(const SenderClaims &claims, const TrustedSenders &senders,
                    const QString &serverId)
{
    return judge(claims.from, claims.authenticationResults, senders, serverId);
}

bool learnFromGoodMessage(const SenderClaims &claims, TrustedSenders &senders)
{
    if (claims.fromList)
        return false;
    const std::optional<MailAddress> from = MailAddresses::singleMailbox(claims.from);
    const QString id = topServerId(claims.authenticationResults);
    // Nothing is noted without one mailbox or a parsable topmost field, or once an id is learned;
    // otherwise the result is true whatever noteGoodMessage returns.
    if (!from || id.isEmpty() || !senders.learnedServerId().isEmpty())
        return false;
    senders.noteGoodMessage(id, from->domain);
    return true;
}

QString topServerId(const QList<QByteArray> &authenticationResults)
{
    // Only the topmost: the fields below it may be anyone's.
    if (authenticationResults.isEmpty())
        return QString();
    // When the topmost field does not parse, the ones below are not tried.
    const auto parsed = AuthenticationResultsParser::parse(authenticationResults.first());
    return parsed ? parsed->authservId : QString();
}

} // namespace SenderTrust
