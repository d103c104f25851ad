/*
 * Signs in to a POP3 server with the method that `chooseSignInMethod` picks for the profile's
 * choice and the server's offer: USER and PASS, APOP, a SASL mechanism driven by `SaslClient`, or
 * an OAuth2 token exchange. Every command goes through the private `exchange`, which first adds
 * the command's secret to `m_secrets`, so `serverText` can mask it wherever a reply repeats it.
 * `m_secrets` is started afresh with the password at each `signIn`. `tokenExchange` stores a
 * refused token's status in `m_tokenStatus`, and `statusText` reads it back for the messages of
 * `tokenExchange` and `oauth`.
 */
#include "Pop3SignIn.h"

#include "OAuthMessages.h"
#include "SaslClient.h"
#include "ScramServerFirst.h"

#include <QCryptographicHash>

namespace {
const QString kCrLfText = QStringLiteral("\r\n");
// RFC 2449: a command line, CR LF included, is at most 255 octets.
constexpr qsizetype kMaxCommandLine = 255;

QString name(const QByteArray &mechanism)
{
    return QString::fromLatin1(mechanism);
}

// A server challenge in an AUTH exchange: "+", a space and base64.
bool isChallenge(const Pop3Reply &reply)
{
    // A bare "+" or "+ " with data is a challenge; "+OK" is not, because its "+" is followed by
    // "O" rather than a space.
    return reply.statusLine == "+" || reply.statusLine.startsWith("+ ");
}

// The line that starts an AUTH exchange. The initial response, a secret,
// goes with it when there is one and the line stays short enough
// (*onLine); else it waits for the server's first challenge.
Pop3Command authLine(const QByteArray &mechanism, const QByteArray &initial, bool *onLine)
{
    const QString shownAs = QStringLiteral("AUTH ") + name(mechanism);
    const QByteArray head = "AUTH " + mechanism;
    *onLine = !initial.isEmpty() && head.size() + 1 + initial.size() + 2 <= kMaxCommandLine;
    Pop3Command command = *onLine ? Pop3Command::signIn(head + ' ', initial, shownAs)
                                  : Pop3Command::signIn(head, shownAs);
    command.exchangeStep = true;
    return command;
}

// A client response inside an AUTH exchange: the whole line is secret.
Pop3Command authResponse(const QByteArray &mechanism, const QByteArray &response)
{
    // The empty head makes the whole line the secret part, so nothing of the response is shown.
    Pop3Command command = Pop3Command::signIn(QByteArray(), response,
                                              QStringLiteral("AUTH ") + name(mechanism) +
                                                  QStringLiteral(" response"));
    command.exchangeStep = true;
    return command;
}

SignInResult outcome(SignInResult::Outcome kind, const QByteArray &mechanism,
                     const QString &description = QString(), const QString &serverText = QString())
{
    return SignInResult{kind, mechanism, description, serverText};
}

SignInResult refused(const QByteArray &mechanism, const QString &serverText)
{
    return outcome(SignInResult::Outcome::Refused, mechanism,
                   QStringLiteral("Invalid Email UserID or Password") + kCrLfText +
                       QStringLiteral("Sign-in method: ") + name(mechanism),
                   serverText);
}

SignInResult failed(const QByteArray &mechanism, const QString &why)
{
    return outcome(SignInResult::Outcome::Failed, mechanism,
                   QStringLiteral("Signing in with %1 failed: %2").arg(name(mechanism), why));
}
} // namespace

SignInResult Pop3SignIn::signIn(SignInMethod choice, const SignInOffer &offer,
                                const SignInCredentials &credentials)
{
    // Secrets kept from an earlier sign-in are dropped here; the password is masked from the
    // start, even before it is sent.
    m_secrets = SignInSecrets(credentials.password.toUtf8());
    const std::optional<SignInMethod> method = chooseSignInMethod(choice, offer);
    if (!method) {
        // The message names "any" for Automatic, else the one mechanism the profile insists on; it
        // says the password was not sent because no command has gone out yet.
        const QString allowed =
            choice == SignInMethod::Automatic ? QStringLiteral("any") : name(mechanismName(choice));
        return outcome(SignInResult::Outcome::NotOffered, QByteArray(),
                       QStringLiteral("The server offers no sign-in method that this profile "
                                      "allows, so the password was not sent.") +
                           kCrLfText +
                           QStringLiteral("The profile allows: %1. The server offers: %2.")
                               .arg(allowed, offer.describe()) +
                           kCrLfText +
                           QStringLiteral("The profile's Authentication setting chooses the "
                                          "method."));
    }
    switch (*method) {
    case SignInMethod::OAuth2:
        return oauth(oauthMechanism(offer), credentials);
    case SignInMethod::Password:
        return userPass(credentials);
    case SignInMethod::Apop:
        return apop(offer, credentials);
    // Every other method is a SASL mechanism, known by its mechanism name.
    default:
        return sasl(mechanismName(*method), credentials);
    }
}

bool Pop3SignIn::exchange(const Pop3Command &command, Pop3Reply *reply, SignInResult *result)
{
    // The secret is recorded before sending, so a reply that echoes it is already masked. On
    // failure only the outcome becomes NoReply; the mechanism already in result stays.
    m_secrets.addSent(command.secret());
    if (m_channel.exchange(command, reply))
        return true;
    result->outcome = SignInResult::Outcome::NoReply;
    return false;
}

QString Pop3SignIn::serverText(const Pop3Reply &reply) const
{
    return QString::fromUtf8(m_secrets.mask(reply.statusLine));
}

SignInResult Pop3SignIn::userPass(const SignInCredentials &credentials)
{
    SignInResult result =
        outcome(SignInResult::Outcome::SignedIn, mechanismName(SignInMethod::Password));
    Pop3Reply reply;
    // The reply to USER is not examined: servers that hide which users
    // exist answer it the same way either way.
    Pop3Command pass =
        Pop3Command::signIn("PASS ", credentials.password.toUtf8(), QStringLiteral("PASS"));
    pass.secretIsPassword = true;
    if (!exchange(
            Pop3Command::signIn("USER " + credentials.userId.toUtf8(), QStringLiteral("USER")),
            &reply, &result) ||
        !exchange(pass, &reply, &result))
        return result;
    if (reply.statusLine.toUpper().contains("+OK"))
        return result;
    return refused(result.mechanism, serverText(reply));
}

SignInResult Pop3SignIn::apop(const SignInOffer &offer, const SignInCredentials &credentials)
{
    SignInResult result = outcome(SignInResult::Outcome::SignedIn, "APOP");
    // The APOP digest is the MD5 of the greeting's timestamp followed by the password, written as
    // 32 hex digits; it is the secret part of the APOP line.
    const QByteArray digest =
        QCryptographicHash::hash(offer.apopTimestamp + credentials.password.toUtf8(),
                                 QCryptographicHash::Md5)
            .toHex();
    Pop3Reply reply;
    if (!exchange(Pop3Command::signIn("APOP " + credentials.userId.toUtf8() + ' ', digest,
                                      QStringLiteral("APOP")),
                  &reply, &result))
        return result;
    return reply.ok() ? result : refused(result.mechanism, serverText(reply));
}

SignInResult Pop3SignIn::sasl(const QByteArray &mechanism, const SignInCredentials &credentials)
{
    SaslClient client;
    QByteArray initial;
    SaslClient::Step step = SaslClient::Step::Failed;
    // If the mechanism cannot be started, step stays Failed and `client.error()` tells why.
    if (client.start(mechanism, credentials.userId, credentials.password))
        step = client.step(QByteArray(), &initial);
    if (step == SaslClient::Step::Failed || step == SaslClient::Step::Unproven)
        return failed(
            mechanism,
            QStringLiteral("the mechanism could not be started (%1).").arg(client.error()));
    // Done here means the initial response is all the mechanism sends.
    bool done = step == SaslClient::Step::Done;

    // The first response goes with AUTH when the line stays short enough.
    bool initialOnLine = false;
    const Pop3Command auth = authLine(mechanism, initial, &initialOnLine);
    // An initial response that did not fit on the AUTH line answers the server's first challenge
    // instead.
    bool initialPending = !initial.isEmpty() && !initialOnLine;
    SignInResult result = outcome(SignInResult::Outcome::SignedIn, mechanism);
    Pop3Reply reply;
    if (!exchange(auth, &reply, &result))
        return result;
    // SCRAM's second message from the server is its first challenge that
    // the library answers.
    bool serverFirstPending = mechanism.startsWith("SCRAM-");
    // The loop ends only through a return. `challenges` counts the responses sent, so the ninth
    // challenge (`challenges` == 8) cancels the exchange.
    for (int challenges = 0;; ++challenges) {
        if (reply.ok()) {
            // Accepted before the mechanism was complete: for SCRAM the
            // server has not proven that it knows the password.
            return done ? result
                        : failed(mechanism, QStringLiteral("the server accepted the sign-in "
                                                           "before it proved who it is."));
        }
        if (!isChallenge(reply))
            return refused(mechanism, serverText(reply));
        // A challenge that arrives once the mechanism is done and nothing is pending is one more
        // than the mechanism needs.
        if (challenges >= kMaxChallenges || (done && !initialPending))
            return cancelAuth(
                failed(mechanism, QStringLiteral("the server sent more challenges than %1 needs.")
                                      .arg(name(mechanism))));
        QByteArray response;
        // The pending initial response is sent as it stands; the content of this first challenge
        // is not read.
        if (initialPending) {
            response = initial;
            initialPending = false;
        } else {
            // mid(2) drops the "+ " that `isChallenge` required; what is left is the base64
            // challenge.
            const QByteArray challenge = reply.statusLine.mid(2).trimmed();
            if (serverFirstPending) {
                // Checked before the library derives a key from it.
                serverFirstPending = false;
                // The server-first message is judged against the client's own first message
                // (initial) before `client.step` derives anything from it.
                const ScramServerFirst serverFirst(initial, challenge);
                if (!serverFirst.acceptable())
                    return cancelAuth(failed(mechanism, serverFirst.problem()));
            }
            step = client.step(challenge, &response);
            if (step == SaslClient::Step::Unproven)
                return cancelAuth(failed(
                    mechanism, QStringLiteral("the server could not prove that it knows the "
                                              "password, so it may not be the server it claims "
                                              "to be.")));
            if (step == SaslClient::Step::Failed)
                return cancelAuth(
                    failed(mechanism, QStringLiteral("the server's challenge could not be "
                                                     "answered (%1).")
                                          .arg(client.error())));
            done = step == SaslClient::Step::Done;
        }
        // Every response is sent, an empty one too, and the reply is examined on the next pass.
        if (!exchange(authResponse(mechanism, response), &reply, &result))
            return result;
    }
}

SignInResult Pop3SignIn::cancelAuth(SignInResult result)
{
    // RFC 5034: "*" ends the exchange; the server answers -ERR.
    Pop3Reply reply;
    // Without a reply the outcome becomes NoReply, replacing Failed; otherwise the failure keeps
    // its description and takes the server's answer to "*" as its serverText.
    if (!exchange(Pop3Command::signIn("*", QStringLiteral("the cancelled AUTH")), &reply, &result))
        return result;
    result.serverText = serverText(reply);
    return result;
}

SignInResult Pop3SignIn::oauth(const QByteArray &mechanism, const SignInCredentials &credentials)
{
    if (!credentials.tokens)
        return failed(mechanism, QStringLiteral("no access token is at hand."));
    SignInResult result;
    // Two passes: first `accessToken(false)`, then `accessToken(true)`, taken only when the server
    // refused the first token.
    for (const bool fresh : {false, true}) {
        const AccessToken token = credentials.tokens->accessToken(fresh);
        // A cancelled wait for a token is reported as NoReply with no description.
        if (token.status == AccessToken::Status::Cancelled) {
            result.outcome = SignInResult::Outcome::NoReply;
            result.mechanism = mechanism;
            return result;
        }
        if (!token.ok()) {
            result = outcome(token.status == AccessToken::Status::BrowserSignIn
                                 ? SignInResult::Outcome::BrowserSignIn
                                 : SignInResult::Outcome::Failed,
                             mechanism, token.problem, result.serverText);
            return result;
        }
        // Each token is masked in replies and in the status text like the password.
        m_secrets.addPassword(token.token.toUtf8());
        const QByteArray response = mechanism == "XOAUTH2"
                                        ? xoauth2Response(credentials.userId, token.token)
                                        : oauthBearerResponse(credentials.userId, credentials.host,
                                                              credentials.port, token.token);
        result = tokenExchange(mechanism, response);
        // Only a refusal leads to a fresh token; a sign-in, NoReply or Failed result is final.
        if (result.outcome != SignInResult::Outcome::Refused)
            return result;
    }
    // Both tokens were refused: the result from the second `tokenExchange` keeps its serverText,
    // and its outcome and description are replaced.
    result.outcome = SignInResult::Outcome::BrowserSignIn;
    result.description = QStringLiteral("The server refused the access token%1, also after it "
                                        "was renewed.")
                             .arg(statusText()) +
                         kCrLfText + QStringLiteral("Sign-in method: ") + name(mechanism);
    return result;
}

QString Pop3SignIn::statusText() const
{
    if (m_tokenStatus.isEmpty())
        return QString();
    return QStringLiteral(" (status %1)")
        .arg(QString::fromUtf8(m_secrets.mask(m_tokenStatus.simplified().left(80).toUtf8())));
}

SignInResult Pop3SignIn::tokenExchange(const QByteArray &mechanism, const QByteArray &response)
{
    // Cleared first, so a status from the first token's refusal is not reported for the second.
    m_tokenStatus.clear();
    // Some servers take no initial response at all on a long line; the
    // two-step form then sends it after the server's empty challenge.
    bool initial = false;
    const Pop3Command auth = authLine(mechanism, response, &initial);
    SignInResult result = outcome(SignInResult::Outcome::SignedIn, mechanism);
    Pop3Reply reply;
    if (!exchange(auth, &reply, &result))
        return result;
    // When the response did not go on the AUTH line and the server answers with a challenge, the
    // response goes now. Any other reply falls through to the checks below.
    if (!initial && isChallenge(reply) &&
        !exchange(authResponse(mechanism, response), &reply, &result))
        return result;
    if (reply.ok())
        return result;
    if (!isChallenge(reply))
        return refused(mechanism, serverText(reply));
    // RFC 7628 3.2.3: the error challenge is answered with a lone 0x01,
    // and the server then ends the exchange with -ERR.
    const OAuthRefusal refusal = OAuthRefusal::read(reply.statusLine.mid(2));
    m_tokenStatus = refusal.status;
    if (!exchange(authResponse(mechanism, kOAuthErrorAnswer), &reply, &result))
        return result;
    // Acceptance after the server had refused the token is treated as a failure, not as a sign-in.
    if (reply.ok())
        return failed(mechanism, QStringLiteral("the server accepted the sign-in after it had "
                                                "refused the token."));
    // The serverText from `refused` is kept; only the description is replaced with one naming the
    // token and its status.
    SignInResult refusedResult = refused(mechanism, serverText(reply));
    refusedResult.description =
        QStringLiteral("The server refused the access token%1.").arg(statusText()) + kCrLfText +
        QStringLiteral("Sign-in method: ") + name(mechanism);
    return refusedResult;
}
