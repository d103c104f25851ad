#pragma once
// One POP3 conversation (RFC 1939) for one job, written straight through:
// connect and wait for the greeting, log in, exchange commands, quit and
// close. Every wait is the transport's; when a wait does not give a reply
// the session records why (failure()) and the caller ends its job.

#include "AccessTokenSource.h"
#include "DialupLink.h"
#include "Pop3Command.h"
#include "Pop3Transport.h"
#include "ProfileSettings.h"
#include "SessionFailure.h"
#include "SessionView.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>

#include <optional>

class Pop3Session {
public:
    static constexpr int kConnected = 7;
    static constexpr int kConnectError = 9;
    static constexpr int kLoggedIn = 1;
    static constexpr int kLoginError = 0;

    // guard is the object whose life the session's screen output depends
    // on (the main window's command group); when it is gone after a wait,
    // the session ends as cancelled without touching anything.
    Pop3Session(Pop3Transport &transport, SessionView &view, DialupLink *dialup,
                const ProfileSettings &profile, QObject *guard);

    // kConnected when the connection is open and the greeting has come,
    // else kConnectError.
    int ConnectServer();
    // Signs in with the profile's Authentication choice (see Pop3SignIn),
    // asking CAPA first unless the choice is USER/PASS. kLoggedIn when the
    // server accepted the sign-in, else kLoginError.
    int LoginServer();
    // Sends QUIT and waits for the reply; true when the server said +OK,
    // which commits the deletions of the session.
    bool QuitServer();
    // Closes the connection and hangs up the dial-up line.
    void CloseConnection();

    // Sends one command (CR LF added) and waits for its reply, within the
    // command's limits; the command reaches the transport as it is, its
    // secret part marked (a sign-in step's, made by Pop3SignIn). False
    // when no usable reply came; failure() says why, naming the command
    // by its shownAs.
    bool exchange(const Pop3Command &command, Pop3Reply *reply);
    // The same for a plain command line, with nothing secret in it.
    bool exchange(const QByteArray &line, ReplyMode mode, Pop3Reply *reply);
    // The two halves of an exchange, for commands sent ahead (pipelining).
    bool send(const Pop3Command &command);
    bool receive(const Pop3Command &command, Pop3Reply *reply);

    // Any reply larger than its command's limit, but a TOP reply's header
    // (see Pop3Command), and any multi-line reply of more lines than its
    // limit, ends the session.
    static constexpr qsizetype kMaxHeaderBytes = Pop3Command::kMaxHeaderBytes;
    static constexpr qsizetype kMaxHeaderLines = Pop3Command::kMaxHeaderLines;
    static constexpr qsizetype kMaxBodyLinesBytes = Pop3Command::kMaxBodyLinesBytes;

    // Asks CAPA (RFC 2449) what the server offers; a server without CAPA
    // offers nothing beyond RFC 1939. False only when no reply came.
    bool QueryCapabilities();
    bool offers(const QByteArray &capability) const;
    // The words after a capability's name in the last CAPA reply ("900"
    // for "LOGIN-DELAY 900"); empty when it is not offered or has none.
    QByteArray capabilityArguments(const QByteArray &capability) const;
    // Whether commands may be sent ahead of the replies: the server offers
    // PIPELINING and the session allows it.
    bool pipelining() const;
    // Keeps every exchange one at a time even where the server pipelines.
    void setPipeliningAllowed(bool allowed) { m_pipeliningAllowed = allowed; }

    // Where an OAuth2 profile's access token comes from; none: an OAuth2
    // sign-in fails without sending anything.
    void setAccessTokens(AccessTokenSource *tokens) { m_tokens = tokens; }

    // How long each wait may take; the installation's time-out unless set.
    void setWaitTimes(const WaitTimes &times) { m_times = times; }
    // Bounds the whole session from now on, however the server trickles:
    // each wait gets at most the time left, and the session ends as timed
    // out (saying so) once it is used up.
    void setTimeLimit(int ms);

    // Ends the running wait and every later one; the job unwinds. A wait
    // that is not the transport's (an access token's renewal) ends too:
    // every wait of the session's thread does.
    void cancel();
    // The user's Stop: ends the session as a time-out does, without QUIT,
    // so that the server deletes nothing. Refused (false) once QUIT is on
    // its way, when the server may already be deleting.
    bool stop();
    bool cancelled() const { return m_failure.kind == SessionFailure::Kind::Cancelled; }
    bool viewAlive() const { return !m_guard.isNull(); }

    const SessionFailure &failure() const { return m_failure; }
    void fail(SessionFailure::Kind kind, const QString &description,
              const QString &serverText = {});
    const QString &host() const { return m_profile.EmailHost; }
    const ProfileSettings &profile() const { return m_profile; }
    SessionView &view() { return m_view; }

private:
    // A wait ended from outside: by the user's Stop, or the program closing.
    void failCancelled();
    // STLS after the greeting (RFC 2595) and the TLS handshake.
    bool StartTls();
    // Records a refused certificate as the failure; false when the
    // connection did not fail on the certificate.
    bool certificateRefused();
    // Why the greeting did not come, in words for the user: the reason and,
    // where it fits, what to try.
    QString connectFailureReason(const WaitResult &result) const;
    // The transport's wait for the reply to command.
    WaitResult wait(const Pop3Command &command);
    // The wait times, within the time limit's rest; and the limit as the
    // reason a wait ran out, when it did.
    WaitTimes timesNow() const;
    void failOverLimit(const WaitTimes &times, const WaitResult &result);
    // Takes a wait's reply; else records why there is none.
    bool accept(const WaitResult &result, const Pop3Command &command, Pop3Reply *reply);
    void forgetCapabilities();
    void status(const QString &text);

    Pop3Transport &m_transport;
    SessionView &m_view;
    DialupLink *m_dialup;
    AccessTokenSource *m_tokens = nullptr;
    ProfileSettings m_profile;
    QPointer<QObject> m_guard;
    SessionFailure m_failure;
    WaitTimes m_times;
    std::optional<QDeadlineTimer> m_timeLimit;
    int m_timeLimitMs = 0;
    bool m_open = false;
    bool m_pipeliningAllowed = true;
    bool m_quitSent = false;
    bool m_stopped = false;
    QList<QByteArray> m_capabilities;    // upper case, first word of each CAPA line
    QList<QByteArray> m_capabilityLines; // the CAPA reply's lines as sent
    bool m_capabilitiesAsked = false;
    bool m_capabilitiesAnswered = false; // CAPA got +OK
    QByteArray m_greeting;               // its status line, for APOP's timestamp
};
