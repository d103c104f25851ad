/*
 * Builds everything that lives for the whole run and wires the windows, the watcher, its notices
 * and the tray together. start() runs in a fixed order: installation settings, protocol log,
 * settings file (reporting what could not be read), profile store, keyring, profiles, the dial-up
 * chain, AppServices, the watcher, and only then the main window and the profile selection.
 * Requests from the selection, notices and tray all end in openMainWindow, openProfile,
 * raiseWindow or endProgram. The two windows are held by QPointer, so every use checks them for
 * null. m_profileChosen records that the main window was opened this run.
 */
#include "Startup.h"

#include "APICalls.h"
#include "APICallsLink.h"
#include "AppPaths.h"
#include "Desktop.h"
#include "DesktopKeyring.h"
#include "InstallSettings.h"
#include "JunkCommands.h"
#include "MailboxWatcher.h"
#include "MessageBox.h"
#include "NmcliRemoteAccess.h"
#include "ProfileCommands.h"
#include "ProfileContext.h"
#include "ProfileStore.h"
#include "ProtocolLog.h"
#include "RegistryFile.h"
#include "RunningWait.h"
#include "SessionCommands.h"
#include "SingleInstance.h"
#include "WatchJunk.h"
#include "WatchNotices.h"
#include "WatchOptions.h"
#include "WatchTray.h"
#include "frmImportAccounts.h"
#include "frmSelectProfile.h"

#include <QApplication>
#include <QComboBox>

#include <cstdio>

namespace {
// One line of the settings file that was left out, named as the user knows
// it: the profile and the value.
QString setAsideLine(const RegistryFile::SetAside &entry)
{
    // Keys are compared case-insensitively after normalize. With a product key K, "K" itself is
    // the program's own settings, "K\Home" gives Profile "Home" (mid skips K and the backslash),
    // any other key is named as it stands, and an empty key is outside any key.
    const QString productKey = ProfileStore::kProductKey;
    const QString key = RegistryTree::normalize(entry.key);
    QString owner;
    if (key.compare(productKey, Qt::CaseInsensitive) == 0)
        owner = QStringLiteral("Trawlet's own settings");
    else if (key.startsWith(productKey + QLatin1Char('\\'), Qt::CaseInsensitive))
        owner = QStringLiteral("Profile \"%1\"").arg(key.mid(productKey.size() + 1));
    else if (!key.isEmpty())
        owner = QStringLiteral("Key \"%1\"").arg(key);
    else
        owner = QStringLiteral("Outside any key");
    QString what;
    // A named value with an empty name is the key's default value. Without a value name, a problem
    // text mentioning "key" means the whole key was dropped.
    if (entry.valueNamed)
        what = entry.value.isEmpty() ? QStringLiteral("its default value")
                                     : QStringLiteral("the value \"%1\"").arg(entry.value);
    else if (entry.problem.contains(QLatin1String("key")))
        what = QStringLiteral("the whole key");
    else
        what = QStringLiteral("a value");
    return QStringLiteral("%1: %2 (line %3: %4)")
        .arg(owner, what)
        .arg(entry.line)
        .arg(entry.problem);
}

QString setAsideText(const QString &file, const RegistryFile::LoadReport &report)
{
    QString text =
        QStringLiteral("Some lines of the settings file %1 could not be read and have been left "
                       "out:")
            .arg(file);
    for (const RegistryFile::SetAside &entry : report.setAside.listed)
        text += kCrLf + setAsideLine(entry);
    // The report lists only some entries but counts all of them. With a count of 12 and 10 listed,
    // the text ends "and 2 more.".
    if (const qsizetype more = report.setAside.count - report.setAside.listed.size(); more > 0)
        text += kCrLf + QStringLiteral("and %1 more.").arg(more);
    text += kCrLf + kCrLf;
    // readOnly means no copy could be made, so nothing is saved. Otherwise the original was kept
    // at keptAsidePath.
    text += report.readOnly
                ? QStringLiteral("The file could not be copied aside, so it has been left as it "
                                 "is and nothing will be saved this time.")
                : QStringLiteral("Everything else has been read. The file as it was has been kept "
                                 "as %1; enter the missing values again in the profile's "
                                 "settings.")
                      .arg(report.keptAsidePath);
    return text;
}
} // namespace

Startup::Startup() = default;

Desktop *Startup::desktop() const
{
    return m_desktop.data();
}

frmSelectProfile *Startup::selection() const
{
    return m_selection.data();
}

// The windows have no parent, so they are deleted here. A QPointer whose window is already gone
// yields null, and deleting null does nothing.
Startup::~Startup()
{
    delete m_desktop.data();
    delete m_selection.data();
}

bool Startup::start()
{
    InstallSettings settings;
    QString problem;
    // Without installation settings nothing else is built, and start() reports failure.
    if (!InstallSettings::load(InstallSettings::defaultPath(), &settings, &problem)) {
        showMessageBox(nullptr, problem, BoxIcon::Critical, BoxButtons::Ok,
                       QStringLiteral("Trawlet 3.1"));
        return false;
    }
    // A path from the command line replaces the one in the installation settings before they
    // become current and the log is opened.
    if (!m_protocolLogPath.isEmpty())
        settings.protocolLog = m_protocolLogPath;
    InstallSettings::setCurrent(settings);
    openProtocolLog(settings.protocolLog);

    m_registry = std::make_unique<RegistryFile>(AppPaths::storeFile());
    const RegistryFile::LoadReport report = m_registry->load();
    // A corrupt file and set-aside lines are only reported. Start-up goes on either way with
    // whatever the file loaded.
    if (report.corrupt) {
        QString text = QStringLiteral("The settings file %1 could not be read (%2).")
                           .arg(m_registry->filePath(), report.problem);
        text += kCrLf;
        text +=
            report.keptAsidePath.isEmpty()
                ? QStringLiteral("It has been left as it is and nothing will be saved this time.")
                : QStringLiteral("It has been kept as %1. Trawlet starts with no profiles.")
                      .arg(report.keptAsidePath);
        showMessageBox(nullptr, text, BoxIcon::Critical, BoxButtons::Ok,
                       QStringLiteral("Trawlet 3.1"));
    } else if (!report.setAside.isEmpty()) {
        showMessageBox(nullptr, setAsideText(m_registry->filePath(), report), BoxIcon::Critical,
                       BoxButtons::Ok, QStringLiteral("Trawlet 3.1"));
    }
    // Profile values are scrambled with the key from the installation settings.
    m_store = std::make_unique<ProfileStore>(*m_registry, ProfileScrambler(settings.scramblerKey));
    m_keyring = std::make_unique<DesktopKeyring>();
    m_profiles = std::make_unique<ProfileContext>(*m_store, m_keyring.get());
    // A raw pointer is taken before ownership moves to m_remoteAccess, so startWatching can ask it
    // which dial-up lines are up.
    auto nmcli = std::make_unique<NmcliRemoteAccess>();
    m_nmcli = nmcli.get();
    m_remoteAccess = std::move(nmcli);
    m_dialup = std::make_unique<APICalls>(*m_remoteAccess);
    m_dialupLink = std::make_unique<APICallsLink>(*m_dialup);
    // m_protocolLog is null when no log is open. AppServices must exist before startWatching,
    // which stores the watcher and the tray in it.
    m_services = std::make_unique<AppServices>(
        AppServices{*m_profiles, m_dialupLink.get(), m_dialup.get(), m_protocolLog.get()});
    startWatching();

    // The main window is not deleted when it closes: a box or dialog over
    // it, or a session's wait, may still be on the stack. It goes when the
    // program ends; closing it ends the program, whatever other windows
    // (help) are open.
    m_desktop = new Desktop(*m_services);
    // Closing the main window is reported as the program's end.
    connect(m_desktop, &Desktop::closeRequested, this, &Startup::programEnded);
    m_desktop->setKeepRunningOnClose([this] { return keepsRunningInBackground(); });
    // Changes to the watch options in the profile settings reach the notices at once.
    connect(m_desktop->profileCommands(), &ProfileCommands::watchOptionsChanged, m_notices.get(),
            &WatchNotices::optionsChanged);
    m_selection = new frmSelectProfile(*m_profiles);
    connect(m_selection, &frmSelectProfile::profileDeleted, m_watcher.get(),
            &MailboxWatcher::forget);
    m_selection->setSettingsOpener(
        [this](QWidget *owner) { ProfileCommands::openSettings(*m_services, owner); });
    m_selection->setAccountImporter(
        [this](QWidget *owner) { return frmImportAccounts::importAccounts(*m_profiles, owner); });
    connect(m_selection, &frmSelectProfile::profileChosen, this, &Startup::openMainWindow);
    connect(m_selection, &frmSelectProfile::cancelled, this, [this] {
        // Watching in the background, the selection only closes.
        if (keepsRunningInBackground())
            return;
        // Cancel ends the program before the main window was ever shown.
        endProgram();
    });
    // In the background no window is shown. When nothing is watched, the program ends through
    // programEnded, yet start() still returns true because the user was told on stderr.
    if (m_background) {
        if (!m_watcher->watching()) {
            std::fputs("Trawlet: no profile is watched, so there is nothing to do in the "
                       "background.\n",
                       stderr);
            endProgram();
        }
        return true;
    }
    m_selection->show();
    return true;
}

void Startup::endProgram()
{
    // deleteLater rather than delete: a box, dialog or session wait may still be running on the
    // stack of one of these windows.
    if (m_selection)
        m_selection->deleteLater();
    if (m_desktop)
        m_desktop->deleteLater();
    Q_EMIT programEnded();
}

void Startup::startWatching()
{
    // The empty members are filled in below.
    MailboxWatcher::Services services{*m_profiles, m_protocolLog.get(), {}, {}, {}, {}, {}};
    // A failed listing (non-zero result) counts as not connected. Only an active connection with
    // exactly the entry's name counts as up.
    services.dialupActive = [nmcli = m_nmcli](const QString &entry) {
        QList<NmcliRemoteAccess::Connection> connections;
        if (nmcli->dialupConnections(&connections) != 0)
            return false;
        return std::any_of(connections.cbegin(), connections.cend(),
                           [&](const auto &c) { return c.active && c.name == entry; });
    };
    // While the main window exists, the watcher scores rows with the junk data in use there.
    // Before it exists, or after it is gone, the watcher scores with null.
    services.scoreRows = [this](const QString &profile, const ProfileSettings &settings,
                                QList<MessageRow> *rows, QString *problem) {
        ProfileJunk *inUse = m_desktop ? &m_desktop->junkCommands()->junk() : nullptr;
        return WatchJunk::score(inUse, profile, settings, rows, problem);
    };
    m_watcher = std::make_unique<MailboxWatcher>(std::move(services));
    m_services->watcher = m_watcher.get();
    m_notices = std::make_unique<WatchNotices>(
        *m_watcher, [this] { return WatchOptions::load(*m_store).notices; });
    connect(m_notices.get(), &WatchNotices::openRequested, this, &Startup::openProfile);
    m_tray = std::make_unique<WatchTray>(*m_watcher);
    m_services->tray = m_tray.get();
    connect(m_tray.get(), &WatchTray::openRequested, this, [this] { raiseWindow(); });
    // With the main window visible, the check goes through its menu action, as the user's own
    // click would. Otherwise the watcher checks directly.
    connect(m_tray.get(), &WatchTray::checkRequested, this, [this] {
        if (m_desktop && m_desktop->isVisible())
            m_desktop->mnuCheckAllNow->trigger();
        else
            m_watcher->checkAllNow();
    });
    // Once the main window has been opened, it closes through closeNow, which ends the program.
    // Before that, the program ends here.
    connect(m_tray.get(), &WatchTray::quitRequested, this, [this] {
        if (m_desktop && m_profileChosen)
            m_desktop->closeNow();
        else
            endProgram();
    });
    // Loaded last, after every connection, so the notices and the tray see the first state.
    m_watcher->reload();
}

bool Startup::keepsRunningInBackground() const
{
    // Nothing keeps running unless at least one profile is watched.
    if (!m_watcher || !m_watcher->watching())
        return false;
    return m_background || (m_tray && m_tray->shown() && WatchOptions::load(*m_store).closeToTray);
}

void Startup::openProfile(const QString &profile)
{
    // A session, a box or a dialog has the window: it is only brought
    // forward, and the user goes on there.
    if (!m_desktop || RunningWait::active() || QApplication::activeModalWidget() ||
        m_desktop->sessionCommands()->running()) {
        raiseWindow();
        return;
    }
    if (m_selection && m_selection->isVisible())
        m_selection->hide();
    // The profile is chosen only when no main window was opened yet. Otherwise the window reopens
    // on the profile in use, and listProfile then asks before switching.
    if (!m_profileChosen || !m_desktop->isVisible()) {
        if (!m_profileChosen)
            m_profiles->choose(profile);
        openMainWindow(m_profiles->CurrentProfile);
    }
    raiseWindow();
    m_desktop->sessionCommands()->listProfile(profile);
}

void Startup::openMainWindow(const QString &profile)
{
    // The main window may already be gone at the program's end.
    if (!m_desktop)
        return;
    m_profileChosen = true;
    // An exact, case-sensitive match. When the name is not in the list, the index becomes -1 and
    // setEditText still puts the name in the box.
    m_desktop->cboProfile->setCurrentIndex(
        m_desktop->cboProfile->findText(profile, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    m_desktop->cboProfile->setEditText(profile);
    m_desktop->refreshProfileControls();
    m_desktop->show();
    m_desktop->activateWindow();
}

bool Startup::handleInstanceCommand(const InstanceCommand &command)
{
    // "background" only with no arguments. "raise" takes at most one argument, the activation
    // token; value(0) is empty when none was given.
    if (command.word == QLatin1String("background") && command.arguments.isEmpty())
        return true;
    if (command.word != QLatin1String("raise") || command.arguments.size() > 1)
        return false;
    raiseWindow(command.arguments.value(0));
    return true;
}

void Startup::raiseWindow(const QString &activationToken)
{
    // A Wayland compositor brings a window forward only with a token from
    // the start that asked for it.
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    const auto bringForward = [](QWidget *window) {
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    };
    QWidget *main = nullptr;
    // Visible windows come first. After those, the main window if it was opened this run, else the
    // selection.
    if (m_desktop && m_desktop->isVisible())
        main = m_desktop;
    else if (m_selection && m_selection->isVisible())
        main = m_selection;
    // In the background: the window the user had, or the profile choice.
    else if (m_desktop && m_profileChosen)
        main = m_desktop;
    else if (m_selection)
        main = m_selection;
    if (main)
        bringForward(main);
    // A dialog or box over it is where the user's work goes on.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != main)
        bringForward(modal);
}

void Startup::openProtocolLog(const QString &path)
{
    // An empty path means no log is wanted, and m_protocolLog stays null.
    if (path.isEmpty())
        return;
    QString problem;
    m_protocolLog = ProtocolLog::open(path, &problem);
    // A failed open leaves m_protocolLog null, so AppServices and the watcher get no log.
    if (!m_protocolLog)
        showMessageBox(
            nullptr,
            QStringLiteral("The protocol log %1 cannot be written: %2.").arg(path, problem) +
                kCrLf + QStringLiteral("Trawlet runs without it."),
            BoxIcon::Critical, BoxButtons::Ok, QStringLiteral("Trawlet 3.1"));
}
