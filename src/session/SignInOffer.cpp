/*
 * Reads what a POP3 server offers for signing in from its greeting and CAPA lines, and picks a
 * method from that offer. SignInOffer::read fills the offer once. offers() then tests a method
 * against it, also asking SaslClient whether this side can do the mechanism. chooseSignInMethod
 * either checks the profile's own choice or walks kStrongestFirst. OAuth2 is not in that list, so
 * Automatic never picks it.
 */
#include "SignInOffer.h"

#include "SaslClient.h"

#include <QStringList>

namespace {
// Strongest first; the ones before PLAIN never send the password itself.
constexpr SignInMethod kStrongestFirst[] = {
    SignInMethod::ScramSha256, SignInMethod::ScramSha1, SignInMethod::CramMd5,
    SignInMethod::Apop,        SignInMethod::Plain,     SignInMethod::Password,
};

// RFC 1939's timestamp is a msg-id: "<", a local part, "@", a domain,
// ">", without blanks. Other text in angle brackets (a host name, say) is
// no timestamp: a server that shows one does not offer APOP.
QByteArray timestampOf(const QByteArray &greeting)
{
    const qsizetype open = greeting.indexOf('<');
    if (open < 0)
        return QByteArray();
    const qsizetype close = greeting.indexOf('>', open + 1);
    if (close < 0)
        return QByteArray();
    // The stamp keeps both brackets, e.g. a greeting "+OK ready <1.2@host>" gives "<1.2@host>".
    const QByteArray stamp = greeting.mid(open, close - open + 1);
    const qsizetype at = stamp.indexOf('@');
    // At least one character must stand between '<' and '@' and between '@' and '>'; e.g. "<a@b>"
    // has size 5 and '@' at 2, which is the lowest and the highest place allowed.
    if (at < 2 || at > stamp.size() - 3)
        return QByteArray();
    for (const char c : stamp)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7f)
            return QByteArray();
    return stamp;
}
} // namespace

QByteArray mechanismName(SignInMethod method)
{
    if (method == SignInMethod::Password)
        return "USER/PASS";
    return signInMethodText(method).toLatin1();
}

SignInOffer SignInOffer::read(const QByteArray &greeting,
                              const std::optional<QList<QByteArray>> &capaLines)
{
    SignInOffer offer;
    offer.apopTimestamp = timestampOf(greeting);
    if (!capaLines)
        return offer;
    offer.capaAnswered = true;
    for (const QByteArray &line : *capaLines) {
        // Blanks are collapsed and the text is upper-cased before comparing; an empty line splits
        // into one empty word and matches nothing.
        const QList<QByteArray> words = line.simplified().toUpper().split(' ');
        if (words.first() == "USER")
            offer.userListed = true;
        else if (words.first() == "SASL")
            offer.saslMechanisms << words.mid(1);
    }
    return offer;
}

bool SignInOffer::offers(SignInMethod method) const
{
    switch (method) {
    case SignInMethod::Automatic:
        return false;
    case SignInMethod::Password:
        return offersUserPass();
    case SignInMethod::Apop:
        return !apopTimestamp.isEmpty();
    case SignInMethod::OAuth2:
        return !oauthMechanism(*this).isEmpty();
    default:
        // Needs both the server's listing and SaslClient's support; Password, APOP and OAuth2 are
        // judged above instead.
        return saslMechanisms.contains(mechanismName(method)) &&
               SaslClient::supports(mechanismName(method));
    }
}

QString SignInOffer::describe() const
{
    QStringList names;
    for (const QByteArray &name : saslMechanisms)
        names << QString::fromLatin1(name);
    if (!apopTimestamp.isEmpty())
        names << QStringLiteral("APOP");
    if (offersUserPass())
        names << QStringLiteral("USER/PASS");
    return names.isEmpty() ? QStringLiteral("nothing") : names.join(QStringLiteral(", "));
}

QByteArray oauthMechanism(const SignInOffer &offer)
{
    // OAUTHBEARER is tried first, so a server listing both gets it.
    for (const QByteArray &name : {QByteArrayLiteral("OAUTHBEARER"), QByteArrayLiteral("XOAUTH2")})
        if (offer.saslMechanisms.contains(name))
            return name;
    return QByteArray();
}

std::optional<SignInMethod> chooseSignInMethod(SignInMethod choice, const SignInOffer &offer)
{
    // An explicit choice never falls back to another method.
    if (choice != SignInMethod::Automatic)
        return offer.offers(choice) ? std::optional(choice) : std::nullopt;
    for (const SignInMethod method : kStrongestFirst)
        if (offer.offers(method))
            return method;
    return std::nullopt;
}
