/*
 * Runs a MailboxCheck over a Pop3Session on a QThread made by start(), with a SilentView and its
 * own SocketTransport, wrapped in a LoggedTransport when the request carries a log. The runner and
 * the thread share a Shared block through shared_ptr. Under its mutex the thread publishes its
 * context object and session while they live, and leaves the outcome at the end. cancel() sets a
 * flag that the thread reads before running, and when a context is published it posts a call there
 * to end the thread's current wait. onThreadFinished, in the runner's thread, takes the outcome
 * and emits finished.
 */
#include "CheckRunner.h"

#include "OwnedWait.h"
#include "ProtocolLog.h"
#include "SessionView.h"
#include "SocketTransport.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {
// A check shows nothing while it runs.
class SilentView : public SessionView {
public:
    void showStatus(const QString &) override {}
    void showProgressMaximum(qint64) override {}
    void showProgress(qint64) override {}
    void showTotal(qint64) override {}
};

// Without unique ids, a baseline sees every message there now.
constexpr qint64 kEverything = std::numeric_limits<qint64>::max();
} // namespace

// What the runner and the check's thread share: the running session, for
// a cancel, and the outcome.
struct CheckRunner::Shared {
    QMutex mutex;
    bool cancelled = false;
    // Set while the session runs; the object lives in the check's thread,
    // so a cancel posted to it runs there, inside the session's wait.
    QObject *context = nullptr;
    // Published and cleared together with context, under the same lock.
    Pop3Session *session = nullptr;
    CheckOutcome outcome;
};

CheckRunner::CheckRunner(QObject *parent) : QObject(parent)
{
}

CheckRunner::~CheckRunner()
{
    if (m_thread) {
        cancel();
        m_thread->wait();
        delete m_thread;
    }
}

bool CheckRunner::start(CheckRequest request)
{
    if (m_thread)
        return false;
    // Kept for profile() while the check runs; cleared when it finishes.
    m_profile = request.profile;
    m_shared = std::make_shared<Shared>();
    std::shared_ptr<Shared> shared = m_shared;
    // The request moves into the thread; only Shared is shared with the runner.
    m_thread = QThread::create([shared, request = std::move(request)]() mutable {
        CheckOutcome outcome;
        outcome.profile = request.profile;
        outcome.baseline = request.baseline;
        outcome.tokensOwner = request.tokensOwner;
        outcome.started = request.startedAt;
        {
            QObject context;
            SilentView view;
            SocketTransport socket;
            std::optional<LoggedTransport> logged;
            if (request.log)
                logged.emplace(socket, *request.log, request.settings.EmailPassword);
            // The session uses the logged wrapper when a log is given, else the bare socket; both
            // outlive the session because they are declared before it in the same block.
            Pop3Transport &transport = logged ? static_cast<Pop3Transport &>(*logged) : socket;
            Pop3Session session(transport, view, nullptr, request.settings, &context);
            if (request.tokens)
                session.setAccessTokens(&*request.tokens);
            const WatchMemory &memory = request.memory;
            const bool baseline = request.baseline;
            // On a baseline every id counts as known. The lambda holds memory by reference, which
            // stays valid because request lives in the thread's lambda.
            MailboxCheck check(
                session,
                [&memory, baseline](const QString &id) { return baseline || memory.knows(id); },
                baseline ? kEverything : memory.countSeen());
            bool cancelled = false;
            {
                QMutexLocker lock(&shared->mutex);
                cancelled = shared->cancelled;
                shared->context = &context;
                shared->session = &session;
            }
            // A cancel made before the context was published set only the flag; the session is
            // cancelled here before it runs.
            if (cancelled)
                session.cancel();
            // On a cancel the look-up is skipped and the cancelled session runs. When lineUp says
            // the line is down, a cancel made during the look-up makes the outcome Cancelled
            // rather than lineDown.
            if (!cancelled && request.lineUp && !request.lineUp()) {
                QMutexLocker lock(&shared->mutex);
                if (shared->cancelled)
                    outcome.result.failure.kind = SessionFailure::Kind::Cancelled;
                else
                    outcome.lineDown = true;
            } else {
                outcome.result = check.run();
            }
            {
                // Cleared before session and context go out of scope, so a posted cancel that
                // takes the lock finds either a live session or none.
                QMutexLocker lock(&shared->mutex);
                shared->context = nullptr;
                shared->session = nullptr;
            }
        }
        // Moved back only after the session is gone, since setAccessTokens gave it a pointer into
        // request.tokens.
        outcome.tokens = std::move(request.tokens);
        QMutexLocker lock(&shared->mutex);
        shared->outcome = std::move(outcome);
    });
    connect(m_thread, &QThread::finished, this, &CheckRunner::onThreadFinished);
    m_thread->start();
    return true;
}

void CheckRunner::cancel()
{
    if (!m_shared)
        return;
    QMutexLocker lock(&m_shared->mutex);
    m_shared->cancelled = true;
    if (!m_shared->context)
        return;
    // The posted call holds its own shared_ptr, so it does not depend on the runner still existing
    // when it runs.
    std::shared_ptr<Shared> shared = m_shared;
    QMetaObject::invokeMethod(
        m_shared->context,
        [shared] {
            // Runs in the check's thread, inside its wait: the session's,
            // or the dial-up line's look-up before it.
            QMutexLocker lock(&shared->mutex);
            // The thread clears session under this same lock, so the pointer read here is never
            // one that has gone out of scope.
            if (shared->session)
                shared->session->cancel();
            else
                OwnedWait::cancelRunning();
        },
        Qt::QueuedConnection);
}

void CheckRunner::onThreadFinished()
{
    if (!m_thread)
        return;
    // finished is emitted while the thread is still ending; wait() keeps the QThread from being
    // deleted while it runs.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    CheckOutcome outcome;
    {
        QMutexLocker lock(&m_shared->mutex);
        outcome = std::move(m_shared->outcome);
    }
    // With Shared dropped, cancel() does nothing until the next start().
    m_shared.reset();
    m_profile.clear();
    Q_EMIT finished(outcome);
}
