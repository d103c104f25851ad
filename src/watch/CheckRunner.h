#pragma once
// Runs one mailbox check in a thread of its own, so that a slow or silent
// server holds neither the window nor the other profiles' checks. The
// check is the session code as the window runs it, over its own socket;
// nothing of it touches the window. The outcome comes back as a signal in
// the runner's thread; cancel() ends the check's wait at once, whichever
// it is (the dial-up line's look-up, the token's renewal, the server's).

#include "MailboxCheck.h"
#include "OAuthTokens.h"
#include "ProfileSettings.h"
#include "WatchMemory.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class ProtocolLog;
class QThread;

struct CheckRequest {
    QString profile;
    ProfileSettings settings; // with the password
    // An OAuth2 profile's tokens, detached for the check's thread, and
    // the account's own in the runner's thread (never touched by the check).
    std::optional<OAuthTokens> tokens;
    OAuthTokens *tokensOwner = nullptr;
    // What was seen before; a baseline check counts nothing as new.
    WatchMemory memory;
    bool baseline = false;
    ProtocolLog *log = nullptr; // none: not logged
    QDateTime startedAt;        // by the watcher's clock
    // Whether the profile's dial-up line is up, asked in the check's
    // thread first (a check never dials); none: no line is needed.
    std::function<bool()> lineUp;
};

struct CheckOutcome {
    QString profile;
    MailboxCheckResult result;
    std::optional<OAuthTokens> tokens; // as the check left them
    OAuthTokens *tokensOwner = nullptr;
    bool baseline = false;
    QDateTime started;
    bool lineDown = false; // the dial-up line was down: nothing was done
};

class CheckRunner : public QObject {
    Q_OBJECT
public:
    explicit CheckRunner(QObject *parent = nullptr);
    // Cancels a running check and waits for its thread.
    ~CheckRunner() override;

    bool running() const { return m_thread != nullptr; }
    const QString &profile() const { return m_profile; }
    // Starts the check; false when one is running already.
    bool start(CheckRequest request);
    // Ends the running check's wait; it finishes as cancelled, soon.
    void cancel();

Q_SIGNALS:
    void finished(const CheckOutcome &outcome);

private:
    struct Shared;
    void onThreadFinished();

    QThread *m_thread = nullptr;
    std::shared_ptr<Shared> m_shared;
    QString m_profile;
};
