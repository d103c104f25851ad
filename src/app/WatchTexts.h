#pragma once
// How the watched mailboxes read in the window, the tray and the profile
// box: when they were checked and will be next, how each profile stands,
// how many new messages wait. Times in the user's own zone and locale.

#include "ListTexts.h"
#include "MailboxWatcher.h"

#include <QString>

namespace WatchTexts {

// A time short: "14:05" today, with the day otherwise.
QString timeText(const QDateTime &time, const ListTexts::Clock &clock);
// The status line: "Checked 14:05, next 14:20", "Checking...", or the
// first profile that needs the user ("Home: sign-in refused; watching
// paused"); empty when nothing is watched.
QString statusLine(const MailboxWatcher &watcher, const ListTexts::Clock &clock = {});
// One watched profile: "Home: 2 new; checked 14:05, next 14:20", or why it
// is not checked, in one line.
QString profileLine(const QString &profile, const WatchStatus &status,
                    const ListTexts::Clock &clock = {});
// profileLine for every watched profile, one a line: what the status
// panel's, the profile box's and the tray's tooltips say.
QString profileLines(const MailboxWatcher &watcher, const ListTexts::Clock &clock = {});
// What the profile box shows after a watched profile's name: "(2 new)";
// empty for none.
QString waitingText(qint64 waiting);

} // namespace WatchTexts
