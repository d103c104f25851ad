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
class Desktop;
class Keyring;
class ProfileContext;
class ProfileStore;
class ProtocolLog;
class RegistryFile;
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
    // False when the program cannot run (the user has been told).
    bool start();
    Desktop *desktop() const;
    frmSelectProfile *selection() const;
    AppServices &services() { return *m_services; }

    // A later start of the program asks this one: "raise" brings its
    // window to the front (with the later start's activation token, when it
    // had one). False for a command it does not know.
    bool handleInstanceCommand(const InstanceCommand &command);
    // Shows the window the user works in (the main window, the profile
    // selection, or the dialog open over them) in front, not minimised.
    void raiseWindow(const QString &activationToken = QString());

Q_SIGNALS:
    // The profile selection was cancelled, or the main window closed: the
    // program ends.
    void programEnded();

private:
    void openMainWindow(const QString &profile);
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
    std::unique_ptr<APICalls> m_dialup;
    std::unique_ptr<APICallsLink> m_dialupLink;
    std::unique_ptr<AppServices> m_services;
    QPointer<Desktop> m_desktop;
    QPointer<frmSelectProfile> m_selection;
};
