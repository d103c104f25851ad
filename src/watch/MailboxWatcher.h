#pragma once
// Watches the mailboxes of the profiles that ask for it while the program
// runs: checks each now and then (WatchSchedule), one connection per server
// at a time and a few servers at once, each check in a thread of its own
// (CheckRunner); remembers what it saw (WatchMemory) and says what is new
// (newMail) and how each profile stands (status). It never deletes, never
// changes the window's list, and never shows a box: the window and the
// desktop notices take what it says. A user's own session on a server
// holds that server (holdServer): a check running there ends first, and
// none starts until the session is over.

#include "Keyring.h"
#include "MessageRow.h"
#include "ProfileSettings.h"
#include "WatchMemory.h"
#include "WatchSchedule.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class BackgroundKeyringRead;
class CheckRunner;
class OAuthTokens;
class ProfileContext;
class ProtocolLog;
struct CheckOutcome;

// What a check found that was never told before.
struct WatchNews {
    QString profile;
    qint64 newCount = 0;
    // Of the new messages read, how many the profile's junk filter puts
    // in its junk band; none when it cannot tell yet.
    std::optional<qint64> junkCount;
    // Those read, in message order, with their junk scores when known.
    QList<MessageRow> newRows;
};

// How a watched profile stands, for the window's profile box, status line
// and tray.
struct WatchStatus {
    enum class State {
        Waiting,      // until its next check
        Checking,     // a check runs now
        Failed,       // the last check failed; it is tried again later
        Paused,       // no check until the user acts (see problem)
        KeyringLocked // no check until the keyring is unlocked
    };
    State state = State::Waiting;
    QString problem; // why, when not Waiting or Checking; our words and the server's
    QDateTime lastCheck, nextCheck;
    qint64 waiting = 0; // new messages told about, not listed yet
    // Why the last new mail could not be scored (the profile's junk
    // database busy or damaged: a check never mends it); empty when it was.
    QString junkProblem;
};

class MailboxWatcher : public QObject {
    Q_OBJECT
public:
    struct Services {
        ProfileContext &profiles;
        ProtocolLog *log = nullptr;
        // Whether the dial-up entry's connection is up now; none: never.
        // Asked in a check's thread, never in the watcher's.
        std::function<bool(const QString &entry)> dialupActive;
        // Fills the rows' junk scores from the profile's junk filter;
        // false when it cannot tell yet, with why in problem when the
        // database is to blame.
        std::function<bool(const QString &profile, const ProfileSettings &, QList<MessageRow> *rows,
                           QString *problem)>
            scoreRows;
        // The clocks and the spread; tests set their own. The wall clock
        // (now) dates what is shown and kept; when checks are due follows
        // the steady clock (milliseconds, the time asleep counted), so that
        // setting the wall clock back or on moves no check. A test's wall
        // clock is its steady clock too, unless it sets both.
        std::function<QDateTime()> now;
        std::function<double()> random;
        std::function<qint64()> steadyMs;
    };

    // Checks of this many servers may run at once.
    static constexpr int kMaxChecksAtOnce = 3;
    // A check due while its server is held or its dial-up line is down is
    // looked at again this much later.
    static constexpr int kPutOffSeconds = 60;

    explicit MailboxWatcher(Services services, QObject *parent = nullptr);
    ~MailboxWatcher() override;

    // Reads which profiles are watched, and how often, from the store;
    // forgets any password read for a profile, which may have changed. A
    // profile paused for its settings is tried again.
    void reload();
    QStringList watchedProfiles() const;
    // The profile was deleted: it is watched no more, and what was
    // remembered of its mailbox goes.
    void forget(const QString &profile);
    bool watching() const { return !m_schedule.profiles().isEmpty(); }

    // Checks every watched profile now, or as soon as its server allows;
    // the user's act: a paused profile is tried again.
    void checkAllNow();
    void checkNow(const QString &profile);
    // Starts the checks that are due now, as far as servers and limits
    // allow (the timer does this; so may a test with its own clock).
    void checkDue();

    WatchStatus status(const QString &profile) const;
    // New messages told about and not listed yet, all profiles together.
    qint64 totalWaiting() const;
    QDateTime lastCheckOfAll() const;
    QDateTime nextCheckOfAll() const;
    // Whether a check waits for the keyring to be unlocked; the program
    // asks the user once, when the user acts, and then calls
    // keyringUnlocked().
    bool waitsForKeyring() const { return !profilesWaitingForKeyring().isEmpty(); }
    QStringList profilesWaitingForKeyring() const;
    void keyringUnlocked();

    // The user listed the profile's mailbox: what was listed is seen;
    // complete: the whole mailbox was listed, so nothing else waits.
    void listedByUser(const QString &profile, const QList<MessageRow> &rows, bool complete);
    // The user's own session signed in (or tried to) at this time: the
    // next check waits for the server's LOGIN-DELAY.
    void signedInByUser(const QString &profile, const QDateTime &at);

    // Holds a server for the user's session: a check running there is
    // ended and waited for (at most waitMs, in the owned wait: the
    // window's events go on meanwhile, no box may open), and none starts
    // until the hold ends. Null when the user stopped that wait: nothing
    // is held, and the session does not start.
    class ServerHold {
    public:
        ~ServerHold();
        ServerHold(const ServerHold &) = delete;
        ServerHold &operator=(const ServerHold &) = delete;

    private:
        friend class MailboxWatcher;
        ServerHold(MailboxWatcher *watcher, QString server);
        QPointer<MailboxWatcher> m_watcher;
        QString m_server;
    };
    std::unique_ptr<ServerHold> holdServer(const ProfileSettings &settings, int waitMs = 10000);
    static QString serverKey(const ProfileSettings &settings);

Q_SIGNALS:
    // A check found messages never told about before.
    void newMail(const WatchNews &news);
    // A profile's status changed, or the list of watched profiles did
    // (profile empty).
    void statusChanged(const QString &profile);

private:
    struct Watched {
        WatchStatus status;
        std::optional<WatchMemory> memory; // loaded at first use
        QString password;                  // read from the keyring, kept for the run
        bool passwordRead = false;
        // The keyring's answer for the check about to start, while it is
        // read, and the settings it was read for (reload() counts on).
        std::unique_ptr<BackgroundKeyringRead> keyringRead;
        std::optional<KeyringResult> keyringAnswer;
        int generation = 0;
    };
    QDateTime now() const;
    qint64 steadyMs() const;
    // The schedule's time: the wall clock at the start, moved on by the
    // steady clock; and the conversions to and from the wall clock now.
    QDateTime scheduleNow() const;
    QDateTime toWall(const QDateTime &scheduled) const;
    QDateTime toSchedule(const QDateTime &wall) const;
    WatchMemory &memoryOf(const QString &profile);
    void saveMemory(const QString &profile);
    void setState(const QString &profile, WatchStatus::State state, const QString &problem = {});
    void arm();
    // Starts the profile's check; false when it could not start (the
    // status says why, the schedule has been moved on).
    bool start(const QString &profile);
    // The profile's dial-up line is down: checked again a little later.
    void waitForLine(const QString &profile, const QString &entry);
    // The password, or an OAuth2 profile's tokens: a copy for the check,
    // and the account's own, which takes back what the copy ended with.
    // False when the check cannot start now: the status says why, or the
    // keyring is being read (readKeyring), and start() comes again.
    bool credentials(const QString &profile, ProfileSettings *settings,
                     std::optional<OAuthTokens> *tokens, OAuthTokens **owner);
    // Reads the entry in the background, never asking; the profile counts
    // as checking meanwhile.
    void readKeyring(const QString &profile, const KeyringEntry &entry);
    void finished(const CheckOutcome &outcome);
    // What the check's outcome means for the profile: its memory, its
    // next check, its status, the news.
    void report(const CheckOutcome &outcome);
    void release(const QString &server);
    // A server came free: the first profile that waited for it starts.
    void serverFree(const QString &server);
    CheckRunner *runnerFor(const QString &server);
    int runningChecks() const;

    Services m_services;
    WatchSchedule m_schedule;
    std::map<QString, Watched> m_watched;
    std::map<QString, std::unique_ptr<CheckRunner>> m_runners; // by server
    QHash<QString, int> m_held;                                // servers held, by holds
    QHash<QString, QStringList> m_queued; // profiles whose check waits for their server
    QTimer m_timer;
    QDateTime m_scheduleEpoch;
    qint64 m_steadyEpoch = 0;
};
