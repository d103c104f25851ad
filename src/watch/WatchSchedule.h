#pragma once
// When each watched profile is checked next: its interval with a little
// random spread, so that profiles do not all start together; never sooner
// after a sign-in to its server than the server's LOGIN-DELAY; after a
// failure, again later and later (back-off); not at all while paused
// (its sign-in was refused) until the user acts. Plain times in, plain
// times out: the watcher keeps the clock.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class WatchSchedule {
public:
    // A number in [0, 1), for the spread.
    using Random = std::function<double()>;
    explicit WatchSchedule(Random random);

    // The first check of a profile comes within this many seconds of its
    // watching starting; each later interval is longer by up to a tenth.
    static constexpr int kStartSpreadSeconds = 60;
    static constexpr double kIntervalSpread = 0.1;
    // Back-off after failures: 2 minutes, then twice as long each time, up
    // to the interval or an hour, whichever is longer.
    static constexpr int kFirstRetrySeconds = 120;
    static constexpr int kMaxRetrySeconds = 60 * 60;

    // Starts or updates watching: a profile already watched keeps its next
    // check unless the new interval brings it closer.
    void watch(const QString &profile, int intervalMinutes, const QDateTime &now);
    void unwatch(const QString &profile);
    bool watched(const QString &profile) const { return m_entries.contains(profile); }
    QStringList profiles() const { return m_entries.keys(); }

    // What the server asked for at the last sign-in, and when that was:
    // the next sign-in waits for it.
    void signedIn(const QString &profile, const QDateTime &at, qint64 loginDelaySeconds);
    // A check started: nothing is planned until it ends.
    void started(const QString &profile);
    // The check ended well, or failed (the next one backs off), or was put
    // off to a later time (its server was busy).
    void succeeded(const QString &profile, const QDateTime &now);
    void failed(const QString &profile, const QDateTime &now);
    void putOff(const QString &profile, const QDateTime &until);
    // No check until resume(): the server refused the sign-in, and asking
    // again and again could lock the account.
    void pause(const QString &profile);
    void resume(const QString &profile, const QDateTime &now);
    bool paused(const QString &profile) const;
    int failures(const QString &profile) const;

    // When the profile is checked next (invalid while paused or not
    // watched), and the earliest a check may sign in at all.
    QDateTime nextCheck(const QString &profile) const;
    QDateTime earliestSignIn(const QString &profile) const;
    // The profiles due at now, the longest overdue first.
    QStringList due(const QDateTime &now) const;
    // The next check of any profile; invalid when none is planned.
    QDateTime nextOfAll() const;

    // The wait after the given number of failures in a row.
    static qint64 retrySeconds(int failures, qint64 intervalSeconds);

private:
    struct Entry {
        qint64 intervalSeconds = 0;
        QDateTime next;
        QDateTime lastSignIn;
        qint64 loginDelaySeconds = 0;
        int failures = 0;
        bool paused = false;
    };
    // next, but no sooner than the server allows.
    QDateTime allowed(const Entry &entry, const QDateTime &next) const;

    Random m_random;
    QHash<QString, Entry> m_entries;
};
