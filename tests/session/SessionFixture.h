/*
 * Builds the whole session stack on throwaway storage and runs it with no real network or dial-up.
 * Members are constructed in the order they are declared, and each one takes the ones above it:
 * the registry lives in the home's store file, and the store scrambles with the installed key. The
 * profile context sits on the store and the keyring, and the services sit on the profiles and the
 * scripted line. The desktop window is built last, from the services. The constructor then records
 * the desktop's status text each time a command reaches the server. The helpers read back only the
 * window's labels and enabled states.
 */
#pragma once
// The main window with its session commands over a private home, a
// scripted dial-up line and a scripted POP3 server; the profile in use
// points at that server.

#include "AppServices.h"
#include "Desktop.h"
#include "DialErrorText.h"
#include "DialupLink.h"
#include "FakePop3Server.h"
#include "FakeServerProfile.h"
#include "InstallSettings.h"
#include "MessageListModel.h"
#include "ProfileContext.h"
#include "ProfileScrambler.h"
#include "ProfileStore.h"
#include "RegistryFile.h"
#include "ScriptedKeyring.h"
#include "ScriptedPrompts.h"
#include "SessionCommands.h"
#include "TempHome.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QTcpServer>
#include <QToolButton>

// Every dial succeeds or fails with the same preset code and appends the entry to dialled; each
// hang-up only counts, so tests can check how many times the session hung up.
class ScriptedDialup : public DialupLink {
public:
    long dial(const QString &entry) override
    {
        dialled << entry;
        return result;
    }
    DialLookup lookup() const override { return lookupResult; }
    void hangUp() override { ++hangUps; }
    QString errorText(long code) override
    {
        return DialErrorText(code); // the program's own table
    }

    // The code that dial returns for every entry; 0 until a test sets it.
    long result = 0;
    DialLookup lookupResult = DialLookup::Found;
    QStringList dialled;
    int hangUps = 0;
};

struct SessionFixture {
    // Order matters: moving a member above one it takes in its initialiser hands it an object that
    // is not yet constructed.
    TempHome home;
    RegistryFile registry{home.storeFile()};
    ProfileStore store{registry, ProfileScrambler(InstallSettings::current().scramblerKey)};
    ScriptedKeyring keyring;
    ProfileContext profiles{store, &keyring};
    ScriptedDialup dialup;
    AppServices services{profiles, &dialup};
    Desktop desktop{services};
    FakePop3Server server;
    // The status line at each command the server received, "COMMAND|status".
    QStringList statusAtCommand;

    // The lambda reads the label at the moment each command arrives, so statusAtCommand shows what
    // the window said while that command was on the wire, not its final state.
    explicit SessionFixture(int timeoutSeconds = 60)
    {
        profiles.CurrentProfile = QStringLiteral("Home");
        useFakeServer(server, timeoutSeconds, &profiles.settings);
        recordStatusAtCommand(server, &statusAtCommand,
                              [this] { return desktop.lblConnectStatus->text(); });
    }

    MessageListModel &rows() { return *desktop.messages; }
    QString status() const { return desktop.lblConnectStatus->text(); }
    QString labels() const
    {
        return desktop.lblDelete->text() + QLatin1Char(',') + desktop.lblFetch->text() +
               QLatin1Char(',') + desktop.lblTotal->text();
    }
    // True only when all six controls show a loaded list; noList asks for the opposite of each
    // one, so while the window is between the two states both can be false.
    bool listLoaded() const
    {
        return !desktop.cmdHeader->isEnabled() && desktop.cmdConfirm->isEnabled() &&
               !desktop.cboProfile->isEnabled() && !desktop.mnuProfile->isEnabled() &&
               desktop.mnuConfirm->isEnabled() && !desktop.mnuRetrieveHeader->isEnabled();
    }
    bool noList() const
    {
        return desktop.cmdHeader->isEnabled() && !desktop.cmdConfirm->isEnabled() &&
               desktop.cboProfile->isEnabled() && desktop.mnuProfile->isEnabled() &&
               !desktop.mnuConfirm->isEnabled() && desktop.mnuRetrieveHeader->isEnabled();
    }
    void unusedPort()
    {
        // A port that nothing listens on.
        QTcpServer probe;
        // Port 0 lets the system choose a free port; the probe stops listening when it is
        // destroyed at return, so later connections to it find no listener.
        probe.listen(QHostAddress::LocalHost, 0);
        profiles.settings.Port = QString::number(probe.serverPort());
    }
};
