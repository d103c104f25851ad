/*
 * Drives one POP3 session for a profile. ConnectServer opens the transport and takes the greeting,
 * adding STLS and a handshake for a STARTTLS profile; LoginServer hands the sign-in to Pop3SignIn
 * through a channel that calls back into exchange; later commands go through send and receive.
 * Every wait passes through wait, which trims the times to what an optional session limit leaves
 * and turns a destroyed guard into a cancel, and accept then records how the wait ended in
 * m_failure. The first failure recorded stands (a cancel replaces it), and while failure() says
 * the connection is unusable, send and receive return false without touching the transport.
 */
#include "Pop3Session.h"

#include "InstallSettings.h"
#include "OwnedWait.h"
#include "Pop3SignIn.h"
#include "SessionSettings.h"

#include <climits>

namespace {
const QString kCrLfText = QStringLiteral("\r\n");

// The silence time-out of the installation, and a deadline for any one
// reply of ten times that.
WaitTimes waitTimes()
{
    // The setting is held to 1 s..1 day before scaling, so seconds * 10000 stays below INT_MAX:
    // 86400 gives a silence of 86,400,000 ms and a deadline of 864,000,000 ms.
    const int seconds = std::clamp(InstallSettings::current().replyTimeoutSeconds, 1, 86400);
    return WaitTimes{seconds * 1000, seconds * 10000};
}

// Whether USER/PASS may be suggested when APOP was refused: the password
// then goes as it stands, which is safe on an encrypted connection, and no
// worse than the rest of a session the profile keeps in the clear anyway.
bool passwordWorthSuggesting(TransportSecurity security)
{
    switch (security) {
    case TransportSecurity::SslTls:
    case TransportSecurity::StartTls:
        return true; // the session only gets here once TLS is up
    case TransportSecurity::None:
        return true;
    }
    return false;
}

// The sign-in's commands go through the session's waits as they are.
class SessionChannel : public SignInChannel {
public:
    explicit SessionChannel(Pop3Session &session) : m_session(session) {}
    // Pop3SignIn sends its steps without seeing the session; each goes through the session's
    // exchange, so waits, limits and failure recording apply to sign-in lines as to any other.
    bool exchange(const Pop3Command &command, Pop3Reply *reply) override
    {
        return m_session.exchange(command, reply);
    }

private:
    Pop3Session &m_session;
};
} // namespace

// The wait times are read from the installation once here; setWaitTimes can replace them. m_guard
// is a QPointer, so it turns null when the guard object is destroyed.
Pop3Session::Pop3Session(Pop3Transport &transport, SessionView &view, DialupLink *dialup,
                         const ProfileSettings &profile, QObject *guard)
    : m_transport(transport), m_view(view), m_dialup(dialup), m_profile(profile), m_guard(guard),
      m_times(waitTimes())
{
}

void Pop3Session::status(const QString &text)
{
    // The view is touched only while the guard lives.
    if (m_guard)
        m_view.showStatus(text);
}

void Pop3Session::fail(SessionFailure::Kind kind, const QString &description,
                       const QString &serverText)
{
    // The first reason stands; a cancel overrides everything.
    if (m_failure.failed() && kind != SessionFailure::Kind::Cancelled)
        return;
    // serverText is overwritten along with the description, so a cancel that overrides an earlier
    // failure also clears that failure's server text.
    m_failure.kind = kind;
    m_failure.description = description;
    m_failure.serverText = serverText;
}

void Pop3Session::failCancelled()
{
    // stop() sets m_stopped before cancelling, so a wait it ends is recorded as Stopped; any other
    // outside end is Cancelled.
    fail(m_stopped ? SessionFailure::Kind::Stopped : SessionFailure::Kind::Cancelled, QString());
}

void Pop3Session::setTimeLimit(int ms)
{
    // A negative value is taken as zero: the deadline has then passed, every later wait gets 0 ms,
    // and failOverLimit reports the limit as the reason.
    m_timeLimit = QDeadlineTimer(std::max(0, ms));
    // The limit's length is kept apart for failOverLimit's message, as the timer itself only gives
    // the time left.
    m_timeLimitMs = std::max(0, ms);
}

WaitTimes Pop3Session::timesNow() const
{
    if (!m_timeLimit)
        return m_times;
    // The time left is capped at INT_MAX before the int conversion; with silence 30000, deadline
    // 300000 and 12000 ms left, both waits get 12000.
    const int left = int(std::min<qint64>(m_timeLimit->remainingTime(), INT_MAX));
    return WaitTimes{std::min(m_times.silenceMs, left), std::min(m_times.deadlineMs, left)};
}

// A wait counts as ended by the limit only when timesNow shortened that very kind of wait: a
// Timeout only if silenceMs was cut, a Deadline only if deadlineMs was. The seconds shown are
// rounded up and at least 1: a limit of 1500 ms reads "2 seconds", one of 0 ms "1".
void Pop3Session::failOverLimit(const WaitTimes &times, const WaitResult &result)
{
    // A wait that the limit cut short and that ran out: the limit ended it.
    if ((result.end == WaitEnd::Timeout && times.silenceMs < m_times.silenceMs) ||
        (result.end == WaitEnd::Deadline && times.deadlineMs < m_times.deadlineMs))
        fail(SessionFailure::Kind::Timeout,
             QStringLiteral("The session with the server took longer than the %1 seconds it "
                            "may take.")
                     .arg(std::max(1, (m_timeLimitMs + 999) / 1000)) +
                 kCrLfText + QStringLiteral("The session has been ended."));
}

WaitResult Pop3Session::wait(const Pop3Command &command)
{
    const WaitTimes times = timesNow();
    WaitResult result = m_transport.readReply(command, times);
    if (!m_guard) {
        // The window is gone, whatever else happened.
        fail(SessionFailure::Kind::Cancelled, QString());
        // The end is rewritten so that accept takes the cancel path too and no reply read for a
        // vanished window is handed out.
        result.end = WaitEnd::Cancelled;
    }
    // This runs before accept, so the limit's message is the one that stands and accept's plain
    // time-out text is dropped by fail.
    failOverLimit(times, result);
    return result;
}

bool Pop3Session::accept(const WaitResult &result, const Pop3Command &command, Pop3Reply *reply)
{
    const QString &what = command.shownAs;
    // Messages quote the configured times, not the ones the limit cut; a cut wait was already
    // reported by failOverLimit.
    const int seconds = m_times.silenceMs / 1000;
    switch (result.end) {
    case WaitEnd::Reply:
        if (result.reply.truncated && !command.mayBeCut) {
            // Only a header may be cut; a list cut short would be wrong.
            fail(SessionFailure::Kind::Protocol,
                 QStringLiteral("The server's reply to %1 is larger than Trawlet accepts.")
                         .arg(what) +
                     kCrLfText + QStringLiteral("The session has been ended."));
            return false;
        }
        *reply = result.reply;
        return true;
    case WaitEnd::Timeout:
        fail(SessionFailure::Kind::Timeout,
             QStringLiteral("The server did not answer %1 within %2 seconds.")
                     .arg(what)
                     .arg(seconds) +
                 kCrLfText + QStringLiteral("The session has been ended."));
        break;
    case WaitEnd::Deadline:
        fail(SessionFailure::Kind::Timeout,
             QStringLiteral("The server did not finish its reply to %1 within %2 seconds.")
                     .arg(what)
                     .arg(m_times.deadlineMs / 1000) +
                 kCrLfText + QStringLiteral("The session has been ended."));
        break;
    case WaitEnd::Closed:
        fail(SessionFailure::Kind::Closed,
             QStringLiteral(
                 "The server closed the connection while Trawlet waited for the reply to %1.")
                 .arg(what));
        break;
    case WaitEnd::Cancelled:
        // Whether this counts as a Stop or a cancel is left to failCancelled.
        failCancelled();
        break;
    case WaitEnd::Error:
        fail(SessionFailure::Kind::Network,
             QStringLiteral("The connection to the server failed: %1").arg(result.detail));
        break;
    case WaitEnd::TooLong:
        fail(SessionFailure::Kind::Protocol,
             QStringLiteral("The server's reply to %1 went on for more than %2 lines.")
                     .arg(what)
                     .arg(command.limits.maxLines) +
                 kCrLfText + QStringLiteral("The session has been ended."));
        break;
    case WaitEnd::StrayData:
        fail(SessionFailure::Kind::Protocol,
             QStringLiteral("The server sent data that no command asked for.") + kCrLfText +
                 QStringLiteral("The session has been ended."));
        break;
    }
    // Every end but an accepted reply gets here, its reason recorded unless an earlier failure
    // stands.
    return false;
}

int Pop3Session::ConnectServer()
{
    status(QStringLiteral("Connecting..."));
    // Set before open, so CloseConnection closes the transport even when the connection never came
    // about.
    m_open = true;
    const TransportSecurity security = m_profile.transportSecurity();
    // A certificate trusted for another server than this one counts for nothing.
    m_transport.setTrustedFingerprint(
        m_profile.hasTrustedCertificate() ? m_profile.TrustedCertificate : QString());
    // TLS from the first byte only for SSL/TLS; STARTTLS begins in the clear and upgrades in
    // StartTls.
    m_transport.open(m_profile.EmailHost, ServerPort(m_profile),
                     security == TransportSecurity::SslTls);
    const WaitResult greeting = wait(Pop3Command::greeting());
    m_greeting = greeting.reply.statusLine; // APOP's timestamp is in it
    const QString unable = QStringLiteral("Unable to connect to Host.") + kCrLfText;
    // The order matters: a cancel first, then a wait with no reply (where a refused certificate
    // takes the place of the generic message), then a -ERR greeting, and only an +OK greeting goes
    // on to STARTTLS.
    if (greeting.end == WaitEnd::Cancelled) {
        failCancelled();
    } else if (greeting.end != WaitEnd::Reply) {
        // Refused, unreachable, unknown host, a silent server, a TLS
        // handshake with a server that does not speak TLS: the one
        // connection message, with the reason and what to try.
        if (!certificateRefused())
            fail(SessionFailure::Kind::Connect, unable +
                                                    QStringLiteral("Check Network Connection") +
                                                    kCrLfText + connectFailureReason(greeting));
    } else if (!greeting.reply.ok()) {
        // A server that turns the session away says so in its greeting.
        fail(SessionFailure::Kind::Connect,
             unable + QStringLiteral("The server turned the session away."),
             greeting.reply.statusText());
    } else if (security != TransportSecurity::StartTls || StartTls()) {
        // Reached with +OK and either no STARTTLS to do or a finished upgrade; a failed StartTls
        // has recorded its own reason and falls through to the connect error.
        return kConnected;
    }
    status(QStringLiteral("Connect Error"));
    return kConnectError;
}

QString Pop3Session::connectFailureReason(const WaitResult &result) const
{
    const quint16 port = ServerPort(m_profile);
    const bool tls = m_profile.transportSecurity() == TransportSecurity::SslTls;
    // The hint names Port only when the profile sets one; with Port empty, Security is the only
    // setting left to change.
    const QString checkSecurity =
        m_profile.Port.trimmed().isEmpty()
            ? QStringLiteral("Is the Security setting right for this server?")
            : QStringLiteral("Are the Security and Port settings right for this server?");
    // How the wait ended is looked at first; only ends not named here fall through to the socket
    // error for a finer reason.
    switch (result.end) {
    case WaitEnd::Deadline:
        return QStringLiteral("The server on port %1 did not finish its greeting within %2 "
                              "seconds. ")
                   .arg(port)
                   .arg(m_times.deadlineMs / 1000) +
               checkSecurity;
    case WaitEnd::Timeout:
        // A silence after the TCP connection was made means the server said nothing, hence the
        // Security hint; before it, the host was never reached.
        if (m_transport.wasConnected())
            return QStringLiteral("The server on port %1 sent no greeting within %2 seconds. ")
                       .arg(port)
                       .arg(m_times.silenceMs / 1000) +
                   checkSecurity;
        return QStringLiteral("No connection to port %1 came about within %2 seconds. Is the "
                              "server name right, and is the network up?")
            .arg(port)
            .arg(m_times.silenceMs / 1000);
    case WaitEnd::Closed:
        return QStringLiteral("The server closed the connection before its greeting. ") +
               checkSecurity;
    default:
        break;
    }
    switch (result.socketError) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("The connection to port %1 was refused. ").arg(port) + checkSecurity;
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("The server name \"%1\" was not found. Is the POP3 Mail Server "
                              "setting right?")
            .arg(m_profile.EmailHost);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        // The Security hint is added only for an SSL/TLS profile.
        return QStringLiteral("The secure connection to port %1 could not be set up (%2). ")
                   .arg(port)
                   .arg(result.detail) +
               (tls ? checkSecurity : QString());
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("The server closed the connection before its greeting. ") +
               checkSecurity;
    default:
        return QStringLiteral("The connection failed: %1.").arg(result.detail);
    }
}

bool Pop3Session::certificateRefused()
{
    if (m_transport.certificateProblem().isEmpty())
        return false;
    // Any failure already recorded is cleared, since fail keeps the first reason and would
    // otherwise drop the certificate message.
    m_failure = SessionFailure();
    fail(SessionFailure::Kind::Certificate,
         QStringLiteral("The certificate of %1 cannot be trusted: %2.")
                 .arg(m_profile.EmailHost, m_transport.certificateProblem()) +
             kCrLfText + QStringLiteral("The password was not sent."));
    // Set after fail, which fills only kind, description and serverText.
    m_failure.fingerprint = m_transport.certificateFingerprint();
    return true;
}

bool Pop3Session::StartTls()
{
    // STLS is refused rather than skipped: a silent fall-back would send
    // the password in the clear.
    if (!QueryCapabilities())
        return false;
    Pop3Reply reply;
    // A server whose CAPA got -ERR has an empty list here, so it counts as not offering STLS.
    if (!offers("STLS")) {
        fail(SessionFailure::Kind::NoTls,
             QStringLiteral("The server does not offer STARTTLS, so the password was not sent.") +
                 kCrLfText +
                 QStringLiteral("Choose SSL/TLS in the profile's settings if the server offers "
                                "it, or None only on a network you trust."));
        Pop3Reply ignored;
        // The QUIT's outcome is ignored; the NoTls failure above stays the reason, as fail keeps
        // the first one.
        exchange("QUIT", ReplyMode::SingleLine, &ignored);
        return false;
    }
    if (!exchange("STLS", ReplyMode::SingleLine, &reply))
        return false;
    if (!reply.ok()) {
        fail(SessionFailure::Kind::NoTls,
             QStringLiteral("The server refused STARTTLS, so the password was not sent."),
             reply.statusText());
        return false;
    }
    // The handshake is a wait of its own, so it gets the trimmed times, the limit check and the
    // guard check as wait gives a reply.
    const WaitTimes times = timesNow();
    const WaitResult handshake = m_transport.startTls(times);
    failOverLimit(times, handshake);
    if (!m_guard) {
        fail(SessionFailure::Kind::Cancelled, QString());
        return false;
    }
    if (handshake.end == WaitEnd::Reply) {
        forgetCapabilities(); // what was said in the clear no longer counts
        return true;
    }
    // A failed handshake is told apart as a cancel, bytes sent before it, a refused certificate,
    // or else a network failure, with "no answer" when the transport gave no detail.
    if (handshake.end == WaitEnd::Cancelled)
        failCancelled();
    else if (handshake.end == WaitEnd::StrayData)
        // RFC 2595 and RFC 8314: bytes between the STLS reply and the
        // handshake can only have been written by someone on the way.
        fail(SessionFailure::Kind::Protocol,
             QStringLiteral("After agreeing to STARTTLS, the server sent more data before the "
                            "secure connection was set up. Someone on the network may be "
                            "tampering with the connection.") +
                 kCrLfText +
                 QStringLiteral("The session has been ended; the password was not sent."));
    else if (!certificateRefused())
        fail(SessionFailure::Kind::Network,
             QStringLiteral("The secure connection to the server failed: %1")
                 .arg(handshake.detail.isEmpty() ? QStringLiteral("no answer") : handshake.detail));
    return false;
}

int Pop3Session::LoginServer()
{
    status(QStringLiteral("Verify ID/Password"));
    const SignInMethod choice = parseSignInMethod(m_profile.Authentication);
    // The mechanisms the server offers are in its CAPA reply before the
    // sign-in; USER/PASS needs no list.
    if (choice != SignInMethod::Password && !m_capabilitiesAsked && !QueryCapabilities())
        return kLoginError;
    // The offer is read from the greeting for APOP and from CAPA's lines only when CAPA got +OK;
    // nullopt, not an empty list, when it was not asked or was refused.
    const SignInOffer offer = SignInOffer::read(
        m_greeting, m_capabilitiesAnswered ? std::optional(m_capabilityLines) : std::nullopt);
    SessionChannel channel(*this);
    const SignInResult result = Pop3SignIn(channel).signIn(
        choice, offer,
        SignInCredentials{m_profile.EmailUserId, m_profile.EmailPassword, m_tokens,
                          m_profile.EmailHost, ServerPort(m_profile)});
    // Each outcome maps to one failure kind and return value; only NotOffered also sends QUIT.
    switch (result.outcome) {
    case SignInResult::Outcome::SignedIn:
        return kLoggedIn;
    case SignInResult::Outcome::NoReply:
        // The wait recorded why; a stopped wait for a token is a stop.
        if (!m_failure.failed())
            failCancelled();
        return kLoginError;
    case SignInResult::Outcome::NotOffered: {
        fail(SessionFailure::Kind::NoSignIn, result.description);
        Pop3Reply ignored;
        exchange("QUIT", ReplyMode::SingleLine, &ignored);
        return kLoginError;
    }
    case SignInResult::Outcome::Refused: {
        QString description = result.description;
        // Some servers put an APOP timestamp in the greeting and refuse
        // APOP all the same; the profile can choose USER/PASS instead.
        if (choice == SignInMethod::Automatic &&
            result.mechanism == mechanismName(SignInMethod::Apop) && offer.offersUserPass() &&
            passwordWorthSuggesting(m_profile.transportSecurity()))
            description += kCrLfText +
                           QStringLiteral("The server also offers USER/PASS: choosing \"Password\" "
                                          "as the profile's Authentication may work.");
        // serverText carries the server's own words about the refusal into the failure.
        fail(SessionFailure::Kind::Login, description, result.serverText);
        return kLoginError;
    }
    case SignInResult::Outcome::BrowserSignIn:
        fail(SessionFailure::Kind::SignInAgain, result.description, result.serverText);
        return 0;
    case SignInResult::Outcome::Failed:
        // Not a wrong password: an exchange that went wrong, or a server
        // that could not prove who it is. Always worth a message.
        fail(SessionFailure::Kind::Protocol, result.description, result.serverText);
        return kLoginError;
    }
    return kLoginError;
}

bool Pop3Session::QuitServer()
{
    Pop3Reply reply;
    return exchange("QUIT", ReplyMode::SingleLine, &reply) && reply.ok();
}

void Pop3Session::CloseConnection()
{
    // m_open keeps the transport from being closed twice; the hang-up and the Offline status
    // happen on every call.
    if (m_open) {
        m_transport.close();
        m_open = false;
    }
    if (m_dialup)
        m_dialup->hangUp();
    status(QStringLiteral("Offline"));
}

bool Pop3Session::exchange(const Pop3Command &command, Pop3Reply *reply)
{
    // receive runs only when send took the command, so a failure recorded earlier leaves the
    // transport untouched.
    return send(command) && receive(command, reply);
}

bool Pop3Session::exchange(const QByteArray &line, ReplyMode mode, Pop3Reply *reply)
{
    // A plain line is built with secretFrom -1, so the log shows it whole.
    return exchange(mode == ReplyMode::MultiLine ? Pop3Command::multiLine(line)
                                                 : Pop3Command::singleLine(line),
                    reply);
}

void Pop3Session::cancel()
{
    // No failure is recorded here; the code whose wait this ends records it when the wait returns.
    m_transport.cancel();
    OwnedWait::cancelRunning();
}

bool Pop3Session::stop()
{
    if (m_quitSent)
        return false;
    // Set before the waits are cancelled so that failCancelled, run as they return, already sees
    // the Stop.
    m_stopped = true;
    m_transport.cancel();
    OwnedWait::cancelRunning();
    return true;
}

bool Pop3Session::send(const Pop3Command &command)
{
    // Checked before writing, so a failure that left the connection unusable stops every later
    // command; QUIT is then not marked as sent either.
    if (!m_failure.connectionUsable())
        return false;
    // From here the server may commit the session's deletions whatever
    // the client does, so a Stop could no longer promise that nothing was
    // deleted; the reply is waited for (within the time-out) instead.
    if (command.line == "QUIT")
        m_quitSent = true;
    m_transport.send(command);
    return true;
}

bool Pop3Session::receive(const Pop3Command &command, Pop3Reply *reply)
{
    if (!m_failure.connectionUsable())
        return false;
    // wait may record a cancel or a time-limit failure of its own before accept records how the
    // wait ended.
    return accept(wait(command), command, reply);
}

void Pop3Session::forgetCapabilities()
{
    m_capabilities.clear();
    m_capabilityLines.clear();
    m_capabilitiesAsked = false;
    m_capabilitiesAnswered = false;
}

bool Pop3Session::QueryCapabilities()
{
    // Forgetting first means a CAPA that gets no reply leaves nothing behind, not even a list from
    // before STARTTLS.
    forgetCapabilities();
    Pop3Reply reply;
    if (!exchange("CAPA", ReplyMode::MultiLine, &reply))
        return false;
    // Asked is set once any reply came, answered only for +OK; a -ERR reply leaves both lists
    // empty, so offers() is false for everything.
    m_capabilitiesAsked = true;
    m_capabilitiesAnswered = reply.ok();
    if (reply.ok())
        m_capabilityLines = reply.lines();
    for (const QByteArray &line : m_capabilityLines)
        m_capabilities << line.simplified().split(' ').value(0).toUpper();
    return true;
}

bool Pop3Session::offers(const QByteArray &capability) const
{
    // Both sides are upper case, so the match ignores case.
    return m_capabilities.contains(capability.toUpper());
}

QByteArray Pop3Session::capabilityArguments(const QByteArray &capability) const
{
    for (const QByteArray &line : m_capabilityLines) {
        const QByteArray words = line.simplified();
        const qsizetype space = words.indexOf(' ');
        // space > 0 skips lines without arguments, so a capability listed alone gives empty like
        // one not offered; "SASL  PLAIN XOAUTH2" gives "PLAIN XOAUTH2" after simplified().
        if (space > 0 && words.left(space).toUpper() == capability.toUpper())
            return words.mid(space + 1);
    }
    return QByteArray();
}

bool Pop3Session::pipelining() const
{
    // Both must hold: a session can forbid pipelining even when the server's CAPA offers it.
    return m_pipeliningAllowed && offers("PIPELINING");
}
