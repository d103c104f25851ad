#pragma once
// The program's icon in the system tray, where the desktop has one (a
// StatusNotifierItem host, or an XEmbed tray), while mailboxes are
// watched. The tray is made only once its host has answered (TrayHost), so
// that a hung host never holds the program: it shows how many new messages wait, says in its
// tooltip how each watched profile stands, and its menu opens the window, checks now or ends the
// program. Without a tray nothing here shows, and nothing else depends on it.

#include "TrayHost.h"

#include <QIcon>
#include <QObject>

#include <optional>

class MailboxWatcher;
class QMenu;
class QSystemTrayIcon;

class WatchTray : public QObject {
    Q_OBJECT
public:
    explicit WatchTray(MailboxWatcher &watcher, QObject *parent = nullptr);
    ~WatchTray() override;

    // Whether the desktop has a system tray, as last heard: a
    // StatusNotifierItem host that answered (TrayHost), or, where no one
    // watches for one, an XEmbed tray on X11. Never waits.
    bool available() const;
    bool shown() const;
    const TrayHost &host() const { return m_host; }

    // The program's icon with the number of new messages on it; the plain
    // icon for none.
    static QIcon iconWithCount(qint64 count);
    // The tooltip: the count, then one line per watched profile.
    static QString toolTipFor(const MailboxWatcher &watcher);
    QMenu *menu() const { return m_menu; }

Q_SIGNALS:
    void openRequested();
    void checkRequested();
    void quitRequested();

private:
    void refresh();

    MailboxWatcher &m_watcher;
    TrayHost m_host;
    mutable std::optional<bool> m_xembedTray; // asked once no host's watcher is there
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    qint64 m_count = -1; // the count the icon shows
};
