#pragma once
// The program's start: loads the installation settings and the store,
// shows the profile selection, and opens the main window for the chosen
// profile. Owns everything that lives for the whole run.

#include "AppServices.h"

#include <QObject>
#include <QPointer>

#include <memory>

class APICalls;
class APICallsLink;
class MailboxWatcher;
class WatchNotices;
class WatchTray;
class Desktop;
class Keyring;
class ProfileContext;
class ProfileStore;
class ProtocolLog;
class RegistryFile;
class NmcliRemoteAccess;
class RemoteAccess;
class frmSelectProfile;
struct InstanceCommand;

class Startup : public QObject {
    Q_OBJECT
public:
    Startup();
    ~Startup() override;

    // A protocol log asked for on the command line; it takes the place of
    // the one in the installation settings. Set before start().
    void setProtocolLogPath(const QString &path) { m_protocolLogPath = path; }
    // Started to watch in the background (--background): no window opens
    // until the user asks for one, and closing it leaves the program
    // watching. Set before start().
    void setBackground(bool background) { m_background = background; }
    // False when the program cannot run (the user has been told).
    bool start();
    Desktop *desktop() const;
    frmSelectProfile *selection() const;
    AppServices &services() { return *m_services; }

    // A later start of the program asks this one: "raise" brings its
    // window to the front (with the later start's activation token, when it
    // had one), opening it when the program runs in the background;
    // "background" (a later start with --background) changes nothing.
    // False for a command it does not know.
    bool handleInstanceCommand(const InstanceCommand &command);
    // Shows the window the user works in (the main window, the profile
    // selection, or the dialog open over them) in front, not minimised;
    // in the background, the main window when a profile was chosen this
    // run, else the profile selection.
    void raiseWindow(const QString &activationToken = QString());
    // The user clicked a notice of the profile's new mail: its list, in
    // the main window, unless something else has the window.
    void openProfile(const QString &profile);
    MailboxWatcher *watcher() const { return m_watcher.get(); }
    WatchNotices *notices() const { return m_notices.get(); }
    WatchTray *tray() const { return m_tray.get(); }
    // Whether closing the main window leaves the program running: it
    // watches, and either sits in the tray (when the user chose so) or was
    // started to watch in the background.
    bool keepsRunningInBackground() const;

Q_SIGNALS:
    // The profile selection was cancelled, or the main window closed: the
    // program ends.
    void programEnded();

private:
    void openMainWindow(const QString &profile);
    // Sets up the watcher, its notices and the tray.
    void startWatching();
    void endProgram();
    // Opens the protocol log when one is asked for; tells the user when it
    // cannot be written, and the program runs without it.
    void openProtocolLog(const QString &path);

    QString m_protocolLogPath;
    std::unique_ptr<ProtocolLog> m_protocolLog;
    std::unique_ptr<RegistryFile> m_registry;
    std::unique_ptr<ProfileStore> m_store;
    std::unique_ptr<Keyring> m_keyring;
    std::unique_ptr<ProfileContext> m_profiles;
    std::unique_ptr<RemoteAccess> m_remoteAccess;
    NmcliRemoteAccess *m_nmcli = nullptr; // m_remoteAccess, for whether a line is up
    std::unique_ptr<APICalls> m_dialup;
    std::unique_ptr<APICallsLink> m_dialupLink;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<MailboxWatcher> m_watcher;
    std::unique_ptr<WatchNotices> m_notices;
    std::unique_ptr<WatchTray> m_tray;
    bool m_background = false;
    bool m_profileChosen = false; // the main window has been opened this run
    QPointer<Desktop> m_desktop;
    QPointer<frmSelectProfile> m_selection;
};
