/*
 * Keeps, for each profile, when its next check is due, its interval, its failure count, whether it
 * is paused, and its last sign-in with the server's login delay. The watcher calls started when a
 * check begins and then succeeded or failed; due and nextOfAll read the result. Except a new
 * profile's first time, each due time these methods set passes through allowed, so it is no
 * earlier than the last sign-in plus the login delay. A null next time means a check is running,
 * and due and nextOfAll skip it.
 */
#include "WatchSchedule.h"

#include "ProfileSettings.h"

#include <algorithm>

WatchSchedule::WatchSchedule(Random random) : m_random(std::move(random))
{
}

void WatchSchedule::watch(const QString &profile, int intervalMinutes, const QDateTime &now)
{
    // Minutes are clamped to the profile limits before they become seconds.
    const qint64 interval = qint64(std::clamp(intervalMinutes, ProfileSettings::kMinWatchInterval,
                                              ProfileSettings::kMaxWatchInterval)) *
                            60;
    auto found = m_entries.find(profile);
    if (found == m_entries.end()) {
        Entry entry;
        entry.intervalSeconds = interval;
        // A new profile's first check is put off by the random source times kStartSpreadSeconds,
        // so that profiles added together do not all sign in at once.
        entry.next = now.addSecs(qint64(m_random() * kStartSpreadSeconds));
        m_entries.insert(profile, entry);
        return;
    }
    Entry &entry = *found;
    // A shorter interval brings a planned check forward to no later than now plus that interval:
    // from 30 to 10 minutes with 25 left makes it 10. A longer interval, a running check or a run
    // of failures keeps the time.
    if (interval < entry.intervalSeconds && entry.failures == 0 && entry.next.isValid())
        entry.next = std::min(entry.next, now.addSecs(interval));
    entry.intervalSeconds = interval;
}

void WatchSchedule::unwatch(const QString &profile)
{
    m_entries.remove(profile);
}

void WatchSchedule::signedIn(const QString &profile, const QDateTime &at, qint64 loginDelaySeconds)
{
    auto found = m_entries.find(profile);
    if (found == m_entries.end())
        return;
    // An older sign-in never replaces a newer one.
    if (!found->lastSignIn.isValid() || at > found->lastSignIn)
        found->lastSignIn = at;
    found->loginDelaySeconds = std::max<qint64>(0, loginDelaySeconds);
    found->next = allowed(*found, found->next);
}

void WatchSchedule::started(const QString &profile)
{
    auto found = m_entries.find(profile);
    if (found != m_entries.end())
        found->next = QDateTime();
}

void WatchSchedule::succeeded(const QString &profile, const QDateTime &now)
{
    auto found = m_entries.find(profile);
    if (found == m_entries.end())
        return;
    found->failures = 0;
    // The next check comes after the interval plus a random share of kIntervalSpread times it.
    const qint64 spread = qint64(m_random() * kIntervalSpread * double(found->intervalSeconds));
    found->next = allowed(*found, now.addSecs(found->intervalSeconds + spread));
}

void WatchSchedule::failed(const QString &profile, const QDateTime &now)
{
    auto found = m_entries.find(profile);
    if (found == m_entries.end())
        return;
    // Capped at 64; retrySeconds stops doubling once its bound is reached.
    found->failures = std::min(found->failures + 1, 64);
    found->next =
        allowed(*found, now.addSecs(retrySeconds(found->failures, found->intervalSeconds)));
}

void WatchSchedule::putOff(const QString &profile, const QDateTime &until)
{
    auto found = m_entries.find(profile);
    if (found != m_entries.end())
        found->next = allowed(*found, until);
}

void WatchSchedule::pause(const QString &profile)
{
    auto found = m_entries.find(profile);
    if (found != m_entries.end())
        found->paused = true;
}

void WatchSchedule::resume(const QString &profile, const QDateTime &now)
{
    auto found = m_entries.find(profile);
    if (found == m_entries.end() || !found->paused)
        return;
    found->paused = false;
    // Resuming starts the backoff over, and the check may come now if the login delay allows.
    found->failures = 0;
    found->next = allowed(*found, now);
}

bool WatchSchedule::paused(const QString &profile) const
{
    return m_entries.value(profile).paused;
}

int WatchSchedule::failures(const QString &profile) const
{
    return m_entries.value(profile).failures;
}

QDateTime WatchSchedule::nextCheck(const QString &profile) const
{
    const auto found = m_entries.constFind(profile);
    // A paused profile reports no next check, though its stored time remains.
    if (found == m_entries.cend() || found->paused)
        return QDateTime();
    return found->next;
}

QDateTime WatchSchedule::earliestSignIn(const QString &profile) const
{
    const auto found = m_entries.constFind(profile);
    if (found == m_entries.cend() || !found->lastSignIn.isValid())
        return QDateTime();
    return found->lastSignIn.addSecs(found->loginDelaySeconds);
}

QStringList WatchSchedule::due(const QDateTime &now) const
{
    QList<std::pair<QDateTime, QString>> due;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (!it->paused && it->next.isValid() && it->next <= now)
            due.append({it->next, it.key()});
    // Pairs sort by time first, so the longest overdue profile comes first; equal times fall back
    // to the profile name.
    std::sort(due.begin(), due.end());
    QStringList profiles;
    for (const auto &[next, profile] : due)
        profiles << profile;
    return profiles;
}

QDateTime WatchSchedule::nextOfAll() const
{
    QDateTime earliest;
    for (const Entry &entry : m_entries)
        if (!entry.paused && entry.next.isValid() && (!earliest.isValid() || entry.next < earliest))
            earliest = entry.next;
    return earliest;
}

qint64 WatchSchedule::retrySeconds(int failures, qint64 intervalSeconds)
{
    // Waits double from kFirstRetrySeconds with each failure after the first, up to the larger of
    // the interval and kMaxRetrySeconds, and the loop stops at that bound so wait cannot overflow;
    // a third failure waits 4 times kFirstRetrySeconds unless the bound is smaller.
    const qint64 most = std::max<qint64>(intervalSeconds, kMaxRetrySeconds);
    qint64 wait = kFirstRetrySeconds;
    for (int i = 1; i < failures && wait < most; ++i)
        wait *= 2;
    return std::min(wait, most);
}

QDateTime WatchSchedule::allowed(const Entry &entry, const QDateTime &next) const
{
    // With no sign-in known or no delay asked for, the time stands; otherwise it moves to
    // lastSignIn plus the delay when that is later.
    if (!entry.lastSignIn.isValid() || entry.loginDelaySeconds <= 0)
        return next;
    return std::max(next, entry.lastSignIn.addSecs(entry.loginDelaySeconds));
}
