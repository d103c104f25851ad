/*
 * Turns the watcher's newMail news into desktop notices, one per profile. Two maps keyed by
 * profile are kept: m_shown holds the handle of the notice on the screen and m_told what it says.
 * tell merges new news into the notice still shown and passes the old handle to notify. withdraw,
 * and a closed or failed notice, drop both entries through forgetNotice, so the next news starts a
 * fresh count. A click is traced back to its profile by handle and emitted as openRequested.
 */
#include "WatchNotices.h"

#include "AppPaths.h"
#include "ListTexts.h"

WatchNotices::WatchNotices(MailboxWatcher &watcher, std::function<bool()> noticesWanted,
                           QObject *parent, int answerMs)
    : QObject(parent), m_notifications(answerMs), m_noticesWanted(std::move(noticesWanted))
{
    connect(&watcher, &MailboxWatcher::newMail, this, &WatchNotices::tell);
    // Once the user has listed a profile, its notice has nothing to say.
    connect(&watcher, &MailboxWatcher::statusChanged, this,
            [this, &watcher](const QString &profile) {
                // A notice stays for an empty profile name or while new messages still wait.
                if (!profile.isEmpty() && watcher.status(profile).waiting == 0)
                    withdraw(profile);
            });
    connect(&m_notifications, &DesktopNotifications::activated, this, [this](NoticeHandle handle) {
        for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it)
            if (it.value() == handle) {
                Q_EMIT openRequested(it.key());
                return;
            }
    });
    // A notice that went, or never reached the screen, counts no more; a
    // late one may still come, and keeps its place.
    connect(&m_notifications, &DesktopNotifications::failed, this,
            [this](NoticeHandle handle, const NoticeFailure &failure) {
                // NoAnswer only means the answer is late. The notice may still arrive, so its
                // handle is kept.
                if (failure.kind != NoticeFailure::Kind::NoAnswer)
                    forgetHandle(handle);
            });
    connect(&m_notifications, &DesktopNotifications::closed, this, &WatchNotices::forgetHandle);
}

QString WatchNotices::summaryOf(const WatchNews &news)
{
    // A junkCount with no value means the news was not scored, and the summary ends at "Work: 5
    // new".
    QString summary = QStringLiteral("%1: %2 new").arg(news.profile).arg(news.newCount);
    if (!news.junkCount)
        return summary;
    const qint64 junk = *news.junkCount;
    if (junk == 0)
        return summary + QStringLiteral(", none look like junk");
    // For example, 5 new with 3 junk gives "Work: 5 new, 3 look like junk".
    return summary + (junk == 1 ? QStringLiteral(", 1 looks like junk")
                                : QStringLiteral(", %1 look like junk").arg(junk));
}

Notice WatchNotices::noticeFor(const WatchNews &news)
{
    Notice notice;
    notice.summary = summaryOf(news);
    notice.iconName = AppPaths::desktopId(); // the installed icon's name
    notice.category = QStringLiteral("email.arrived");
    notice.defaultAction = QStringLiteral("Open");
    // The mail that does not look like junk is what the user wants to
    // hear of; the newest first.
    QStringList lines;
    qint64 shown = 0;
    // The reverse walk lists the newest first. shown counts every row that is not junk, but only
    // the first kListedInNotice of them become lines.
    for (auto it = news.newRows.crbegin(); it != news.newRows.crend(); ++it) {
        if (it->junkSuggested)
            continue;
        if (shown++ < kListedInNotice) {
            const QString sender = ListTexts::senderName(it->sender);
            const QString subject =
                it->subject.isEmpty() ? QStringLiteral("(no subject)") : it->subject;
            lines << (sender.isEmpty() ? subject : sender + QStringLiteral(": ") + subject);
        }
    }
    const qint64 junk = news.junkCount.value_or(0);
    // more is new minus junk minus listed. For example, 10 new, 3 junk and 3 listed add "and 4
    // more". When every row is junk nothing is listed, and no tail is added.
    if (const qint64 more = news.newCount - junk - qint64(lines.size());
        more > 0 && !lines.isEmpty())
        lines << QStringLiteral("and %1 more").arg(more);
    notice.body = lines.join(QLatin1Char('\n'));
    return notice;
}

void WatchNotices::tell(const WatchNews &news)
{
    // An empty function means notices are always wanted.
    if (m_noticesWanted && !m_noticesWanted())
        return;
    WatchNews told = news;
    if (const auto shown = m_told.constFind(news.profile); shown != m_told.cend()) {
        // The notice on the screen counts on: what it said, and what came.
        told.newCount += shown->newCount;
        // The junk total stays known only when both the shown notice and the new news knew theirs.
        // Otherwise the merged summary drops its junk part.
        told.junkCount = shown->junkCount && news.junkCount
                             ? std::optional(*shown->junkCount + *news.junkCount)
                             : std::nullopt;
        told.newRows = shown->newRows + news.newRows;
    }
    // Only the newest kRowsKept rows are kept, which is still far more than a notice lists.
    if (told.newRows.size() > kRowsKept)
        told.newRows = told.newRows.mid(told.newRows.size() - kRowsKept);
    m_told[news.profile] = told;
    // m_shown.value gives a default handle for a profile with no notice. Otherwise the old handle
    // goes to notify so the notice is replaced.
    m_shown[news.profile] = m_notifications.notify(noticeFor(told), m_shown.value(news.profile));
}

void WatchNotices::withdraw(const QString &profile)
{
    const auto found = m_shown.constFind(profile);
    if (found == m_shown.cend())
        return;
    // The entries are forgotten at once, without waiting for the closed signal.
    m_notifications.close(found.value());
    forgetNotice(profile);
}

void WatchNotices::optionsChanged(const WatchOptions &options)
{
    if (options.notices)
        return;
    // keys() is a copy, so withdraw can remove entries from m_shown during the loop.
    for (const QString &profile : m_shown.keys())
        withdraw(profile);
}

void WatchNotices::forgetHandle(NoticeHandle handle)
{
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it)
        if (it.value() == handle) {
            // A handle that belongs to no profile changes nothing.
            forgetNotice(it.key());
            return;
        }
}

void WatchNotices::forgetNotice(const QString &profile)
{
    m_shown.remove(profile);
    m_told.remove(profile);
}
