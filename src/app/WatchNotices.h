#pragma once
// The desktop notices of new mail: one per profile ("Work: 5 new, 3 look
// like junk", with the first senders and subjects of the mail that does
// not look like junk), unless notices are switched off. A check that finds
// more while the profile's notice is still on the screen replaces it with
// one that counts both. A click on a notice asks to open that profile.

#include "DesktopNotifications.h"
#include "MailboxWatcher.h"
#include "WatchOptions.h"

#include <QHash>
#include <QObject>

#include <functional>

class WatchNotices : public QObject {
    Q_OBJECT
public:
    // noticesWanted: whether the user wants notices now (the Watching
    // settings); answerMs: how long the notification server has to answer
    // before it counts as late (a late notice still counts when it comes).
    WatchNotices(MailboxWatcher &watcher, std::function<bool()> noticesWanted,
                 QObject *parent = nullptr, int answerMs = DesktopNotifications::kDefaultTimeoutMs);

    // What the notice of a check's news says.
    static Notice noticeFor(const WatchNews &news);
    // The first line: "Work: 5 new, 3 look like junk".
    static QString summaryOf(const WatchNews &news);
    // The new messages shown in a notice, at most.
    static constexpr int kListedInNotice = 3;

    // Takes the profile's notice off the screen (the user listed it).
    void withdraw(const QString &profile);
    // The Watching settings changed: with notices switched off, those on
    // the screen go too.
    void optionsChanged(const WatchOptions &options);
    DesktopNotifications &notifications() { return m_notifications; }

Q_SIGNALS:
    // The user clicked the profile's notice.
    void openRequested(const QString &profile);

private:
    void tell(const WatchNews &news);

    void forgetNotice(const QString &profile);
    void forgetHandle(NoticeHandle handle);

    DesktopNotifications m_notifications;
    std::function<bool()> m_noticesWanted;
    QHash<QString, NoticeHandle> m_shown; // by profile
    QHash<QString, WatchNews> m_told;     // what the profile's notice on the screen says
    // A notice lists a few of the new messages: no more are kept for it.
    static constexpr qsizetype kRowsKept = 50;
};
