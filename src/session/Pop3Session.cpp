#include "Pop3Session.h"

#include "InstallSettings.h"
#include "SessionSettings.h"

namespace {
const QString kCrLfText = QStringLiteral("\r\n");
}

QString SessionFailure::messageText() const
{
    if (serverText.isEmpty())
        return description;
    return description + kCrLfText + QStringLiteral("The server said: ") + serverText;
}

Pop3Session::Pop3Session(Pop3Transport &transport, SessionView &view, DialupLink *dialup,
                         const ProfileSettings &profile, QObject *guard)
    : m_transport(transport), m_view(view), m_dialup(dialup), m_profile(profile), m_guard(guard),
      m_timeoutMs(std::max(1, InstallSettings::current().replyTimeoutSeconds) * 1000)
{
}

void Pop3Session::status(const QString &text)
{
    if (m_guard)
        m_view.showStatus(text);
}

void Pop3Session::fail(SessionFailure::Kind kind, const QString &description,
                       const QString &serverText)
{
    // The first reason stands; a cancel overrides everything.
    if (m_failure.failed() && kind != SessionFailure::Kind::Cancelled)
        return;
    m_failure.kind = kind;
    m_failure.description = description;
    m_failure.serverText = serverText;
}

bool Pop3Session::connectionUsable() const
{
    switch (m_failure.kind) {
    case SessionFailure::Kind::None:
    case SessionFailure::Kind::ServerError:
    case SessionFailure::Kind::NoTop:
    case SessionFailure::Kind::NoTls:
        return true; // the server refused a command; QUIT still goes through
    default:
        return false;
    }
}

bool Pop3Session::waitFor(ReplyMode mode, Pop3Reply *reply, const QByteArray &command)
{
    if (!connectionUsable())
        return false;
    const WaitResult result = m_transport.readReply(mode, m_timeoutMs);
    if (!m_guard) {
        fail(SessionFailure::Kind::Cancelled, QString());
        return false;
    }
    // Only the command's name: a PASS line must never reach a message.
    const qsizetype space = command.indexOf(' ');
    const QString what = command.isEmpty()
                             ? QStringLiteral("the greeting")
                             : QString::fromLatin1(space < 0 ? command : command.left(space));
    switch (result.end) {
    case WaitEnd::Reply:
        *reply = result.reply;
        return true;
    case WaitEnd::Timeout:
        fail(SessionFailure::Kind::Timeout,
             QStringLiteral("The server did not answer %1 within %2 seconds.")
                     .arg(what)
                     .arg(m_timeoutMs / 1000) +
                 kCrLfText + QStringLiteral("The session has been ended."));
        break;
    case WaitEnd::Closed:
        fail(SessionFailure::Kind::Closed,
             QStringLiteral(
                 "The server closed the connection while Trawlet waited for the reply to %1.")
                 .arg(what));
        break;
    case WaitEnd::Cancelled:
        fail(m_stopped ? SessionFailure::Kind::Stopped : SessionFailure::Kind::Cancelled,
             QString());
        break;
    case WaitEnd::Error:
        fail(SessionFailure::Kind::Network,
             QStringLiteral("The connection to the server failed: %1").arg(result.detail));
        break;
    }
    return false;
}

int Pop3Session::ConnectServer()
{
    status(QStringLiteral("Connecting..."));
    m_open = true;
    const TransportSecurity security = m_profile.transportSecurity();
    // A certificate trusted for another server than this one counts for nothing.
    m_transport.setTrustedFingerprint(
        m_profile.hasTrustedCertificate() ? m_profile.TrustedCertificate : QString());
    m_transport.open(m_profile.EmailHost, ServerPort(m_profile),
                     security == TransportSecurity::SslTls);
    Pop3Reply greeting;
    // Any first reply counts as the greeting.
    if (!waitFor(ReplyMode::SingleLine, &greeting, QByteArray())) {
        if (!certificateRefused() && m_failure.kind != SessionFailure::Kind::Cancelled &&
            m_failure.kind != SessionFailure::Kind::Stopped) {
            // Refused, unreachable, unknown host or a silent server: the
            // user gets the one connection message.
            m_failure = SessionFailure();
            fail(SessionFailure::Kind::Connect, QStringLiteral("Unable to connect to Host.") +
                                                    kCrLfText +
                                                    QStringLiteral("Check Network Connection"));
        }
        status(QStringLiteral("Connect Error"));
        return kConnectError;
    }
    if (security == TransportSecurity::StartTls && !StartTls()) {
        status(QStringLiteral("Connect Error"));
        return kConnectError;
    }
    return kConnected;
}

bool Pop3Session::certificateRefused()
{
    if (m_transport.certificateProblem().isEmpty())
        return false;
    m_failure = SessionFailure();
    fail(SessionFailure::Kind::Certificate,
         QStringLiteral("The certificate of %1 cannot be trusted: %2.")
                 .arg(m_profile.EmailHost, m_transport.certificateProblem()) +
             kCrLfText + QStringLiteral("The password was not sent."));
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
    if (!offers("STLS")) {
        fail(SessionFailure::Kind::NoTls,
             QStringLiteral("The server does not offer STARTTLS, so the password was not sent.") +
                 kCrLfText +
                 QStringLiteral("Choose SSL/TLS in the profile's settings if the server offers "
                                "it, or None only on a network you trust."));
        Pop3Reply ignored;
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
    const WaitResult handshake = m_transport.startTls(m_timeoutMs);
    if (!m_guard) {
        fail(SessionFailure::Kind::Cancelled, QString());
        return false;
    }
    if (handshake.end == WaitEnd::Reply) {
        m_capabilities.clear(); // what was said in the clear no longer counts
        return true;
    }
    if (handshake.end == WaitEnd::Cancelled)
        fail(m_stopped ? SessionFailure::Kind::Stopped : SessionFailure::Kind::Cancelled,
             QString());
    else if (!certificateRefused())
        fail(SessionFailure::Kind::Network,
             QStringLiteral("The secure connection to the server failed: %1")
                 .arg(handshake.detail.isEmpty() ? QStringLiteral("no answer") : handshake.detail));
    return false;
}

int Pop3Session::LoginServer()
{
    status(QStringLiteral("Verify ID/Password"));
    Pop3Reply reply;
    // The reply to USER is not examined: servers that hide which users
    // exist answer it the same way either way.
    if (!exchange("USER " + m_profile.EmailUserId.toUtf8(), ReplyMode::SingleLine, &reply))
        return 0;
    if (!exchange("PASS " + m_profile.EmailPassword.toUtf8(), ReplyMode::SingleLine, &reply))
        return 0;
    if (reply.statusLine.toUpper().contains("+OK"))
        return 1;
    fail(SessionFailure::Kind::Login, QStringLiteral("Invalid Email UserID or Password"),
         reply.statusText());
    return 0;
}

bool Pop3Session::QuitServer()
{
    Pop3Reply reply;
    return exchange("QUIT", ReplyMode::SingleLine, &reply) && reply.ok();
}

void Pop3Session::CloseConnection()
{
    status(QStringLiteral("Disconnected"));
    if (m_open) {
        m_transport.close();
        m_open = false;
    }
    if (m_dialup)
        m_dialup->hangUp();
    status(QStringLiteral("Offline"));
}

bool Pop3Session::exchange(const QByteArray &command, ReplyMode mode, Pop3Reply *reply)
{
    return send(command) && receive(command, mode, reply);
}

bool Pop3Session::stop()
{
    if (m_quitSent)
        return false;
    m_stopped = true;
    m_transport.cancel();
    return true;
}

bool Pop3Session::send(const QByteArray &command)
{
    if (!connectionUsable())
        return false;
    // From here the server may commit the session's deletions whatever
    // the client does, so a Stop could no longer promise that nothing was
    // deleted; the reply is waited for (within the time-out) instead.
    if (command == "QUIT")
        m_quitSent = true;
    m_transport.send(command + "\r\n");
    return true;
}

bool Pop3Session::receive(const QByteArray &command, ReplyMode mode, Pop3Reply *reply)
{
    return waitFor(mode, reply, command);
}

bool Pop3Session::QueryCapabilities()
{
    m_capabilities.clear();
    Pop3Reply reply;
    if (!exchange("CAPA", ReplyMode::MultiLine, &reply))
        return false;
    if (reply.ok())
        for (const QByteArray &line : reply.lines)
            m_capabilities << line.simplified().split(' ').value(0).toUpper();
    return true;
}

bool Pop3Session::offers(const QByteArray &capability) const
{
    return m_capabilities.contains(capability.toUpper());
}

int Pop3Session::pipelineWindow() const
{
    return m_pipeliningAllowed && offers("PIPELINING") ? kPipelineWindow : 1;
}
