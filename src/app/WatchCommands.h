#pragma once
// The watched mailboxes in the main window: File › Check All Now (asking
// to unlock the keyring first when a check waits for it), the status
// panel with the last and next check, and each watched profile's count
// of new messages in the profile box. Nothing here shows while no profile
// is watched, and nothing opens a box on the watcher's account.

#include <QObject>

class Desktop;
class ElidedLabelText;
class MailboxWatcher;
struct AppServices;

class WatchCommands : public QObject {
    Q_OBJECT
public:
    WatchCommands(Desktop &desktop, AppServices &services);

    // File › Check All Now.
    void checkAllNow();
    // The status panel, the profile box and the command, as the watcher
    // stands now.
    void refresh();

private:
    Desktop &m_desktop;
    AppServices &m_services;
    ElidedLabelText *m_panel; // the status panel's text
};
