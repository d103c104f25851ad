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
    const QString what = command.isEmpty() ? QStringLiteral("the greeting")
                                           : QString::fromLatin1(space < 0 ? command : command.left(space));
    switch (result.end) {
    case WaitEnd::Reply:
        *reply = result.reply;
        return true;
    case WaitEnd::Timeout:
        fail(SessionFailure::Kind::Timeout,
             QStringLiteral("The server did not answer %1 within %2 seconds.")
                     .arg(what)
                     .arg(m_timeoutMs / 1000)
                 + kCrLfText + QStringLiteral("The session has been ended."));
        break;
    case WaitEnd::Closed:
        fail(SessionFailure::Kind::Closed,
             QStringLiteral("The server closed the connection while Trawlet waited for the reply to %1.")
                 .arg(what));
        break;
    case WaitEnd::Cancelled:
        fail(SessionFailure::Kind::Cancelled, QString());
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
    m_transport.open(m_profile.EmailHost, ServerPort(m_profile));
    Pop3Reply greeting;
    // Any first reply counts as the greeting.
    if (waitFor(ReplyMode::SingleLine, &greeting, QByteArray()))
        return kConnected;
    if (m_failure.kind != SessionFailure::Kind::Cancelled) {
        // Refused, unreachable, unknown host or a silent server: the user
        // gets the one connection message.
        m_failure = SessionFailure();
        fail(SessionFailure::Kind::Connect,
             QStringLiteral("Unable to connect to Host.") + kCrLfText
                 + QStringLiteral("Check Network Connection"));
        status(QStringLiteral("Connect Error"));
    }
    return kConnectError;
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
    if (!connectionUsable())
        return false;
    m_transport.send(command + "\r\n");
    return waitFor(mode, reply, command);
}
