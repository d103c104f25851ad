/*
 * Builds the watcher's texts: a short status line for the panel, and one line per profile for the
 * tooltips, each from the profile's WatchStatus. Times go through timeText in the clock's zone and
 * locale, and problems are cut to their first line. statusLine picks one message by priority: a
 * check in progress, then a profile stopped until the user acts, then the last and next check
 * times with the first junk problem added.
 */
#include "WatchTexts.h"

namespace {
// The first line of a problem: enough for a status line.
QString firstLine(const QString &text)
{
    // Stops at the first CR or LF, so "a\r\nb" gives "a". Text without a break is returned whole.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n'))
            return text.left(i);
    return text;
}

bool needsTheUser(const WatchStatus &status)
{
    // In these two states no check runs until the user acts, so statusLine puts them ahead of the
    // times.
    return status.state == WatchStatus::State::Paused ||
           status.state == WatchStatus::State::KeyringLocked;
}
} // namespace

namespace WatchTexts {

QString timeText(const QDateTime &time, const ListTexts::Clock &clock)
{
    // An invalid time gives an empty text.
    if (!time.isValid())
        return QString();
    const QDateTime local = time.toTimeZone(clock.zone);
    const QDateTime now = clock.now().toTimeZone(clock.zone);
    const QString at =
        clock.locale.toString(local.time(), ListTexts::shortTimeFormat(clock.locale));
    // Dates are compared in the clock's zone, so a check at 23:50 yesterday shows its day even if
    // it was minutes ago.
    if (local.date() == now.date())
        return at;
    return clock.locale.toString(local.date(), ListTexts::dayMonthFormat(clock.locale)) +
           QLatin1Char(' ') + at;
}

QString waitingText(qint64 waiting)
{
    return waiting > 0 ? QStringLiteral("(%1 new)").arg(waiting) : QString();
}

QString profileLine(const QString &profile, const WatchStatus &status,
                    const ListTexts::Clock &clock)
{
    QString line = profile + QStringLiteral(": ");
    // For example, 2 waiting, waiting state, last check 14:05 and next check 14:20 give "Home: 2
    // new; checked 14:05, next 14:20".
    if (status.waiting > 0)
        line += QStringLiteral("%1 new; ").arg(status.waiting);
    switch (status.state) {
    // Checking and the two not-checked states return here, without a next time or a junk note.
    case WatchStatus::State::Checking:
        return line + QStringLiteral("checking now");
    case WatchStatus::State::Paused:
    case WatchStatus::State::KeyringLocked:
        return line + QStringLiteral("not checked: ") + firstLine(status.problem);
    case WatchStatus::State::Failed:
        line += QStringLiteral("the last check failed: ") + firstLine(status.problem);
        break;
    case WatchStatus::State::Waiting:
        // A problem while waiting is shown in place of the last check time.
        if (!status.problem.isEmpty())
            line += firstLine(status.problem);
        else if (status.lastCheck.isValid())
            line += QStringLiteral("checked ") + timeText(status.lastCheck, clock);
        else
            line += QStringLiteral("not checked yet");
        break;
    }
    // Only Failed and Waiting reach this point.
    if (status.nextCheck.isValid())
        line += QStringLiteral(", next ") + timeText(status.nextCheck, clock);
    if (!status.junkProblem.isEmpty())
        line += QStringLiteral("; not scored: ") + firstLine(status.junkProblem);
    return line;
}

QString profileLines(const MailboxWatcher &watcher, const ListTexts::Clock &clock)
{
    QStringList lines;
    for (const QString &profile : watcher.watchedProfiles())
        lines << profileLine(profile, watcher.status(profile), clock);
    return lines.join(QLatin1Char('\n'));
}

QString statusLine(const MailboxWatcher &watcher, const ListTexts::Clock &clock)
{
    const QStringList profiles = watcher.watchedProfiles();
    if (profiles.isEmpty())
        return QString();
    // The first profile in watched order that is checking wins.
    for (const QString &profile : profiles)
        if (watcher.status(profile).state == WatchStatus::State::Checking)
            return QStringLiteral("Checking %1...").arg(profile);
    // What the user must mend comes first, in a few words; the tooltip
    // has the whole of it.
    for (const QString &profile : profiles)
        if (const WatchStatus status = watcher.status(profile); needsTheUser(status))
            return profile + QStringLiteral(": not checked: ") + firstLine(status.problem);
    // With only a next time the line reads "Next check 14:20". With neither time it stays empty.
    QString line;
    if (const QDateTime last = watcher.lastCheckOfAll(); last.isValid())
        line = QStringLiteral("Checked ") + timeText(last, clock);
    if (const QDateTime next = watcher.nextCheckOfAll(); next.isValid())
        line += (line.isEmpty() ? QStringLiteral("Next check ") : QStringLiteral(", next ")) +
                timeText(next, clock);
    // A junk database a check could not use: the user mends it by using
    // the profile, so it is said where the user looks.
    for (const QString &profile : profiles)
        if (const WatchStatus status = watcher.status(profile); !status.junkProblem.isEmpty())
            return line + (line.isEmpty() ? QString() : QStringLiteral("; ")) + profile +
                   QStringLiteral(": not scored: ") + firstLine(status.junkProblem);
    return line;
}

} // namespace WatchTexts
