/*
 * Schedules background checks for each profile whose stored settings have Watch set. Each check
 * runs on a CheckRunner kept per server key (host and port), so no two checks use one server at
 * once, and at most kMaxChecksAtOnce run in all. A single-shot timer calls checkDue, which starts
 * the due profiles, and arm sets the timer to the next planned check, for at most a minute. The
 * window takes a server through holdServer, which cancels a check running there; profiles queued
 * behind a busy or held server start from serverFree. Credentials come from the OAuth accounts or
 * from the keyring through BackgroundKeyringRead, and report turns each outcome into memory,
 * schedule and state changes, and a newMail signal when there is new mail.
 */
#include "MailboxWatcher.h"

#include "BackgroundKeyringRead.h"
#include "CheckRunner.h"
#include "OAuthTokens.h"
#include "OwnedWait.h"
#include "PasswordKeeper.h"
#include "Pop3Text.h"
#include "ProfileContext.h"
#include "SessionSettings.h"
#include "SteadyClock.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

namespace {
// The timer looks again at least this often, so that a machine that wakes
// up from sleep finds its checks due soon (the steady clock counts the
// time asleep; the timer may not).
constexpr int kMostTimerMs = 60 * 1000;

// Refusals that say "not now" rather than "not you" (RFC 2449, RFC 3206):
// asking again later is right, and cannot lock the account.
bool refusedForNow(const SessionFailure &failure)
{
    // Codes are compared exactly, except SYS/TEMP, which also takes any code it begins.
    const QString code = ReplyResponseCode(failure.serverText);
    return code == QLatin1String("LOGIN-DELAY") || code == QLatin1String("IN-USE") ||
           code.startsWith(QLatin1String("SYS/TEMP"));
}
} // namespace

MailboxWatcher::ServerHold::ServerHold(MailboxWatcher *watcher, QString server)
    : m_watcher(watcher), m_server(std::move(server))
{
}

MailboxWatcher::ServerHold::~ServerHold()
{
    // Counts the server's holds down; the last one frees the server for queued checks.
    if (m_watcher)
        m_watcher->release(m_server);
}

MailboxWatcher::MailboxWatcher(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_schedule([this] {
          return m_services.random ? m_services.random()
                                   : QRandomGenerator::global()->generateDouble();
      })
{
    // The two epochs set the schedule's time line: scheduleNow is the wall time at construction
    // plus the steady time passed since, so a wall-clock jump does not move planned checks.
    m_scheduleEpoch = now();
    m_steadyEpoch = steadyMs();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MailboxWatcher::checkDue);
}

MailboxWatcher::~MailboxWatcher()
{
    // Each runner ends its check and waits for its thread.
    m_runners.clear();
}

QDateTime MailboxWatcher::now() const
{
    return m_services.now ? m_services.now() : QDateTime::currentDateTimeUtc();
}

qint64 MailboxWatcher::steadyMs() const
{
    if (m_services.steadyMs)
        return m_services.steadyMs();
    // A test's own wall clock is its steady clock too, unless it sets one.
    if (m_services.now)
        return m_services.now().toMSecsSinceEpoch();
    return steadyClockMs();
}

QDateTime MailboxWatcher::scheduleNow() const
{
    // Example: built at 12:00:00 wall time with the steady clock at 5000 ms; when the steady clock
    // reads 65000, this gives 12:01:00, whatever the wall clock reads.
    return m_scheduleEpoch.addMSecs(steadyMs() - m_steadyEpoch);
}

QDateTime MailboxWatcher::toWall(const QDateTime &scheduled) const
{
    // Keeps the distance from now: a check 90 s ahead on the schedule shows as wall now plus 90 s.
    // An invalid time stays invalid, both here and in toSchedule.
    return scheduled.isValid() ? now().addMSecs(scheduleNow().msecsTo(scheduled)) : QDateTime();
}

QDateTime MailboxWatcher::toSchedule(const QDateTime &wall) const
{
    return wall.isValid() ? scheduleNow().addMSecs(now().msecsTo(wall)) : QDateTime();
}

QString MailboxWatcher::serverKey(const ProfileSettings &settings)
{
    // The host is trimmed and lower-cased, so "Mail.X.org " and "mail.x.org" on the same port
    // share one runner and one queue.
    return settings.EmailHost.trimmed().toLower() + QLatin1Char(':') +
           QString::number(ServerPort(settings));
}

void MailboxWatcher::reload()
{
    ProfileStore &store = m_services.profiles.store();
    const QStringList names = store.profileNames();
    QSet<QString> keep;
    for (const QString &name : names) {
        ProfileSettings settings;
        // Profiles that cannot be read or are not watched are left out of keep, so the loop below
        // unwatches them.
        if (!store.readStoredProfile(name, &settings) || !settings.Watch)
            continue;
        keep.insert(name);
        m_schedule.watch(name, settings.WatchInterval, scheduleNow());
        Watched &watched = m_watched[name];
        // The password or account may have changed with the settings.
        watched.password.clear();
        watched.passwordRead = false;
        watched.keyringAnswer.reset();
        // A new generation makes readKeyring's handler throw away an answer still coming for the
        // old settings.
        ++watched.generation;
        const WatchMemory &memory = memoryOf(name);
        // The last sign-in is kept in the memory file, so the server's login delay holds for a
        // watcher just made.
        if (memory.lastSignIn.isValid())
            m_schedule.signedIn(name, toSchedule(memory.lastSignIn), memory.loginDelaySeconds);
        // Saving the settings lifts a pause, so a profile paused for its settings is tried again.
        if (watched.status.state == WatchStatus::State::Paused) {
            m_schedule.resume(name, scheduleNow());
            setState(name, WatchStatus::State::Waiting);
        }
    }
    for (auto it = m_watched.begin(); it != m_watched.end();) {
        if (keep.contains(it->first)) {
            ++it;
            continue;
        }
        m_schedule.unwatch(it->first);
        it = m_watched.erase(it);
    }
    // An empty name tells listeners that more than one profile may have changed.
    Q_EMIT statusChanged(QString());
    checkDue();
}

void MailboxWatcher::forget(const QString &profile)
{
    m_schedule.unwatch(profile);
    m_watched.erase(profile);
    // Also taken out of every server's queue, so no queue still names it.
    for (QStringList &queued : m_queued)
        queued.removeAll(profile);
    QFile::remove(WatchMemory::pathFor(profile));
    Q_EMIT statusChanged(QString());
    arm();
}

QStringList MailboxWatcher::watchedProfiles() const
{
    QStringList names;
    for (const auto &[name, watched] : m_watched)
        names << name;
    return names;
}

WatchMemory &MailboxWatcher::memoryOf(const QString &profile)
{
    Watched &watched = m_watched[profile];
    // Loaded from its file on first use; later calls return the same object.
    if (!watched.memory)
        watched.memory = WatchMemory::load(WatchMemory::pathFor(profile));
    return *watched.memory;
}

void MailboxWatcher::saveMemory(const QString &profile)
{
    // A memory that cannot be saved costs notices told twice, no more.
    (void)memoryOf(profile).save(WatchMemory::pathFor(profile));
}

WatchStatus MailboxWatcher::status(const QString &profile) const
{
    const auto found = m_watched.find(profile);
    if (found == m_watched.end())
        return WatchStatus{};
    WatchStatus status = found->second.status;
    // Last check and waiting count come from the memory only once it is loaded; until then the
    // stored status's own values stand.
    if (found->second.memory) {
        status.lastCheck = found->second.memory->lastCheck;
        status.waiting = found->second.memory->waiting();
    }
    status.nextCheck = toWall(m_schedule.nextCheck(profile));
    return status;
}

qint64 MailboxWatcher::totalWaiting() const
{
    qint64 total = 0;
    for (const auto &[name, watched] : m_watched)
        if (watched.memory)
            total += watched.memory->waiting();
    return total;
}

QDateTime MailboxWatcher::lastCheckOfAll() const
{
    QDateTime last;
    for (const auto &[name, watched] : m_watched)
        if (watched.memory && watched.memory->lastCheck.isValid() &&
            (!last.isValid() || watched.memory->lastCheck > last))
            last = watched.memory->lastCheck;
    return last;
}

QDateTime MailboxWatcher::nextCheckOfAll() const
{
    return toWall(m_schedule.nextOfAll());
}

void MailboxWatcher::setState(const QString &profile, WatchStatus::State state,
                              const QString &problem)
{
    WatchStatus &status = m_watched[profile].status;
    status.state = state;
    status.problem = problem;
    Q_EMIT statusChanged(profile);
}

void MailboxWatcher::checkAllNow()
{
    for (const QString &profile : watchedProfiles())
        checkNow(profile);
}

void MailboxWatcher::checkNow(const QString &profile)
{
    // A profile already Checking, whether running a check or reading the keyring, is not started
    // twice.
    if (!m_schedule.watched(profile) ||
        m_watched[profile].status.state == WatchStatus::State::Checking)
        return;
    m_schedule.resume(profile, scheduleNow());
    // Never sooner than the server allows: the schedule keeps to it.
    m_schedule.putOff(profile, scheduleNow());
    const WatchStatus::State state = m_watched[profile].status.state;
    // Paused and keyring-locked profiles show Waiting at once; other states stay until the check
    // starts.
    if (state == WatchStatus::State::Paused || state == WatchStatus::State::KeyringLocked)
        setState(profile, WatchStatus::State::Waiting);
    checkDue();
}

QStringList MailboxWatcher::profilesWaitingForKeyring() const
{
    QStringList waiting;
    for (const auto &[name, watched] : m_watched)
        if (watched.status.state == WatchStatus::State::KeyringLocked)
            waiting << name;
    return waiting;
}

void MailboxWatcher::keyringUnlocked()
{
    // checkNow resumes each paused schedule, so the keyring is read again on the next start.
    for (const QString &profile : profilesWaitingForKeyring())
        checkNow(profile);
}

void MailboxWatcher::listedByUser(const QString &profile, const QList<MessageRow> &rows,
                                  bool complete)
{
    if (!m_schedule.watched(profile))
        return;
    QStringList ids;
    // Rows without a unique id add no id, but all rows count in the total passed to listed.
    for (const MessageRow &row : rows)
        if (!row.uid.isEmpty())
            ids << row.uid;
    memoryOf(profile).listed(ids, rows.size(), complete);
    saveMemory(profile);
    // A sign-in that worked in the window mends what paused the watch.
    if (m_schedule.paused(profile)) {
        m_schedule.resume(profile, scheduleNow());
        m_schedule.succeeded(profile, scheduleNow());
        setState(profile, WatchStatus::State::Waiting);
    } else {
        Q_EMIT statusChanged(profile);
    }
}

void MailboxWatcher::signedInByUser(const QString &profile, const QDateTime &at)
{
    if (!m_schedule.watched(profile))
        return;
    WatchMemory &memory = memoryOf(profile);
    memory.lastSignIn = at;
    saveMemory(profile);
    m_schedule.signedIn(profile, toSchedule(at), memory.loginDelaySeconds);
    // The user's session has just seen the mailbox: no check is needed
    // for a while.
    m_schedule.succeeded(profile, toSchedule(at));
    arm();
    Q_EMIT statusChanged(profile);
}

std::unique_ptr<MailboxWatcher::ServerHold>
MailboxWatcher::holdServer(const ProfileSettings &settings, int waitMs)
{
    const QString server = serverKey(settings);
    // Counted before any wait, so start() queues instead of starting a check on this server
    // meanwhile.
    ++m_held[server];
    std::unique_ptr<ServerHold> hold(new ServerHold(this, server));
    const auto found = m_runners.find(server);
    // No check is running on the server: the hold is given at once.
    if (found == m_runners.end() || !found->second->running())
        return hold;
    CheckRunner *runner = found->second.get();
    // Like a session's wait: the window's events go on, no box opens, and
    // Stop ends it.
    OwnedWait wait;
    QObject context; // the connection ends with the wait
    connect(
        runner, &CheckRunner::finished, &context, [&wait] { wait.done(); }, Qt::QueuedConnection);
    runner->cancel();
    // When the user stops the wait, null is returned; the hold made here is destroyed on return
    // and releases its count again.
    if (wait.run(waitMs) == OwnedWait::End::Cancelled)
        return nullptr;
    return hold;
}

void MailboxWatcher::release(const QString &server)
{
    auto found = m_held.find(server);
    if (found == m_held.end())
        return;
    // The server comes free only when its last hold goes.
    if (--*found <= 0) {
        m_held.erase(found);
        serverFree(server);
    }
    checkDue();
}

void MailboxWatcher::serverFree(const QString &server)
{
    QStringList &queued = m_queued[server];
    // Profiles no longer watched, paused or already checking are dropped as they are passed; the
    // first usable one starts, at most one per call, and the rest stay queued.
    while (!queued.isEmpty()) {
        const QString profile = queued.takeFirst();
        if (m_schedule.watched(profile) && !m_schedule.paused(profile) &&
            m_watched[profile].status.state != WatchStatus::State::Checking) {
            start(profile);
            break;
        }
    }
    if (queued.isEmpty())
        m_queued.remove(server);
}

CheckRunner *MailboxWatcher::runnerFor(const QString &server)
{
    // One runner per server key, made on first use and kept; its finished signal goes to
    // finished().
    std::unique_ptr<CheckRunner> &runner = m_runners[server];
    if (!runner) {
        runner = std::make_unique<CheckRunner>();
        connect(runner.get(), &CheckRunner::finished, this,
                [this](const CheckOutcome &outcome) { finished(outcome); });
    }
    return runner.get();
}

int MailboxWatcher::runningChecks() const
{
    return int(std::count_if(m_runners.begin(), m_runners.end(),
                             [](const auto &entry) { return entry.second->running(); }));
}

void MailboxWatcher::checkDue()
{
    const QDateTime at = scheduleNow();
    for (const QString &profile : m_schedule.due(at)) {
        // A profile that start() turns down takes up no place among the running checks.
        if (runningChecks() >= kMaxChecksAtOnce)
            break;
        start(profile);
    }
    arm();
}

void MailboxWatcher::arm()
{
    const QDateTime next = m_schedule.nextOfAll();
    if (!next.isValid()) {
        m_timer.stop();
        return;
    }
    // Example: a check due in ten minutes gives 60000 ms; one already past due gives 0.
    qint64 ms = std::clamp<qint64>(scheduleNow().msecsTo(next), 0, kMostTimerMs);
    // With as many checks running as may, the next starts when one ends.
    if (ms == 0 && runningChecks() >= kMaxChecksAtOnce)
        ms = kMostTimerMs;
    m_timer.start(int(ms));
}

void MailboxWatcher::waitForLine(const QString &profile, const QString &entry)
{
    // A check never dials: it waits until the user's line is up.
    m_schedule.putOff(profile, scheduleNow().addSecs(kPutOffSeconds));
    setState(profile, WatchStatus::State::Waiting,
             QStringLiteral("Waiting for the dial-up connection %1.").arg(entry));
}

bool MailboxWatcher::start(const QString &profile)
{
    ProfileSettings settings;
    // Settings are read again at each start: a profile no longer stored or no longer watched stops
    // being watched here.
    if (!m_services.profiles.store().readStoredProfile(profile, &settings) || !settings.Watch) {
        m_schedule.unwatch(profile);
        m_watched.erase(profile);
        Q_EMIT statusChanged(QString());
        return false;
    }
    const QString server = serverKey(settings);
    CheckRunner *runner = runnerFor(server);
    // A profile is queued once per server, however often it is turned away.
    if (m_held.contains(server) || runner->running()) {
        // The user's session, or another profile's check, has the server:
        // this one starts when it comes free.
        m_schedule.putOff(profile, scheduleNow().addSecs(kPutOffSeconds));
        if (!m_queued[server].contains(profile))
            m_queued[server].append(profile);
        return false;
    }
    // With no dialupActive service, a profile that names a dial-up connection only waits.
    if (!settings.DialupConnection.isEmpty() && !m_services.dialupActive) {
        waitForLine(profile, settings.DialupConnection);
        return false;
    }
    std::optional<OAuthTokens> tokens;
    OAuthTokens *tokensOwner = nullptr;
    // False when credentials has set the state itself, or has started a keyring read whose answer
    // calls start() again.
    if (!credentials(profile, &settings, &tokens, &tokensOwner))
        return false;
    // Checked after credentials, so a password read from the keyring counts as present.
    if (const SessionReadiness ready = CheckSessionSettings(settings);
        ready != SessionReadiness::Complete) {
        m_schedule.pause(profile);
        setState(profile, WatchStatus::State::Paused, SessionReadinessText(ready, settings));
        return false;
    }

    CheckRequest request;
    request.profile = profile;
    request.settings = settings;
    request.tokens = std::move(tokens);
    request.tokensOwner = tokensOwner;
    // The check gets a copy of the memory; the memory itself changes only in report.
    request.memory = memoryOf(profile);
    // A profile never checked successfully gets a baseline: what is there now counts as seen.
    request.baseline = !request.memory.lastCheck.isValid();
    request.log = m_services.log;
    request.startedAt = now();
    // Asked in the check's thread: nmcli may take its time.
    if (!settings.DialupConnection.isEmpty())
        request.lineUp = [active = m_services.dialupActive, entry = settings.DialupConnection] {
            return active(entry);
        };
    runner->start(std::move(request));
    // Marked as started, so the schedule plans nothing more for the profile until report.
    m_schedule.started(profile);
    setState(profile, WatchStatus::State::Checking);
    return true;
}

bool MailboxWatcher::credentials(const QString &profile, ProfileSettings *settings,
                                 std::optional<OAuthTokens> *tokens, OAuthTokens **owner)
{
    Watched &watched = m_watched[profile];
    const auto waitForKeyring = [&](const KeyringResult &result) {
        if (result.status == KeyringResult::Status::Locked) {
            m_schedule.pause(profile);
            setState(profile, WatchStatus::State::KeyringLocked,
                     QStringLiteral("The keyring is locked: checking waits until it is "
                                    "unlocked."));
        } else {
            m_schedule.failed(profile, scheduleNow());
            setState(profile, WatchStatus::State::Failed, result.reason());
        }
        return false;
    };
    // The keyring's answer, read in a thread of its own: none yet starts
    // the read, and the check starts again when it comes.
    const auto keyringAnswer = [&](const KeyringEntry &entry) -> std::optional<KeyringResult> {
        // An answer is used once: taking it out means that the next start without a kept password
        // reads the keyring again.
        if (watched.keyringAnswer)
            return std::exchange(watched.keyringAnswer, std::nullopt);
        readKeyring(profile, entry);
        return std::nullopt;
    };
    if (settings->usesOAuth()) {
        // The window's own tokens for the account: a refresh token the
        // provider replaces during a check is replaced for the window too.
        OAuthTokens *held = m_services.profiles.oauthAccounts().tokensFor(profile, *settings);
        if (held && !held->hasRefreshToken()) {
            const std::optional<KeyringResult> read = keyringAnswer(held->keyringEntry());
            if (!read)
                return false;
            // A read that takeKeyringRead refuses stops here only when the keyring was locked or
            // the read was cancelled; other refusals fall through to the sign-in pause below.
            if (!held->takeKeyringRead(*read) && (read->status == KeyringResult::Status::Locked ||
                                                  read->status == KeyringResult::Status::Cancelled))
                return waitForKeyring(*read);
        }
        if (!held || !held->hasRefreshToken()) {
            // Only the user can sign in in the browser.
            m_schedule.pause(profile);
            setState(profile, WatchStatus::State::Paused,
                     held ? QStringLiteral("Sign in with OAuth2 in the main window first: list "
                                           "the profile once.")
                          : QStringLiteral("No OAuth2 client id is set for %1.")
                                .arg(oauthProviderText(settings->oauthProvider())));
            return false;
        }
        *tokens = held->detached();
        *owner = held;
        return true;
    }
    if (!settings->passwordInKeyring())
        return true;
    // The keyring is read once until reload clears passwordRead; a password set in the settings
    // themselves is used as it is.
    if (!watched.passwordRead && settings->EmailPassword.isEmpty()) {
        const std::optional<KeyringResult> read =
            keyringAnswer(PasswordKeeper::entryFor(profile, *settings));
        if (!read)
            return false;
        const KeyringResult taken = PasswordKeeper::take(*read, settings);
        if (!taken.ok())
            return waitForKeyring(taken);
        watched.password = settings->EmailPassword;
        watched.passwordRead = true;
    }
    if (watched.passwordRead)
        settings->EmailPassword = watched.password;
    return true;
}

void MailboxWatcher::readKeyring(const QString &profile, const KeyringEntry &entry)
{
    Watched &watched = m_watched[profile];
    // Replacing a read still running destroys it, which cancels it and waits for its thread.
    watched.keyringRead =
        std::make_unique<BackgroundKeyringRead>(m_services.profiles.keyring(), entry);
    const int generation = watched.generation;
    connect(watched.keyringRead.get(), &BackgroundKeyringRead::finished, this,
            [this, profile, generation](const KeyringResult &result) {
                const auto found = m_watched.find(profile);
                if (found == m_watched.end())
                    return;
                Watched &read = found->second;
                // Gone later, out of its own signal.
                read.keyringRead.release()->deleteLater();
                // Settings saved meanwhile may name another entry: read again.
                if (generation == read.generation)
                    read.keyringAnswer = result;
                // start() runs again at once and takes the answer in credentials; after a
                // generation change it reads the keyring anew.
                setState(profile, WatchStatus::State::Waiting);
                start(profile);
            });
    // Nothing is planned meanwhile; the check goes on once the answer is here.
    m_schedule.started(profile);
    setState(profile, WatchStatus::State::Checking);
    watched.keyringRead->start();
}

void MailboxWatcher::finished(const CheckOutcome &outcome)
{
    report(outcome);
    // Every server with a queue, no running check and no hold gets its next queued profile, not
    // only the one that just finished.
    for (auto &[server, runner] : m_runners)
        if (!runner->running() && m_queued.contains(server) && !m_held.contains(server))
            serverFree(server);
    checkDue();
}

void MailboxWatcher::report(const CheckOutcome &outcome)
{
    const QString &profile = outcome.profile;
    // What the check's copy of the tokens ended with goes back to the
    // account's own, watched or not by now.
    if (outcome.tokens && outcome.tokensOwner)
        outcome.tokensOwner->adopt(*outcome.tokens);
    if (m_watched.find(profile) == m_watched.end())
        return; // no longer watched
    if (outcome.lineDown) {
        ProfileSettings settings;
        // The stored settings are read again only for the dial-up name in the state text.
        m_services.profiles.store().readStoredProfile(profile, &settings);
        waitForLine(profile, settings.DialupConnection);
        return;
    }
    WatchMemory &memory = memoryOf(profile);
    const MailboxCheckResult &result = outcome.result;
    const QDateTime at = now();
    const QDateTime scheduled = scheduleNow();

    // Every check counts as a sign-in, also one the server turned away:
    // the server may have counted it.
    memory.lastSignIn = outcome.started;
    // A failed check without a delay keeps the known login delay; a check that did not fail always
    // takes the reported value, zero included.
    if (result.loginDelaySeconds > 0 || !result.failure.failed())
        memory.loginDelaySeconds = result.loginDelaySeconds;
    m_schedule.signedIn(profile, toSchedule(outcome.started), memory.loginDelaySeconds);

    using Kind = SessionFailure::Kind;
    const SessionFailure &failure = result.failure;
    if (failure.failed()) {
        // Saved at once, so the sign-in time is kept although the check failed.
        saveMemory(profile);
        switch (failure.kind) {
        case Kind::Cancelled:
            // The user's session took the server: checked again later.
            m_schedule.putOff(profile, scheduled.addSecs(kPutOffSeconds));
            setState(profile, WatchStatus::State::Waiting);
            break;
        case Kind::Login:
            // Temporary refusals are tried again by the schedule like other failures, not paused.
            if (refusedForNow(failure)) {
                m_schedule.failed(profile, scheduled);
                setState(profile, WatchStatus::State::Failed, failure.messageText());
                break;
            }
            // Asking again and again with a refused password can lock
            // the account: the user mends it first.
            [[fallthrough]];
        case Kind::NoSignIn:
        case Kind::SignInAgain:
        case Kind::NoTls:
        case Kind::Certificate:
            m_schedule.pause(profile);
            setState(profile, WatchStatus::State::Paused, failure.messageText());
            break;
        default:
            m_schedule.failed(profile, scheduled);
            setState(profile, WatchStatus::State::Failed, failure.messageText());
            break;
        }
        return;
    }

    // Set only for a check that did not fail, so a profile whose checks keep failing stays a
    // baseline.
    memory.lastCheck = at;
    WatchNews news;
    news.profile = profile;
    // A baseline reports no new mail: newCount is not taken from the result.
    if (outcome.baseline) {
        // The first look: what is there now is what the user has.
        memory.listed(result.listedIds, result.messageCount, true);
    } else {
        // With unique ids the memory compares ids; without them it works from the message counts
        // alone.
        if (result.haveUidl)
            memory.checkedIds(result.listedIds, result.newIds);
        else
            memory.checkedCount(result.messageCount, result.newCount());
        news.newCount = result.newCount();
    }
    saveMemory(profile);
    m_schedule.succeeded(profile, scheduled);
    news.newRows = result.newRows;
    // Scoring runs only for new mail and only when a scoreRows service is given; its problem text,
    // empty or not, replaces the earlier one.
    if (news.newCount > 0 && m_services.scoreRows) {
        ProfileSettings settings;
        m_services.profiles.store().readStoredProfile(profile, &settings);
        QString junkProblem;
        const bool scored = m_services.scoreRows(profile, settings, &news.newRows, &junkProblem);
        m_watched[profile].status.junkProblem = junkProblem;
        // Rows count as junk only when scoring reported success.
        if (scored)
            news.junkCount = std::count_if(news.newRows.cbegin(), news.newRows.cend(),
                                           [](const MessageRow &row) { return row.junkSuggested; });
    }
    setState(profile, WatchStatus::State::Waiting);
    if (news.newCount > 0)
        Q_EMIT newMail(news);
}
