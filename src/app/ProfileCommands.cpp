#include "ProfileCommands.h"

#include "APICalls.h"
#include "AppServices.h"
#include "Desktop.h"
#include "JunkCommands.h"
#include "MailboxWatcher.h"
#include "MessageBox.h"
#include "ProfileContext.h"
#include "ProgramStarter.h"
#include "RemoteAccess.h"
#include "WaitingWindow.h"
#include "WatchTray.h"
#include "frmImportAccounts.h"
#include "frmSetting.h"
#include "frmWatching.h"

#include <QAction>
#include <QPointer>
#include <QToolButton>

ProfileCommands::ProfileCommands(Desktop &desktop, AppServices &services)
    : QObject(&desktop), m_desktop(desktop), m_services(services)
{
    connect(desktop.mnuProfile, &QAction::triggered, this, &ProfileCommands::onProfile);
    connect(desktop.mnuWatching, &QAction::triggered, this, &ProfileCommands::onWatching);
    connect(desktop.mnuImportAccounts, &QAction::triggered, this,
            &ProfileCommands::onImportAccounts);
    connect(desktop.cmdClient, &QToolButton::clicked, this, &ProfileCommands::onClient);
}

void ProfileCommands::openSettings(AppServices &services, QWidget *owner,
                                   std::function<bool()> forgetLearning)
{
    APICalls *dialup = services.dialup;
    auto phonebook = [dialup, owner](QStringList *names) -> long {
        if (!dialup)
            return RasError::CannotOpenPhonebook;
        long result = 0;
        {
            // nmcli may take its time; Esc or the close box end the wait.
            const WaitingWindow waiting(owner);
            result = dialup->GetPhonebookEntries();
        }
        *names = dialup->phonebookNames();
        // Stopped: the list stays empty, and there is nothing to say.
        return result == RasError::Stopped ? RasError::CannotOpenPhonebook : result;
    };
    QPointer<QWidget> window = owner ? owner->window() : nullptr;
    const bool shown = window && window->isVisible();
    frmSetting dialog(services.profiles, phonebook, owner);
    // The window closed while the dialog read the keyring or the phonebook.
    if (shown && (!window || !window->isVisible()))
        return;
    if (forgetLearning)
        dialog.setLearningForgetter(std::move(forgetLearning));
    dialog.exec();
    // Whether the profile is watched, and how often, may have changed.
    if (services.watcher)
        services.watcher->reload();
}

void ProfileCommands::onProfile()
{
    JunkCommands *junk = m_desktop.junkCommands();
    openSettings(m_services, &m_desktop, [junk] { return junk->forgetLearning(); });
    if (m_desktop.closing())
        return;
    m_desktop.refreshProfileControls();
    // The threshold may have changed, or what was learned.
    junk->rescore();
    junk->tellProblems();
}

void ProfileCommands::onImportAccounts()
{
    // The new profiles join the profile list; the one in use stays.
    frmImportAccounts::importAccounts(m_services.profiles, &m_desktop);
}

void ProfileCommands::onWatching()
{
    frmWatching dialog(m_services.profiles.store(), m_services.tray && m_services.tray->available(),
                       &m_desktop);
    connect(&dialog, &frmWatching::watchOptionsChanged, this,
            &ProfileCommands::watchOptionsChanged);
    dialog.exec();
}

void ProfileCommands::onClient()
{
    if (!m_desktop.confirmExit())
        return;
    const QString commandLine = m_services.profiles.settings.EmailClient;
    if (commandLine.isEmpty()) {
        showMessageBox(&m_desktop, QStringLiteral("Please select Email Client in Settings"),
                       BoxIcon::Critical, BoxButtons::Ok, QStringLiteral("Email Client not found"));
        return;
    }
    m_desktop.closeNow();
    // The main window is closing: the box has no owner left.
    if (const auto failure = ProgramStarter::startDetached(commandLine)) {
        showMessageBox(
            nullptr, QString::number(failure->number) + QStringLiteral(": ") + failure->description,
            BoxIcon::Critical, BoxButtons::Ok, commandLine);
    }
}
