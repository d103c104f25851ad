#pragma once
// Header retrieval and the deletion run, started from the main window:
// the checks and questions before a session, the session itself, Stop,
// and the message boxes that report how it went (never inside a network
// wait).

#include "SessionView.h"

#include <QObject>

#include <functional>
#include <memory>

class DialupLink;

class AccessTokenSource;
class Desktop;
class OAuthSignIn;
class Pop3Session;
class StatusThrottle;
struct AppServices;
struct ProfileSettings;
struct SessionFailure;

class SessionCommands : public QObject, private SessionView {
    Q_OBJECT
public:
    SessionCommands(Desktop &desktop, AppServices &services);
    ~SessionCommands() override;

    // Click of cmdHeader / mnuRetrieveHeader.
    void onHeader();
    // Lists the profile's mailbox as Header does, making it the profile in
    // use first (the user clicked a notice of its new mail); a list of
    // another profile goes only with the user's word. False when nothing
    // was started.
    bool listProfile(const QString &profile);
    // Click of cmdConfirm / mnuConfirm.
    void ConfirmDeletion();
    // Stop (mnuStop, Esc, cmdStop): ends the running session as the
    // time-out does. A retrieval keeps the rows listed so far; a deletion
    // run ends without QUIT, so that nothing is deleted.
    void stop();
    bool running() const { return m_running != nullptr; }

private:
    enum class BusyPointer {
        Always,        // the hourglass and "Dialing..." for the whole session
        WhileDialling, // only when the profile has a dial-up entry
    };
    // What the user chose in a failure's box.
    enum class AfterFailure {
        Nothing,
        RunAgain,      // trusted the server's certificate
        SignedInAgain, // signed in again in the browser
        OpenSettings,  // the wrong password's Settings button
    };
    // Header retrieval with the profile as it stands; after the user has
    // trusted the server's certificate it runs once more when runAgain,
    // and again after each new sign-in in the browser the user agreed to.
    void retrieveHeaders(bool runAgain);
    // The deletion run, likewise.
    void deleteMarked(bool runAgain);
    // The question before a deletion run: what is about to go.
    bool confirmDeletionQuestion(qint64 marked);
    // The list after a retrieval: focused, its first row current.
    void focusList();
    // The one sequence around both jobs: lock the commands, show the busy
    // pointer, dial, open a connection and a session for the job, run it,
    // and release everything in reverse order. False when there is nothing
    // to report: the dial failed (reported here) or the window is closing.
    bool runSession(const ProfileSettings &profile, BusyPointer pointer,
                    const std::function<void(Pop3Session &)> &job);

    // The profile's dial-up line, or one that refuses every dial when the
    // program has no dial-up service.
    DialupLink &dialupLink();
    void showStatus(const QString &text) override;
    // The status line now, not paced: SessionCommands' own words.
    void showStatusNow(const QString &text);
    void showProgressMaximum(qint64 maximum) override;
    void showProgress(qint64 value) override;
    void showTotal(qint64 count) override;

    // Clears a loaded list after the user agreed; true when the list is
    // empty now.
    bool listCleared();
    // A password kept in the keyring is read (asking to unlock it when
    // locked) before any session; false when there is none to sign in with.
    bool passwordAtHand();
    // Shows the settings error when the profile cannot carry a session;
    // for an OAuth2 profile, also gets its tokens (signing in in the
    // browser when needed).
    bool settingsComplete(const ProfileSettings &profile);
    // Dials when the profile names a dial-up entry; false (reported) when
    // that failed.
    bool dialUp(const ProfileSettings &profile);
    AfterFailure reportFailure(const SessionFailure &failure, const QString &host);
    // Tells once that the protocol log stopped on a write that failed.
    void reportLogFailure();
    // Shows a refused certificate with its fingerprint and, on Yes, stores
    // it as trusted with the profile; true when it was stored.
    bool trustCertificate(const SessionFailure &failure, const QString &host);

    Desktop &m_desktop;
    AppServices &m_services;
    Pop3Session *m_running = nullptr; // lives on the stack of the running command
    StatusThrottle *m_pace = nullptr; // the running session's status and progress
    qint64 m_mailboxCount = -1;       // the messages a retrieval counted; -1 before
    OAuthSignIn &oauth();
    std::unique_ptr<OAuthSignIn> m_oauth;
    AccessTokenSource *m_tokens = nullptr; // the OAuth2 profile's, for the next session
};
