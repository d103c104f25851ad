#include "SessionCommands.h"

#include "AppServices.h"
#include "CommandState.h"
#include "DeletionRun.h"
#include "Desktop.h"
#include "DialErrorText.h"
#include "HeaderRetrieval.h"
#include "Hourglass.h"
#include "KeyringPrompt.h"
#include "MessageBox.h"
#include "MessageListModel.h"
#include "ProfileContext.h"
#include "ProtocolLog.h"
#include "SessionSettings.h"
#include "SocketTransport.h"
#include "ViewRepaintThrottle.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeView>

#include <climits>
#include <memory>
#include <optional>

namespace {
// Stands in while no dial-up service is present: every dial fails as a
// phonebook that cannot be opened.
class NoDialup : public DialupLink {
public:
    long dial(const QString &) override { return 621; }
    void hangUp() override {}
    QString errorText(long code) override { return DialErrorText(code); }
};

int progressValue(qint64 value)
{
    return int(std::clamp<qint64>(value, 0, INT_MAX));
}
} // namespace

DialupLink &SessionCommands::dialupLink()
{
    static NoDialup none;
    return m_services.dialupLink ? *m_services.dialupLink : none;
}

SessionCommands::SessionCommands(Desktop &desktop, AppServices &services)
    : QObject(&desktop), m_desktop(desktop), m_services(services)
{
    connect(desktop.cmdHeader, &QToolButton::clicked, this, &SessionCommands::onHeader);
    connect(desktop.mnuRetrieveHeader, &QAction::triggered, this, &SessionCommands::onHeader);
    connect(desktop.cmdConfirm, &QToolButton::clicked, this, &SessionCommands::ConfirmDeletion);
    connect(desktop.mnuConfirm, &QAction::triggered, this, &SessionCommands::ConfirmDeletion);
    connect(desktop.mnuStop, &QAction::triggered, this, &SessionCommands::stop);
    // Closing the main window ends the running wait; the command unwinds.
    connect(&desktop, &Desktop::closeRequested, this, [this] {
        if (m_running)
            m_running->cancel();
    });
}

SessionCommands::~SessionCommands()
{
    if (m_running)
        m_running->cancel();
}

void SessionCommands::showStatus(const QString &text)
{
    CommandState::showStatus(m_desktop, text);
}

void SessionCommands::showProgressMaximum(qint64 maximum)
{
    m_desktop.Progress->setMaximum(std::max(1, progressValue(maximum)));
}

void SessionCommands::showProgress(qint64 value)
{
    m_desktop.Progress->setValue(std::min(progressValue(value), m_desktop.Progress->maximum()));
}

void SessionCommands::showTotal(qint64 count)
{
    CommandState::showTotal(m_desktop, count);
}

void SessionCommands::stop()
{
    if (m_running)
        m_running->stop();
}

bool SessionCommands::settingsComplete(const ProfileSettings &profile)
{
    const SettingsCheck check = CheckSessionSettings(profile);
    if (check == SettingsCheck::Complete)
        return true;
    showMessageBox(&m_desktop, SettingsCheckText(check, profile), BoxIcon::Critical, BoxButtons::Ok,
                   QStringLiteral("Email Setting Error"));
    return false;
}

bool SessionCommands::dialUp(const ProfileSettings &profile)
{
    if (profile.DialupConnection.isEmpty())
        return true;
    DialupLink &link = dialupLink();
    const long code = link.dial(profile.DialupConnection);
    if (code == 0)
        return true;
    const QString text = link.errorText(code);
    link.hangUp();
    showStatus(QStringLiteral("Dial Error"));
    QGuiApplication::restoreOverrideCursor();
    showMessageBox(&m_desktop, text, BoxIcon::Critical, BoxButtons::Ok,
                   QStringLiteral("Dialup Error"));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    showStatus(QStringLiteral("Offline"));
    return false;
}

bool SessionCommands::runSession(const ProfileSettings &profile, BusyPointer pointer,
                                 const std::function<void(Pop3Session &)> &job)
{
    QPointer<SessionCommands> alive(this);
    auto guard = std::make_unique<CommandState::SessionGuard>(m_desktop);
    std::optional<Hourglass> hourglass;
    if (pointer == BusyPointer::Always || !profile.DialupConnection.isEmpty()) {
        hourglass.emplace();
        showStatus(QStringLiteral("Dialing..."));
        m_desktop.lblConnectStatus->repaint();
    }
    if (!dialUp(profile))
        return false;

    SocketTransport socket;
    std::optional<LoggedTransport> logged;
    if (m_services.protocolLog)
        logged.emplace(socket, *m_services.protocolLog, profile.EmailPassword);
    Pop3Transport &transport = logged ? static_cast<Pop3Transport &>(*logged) : socket;
    Pop3Session session(transport, *this, &dialupLink(), profile, this);
    m_running = &session;
    job(session);
    if (!alive) {
        // The main window is gone, and the lock with it: nothing is left
        // to restore or report to.
        (void)guard.release();
        return false;
    }
    m_running = nullptr;
    hourglass.reset();
    guard.reset();
    const bool report =
        session.failure().kind != SessionFailure::Kind::Cancelled && !m_desktop.closing();
    if (report)
        reportLogFailure();
    return report;
}

void SessionCommands::reportLogFailure()
{
    ProtocolLog *log = m_services.protocolLog;
    const std::optional<QString> why = log ? log->takeFailure() : std::nullopt;
    if (!why)
        return;
    showMessageBox(
        &m_desktop,
        QStringLiteral("The protocol log %1 could not be written: %2.").arg(log->path(), *why) +
            kCrLf + QStringLiteral("Logging has stopped; Trawlet runs without it."),
        BoxIcon::Critical, BoxButtons::Ok, QStringLiteral("Trawlet 3.1"));
}

void SessionCommands::reportFailure(const SessionFailure &failure, const QString &host)
{
    // A Stop is what the user asked for: the summary says how far it got.
    if (!failure.failed() || failure.kind == SessionFailure::Kind::Cancelled ||
        failure.kind == SessionFailure::Kind::Stopped)
        return;
    const QString before = m_desktop.lblConnectStatus->text();
    if (failure.kind == SessionFailure::Kind::Certificate && !failure.fingerprint.isEmpty()) {
        trustCertificate(failure, host);
        return;
    }
    if (failure.kind == SessionFailure::Kind::Connect)
        showStatus(QStringLiteral("Connect Error"));
    showMessageBox(&m_desktop, failure.messageText(), BoxIcon::Critical, BoxButtons::Ok, host);
    showStatus(before);
}

void SessionCommands::trustCertificate(const SessionFailure &failure, const QString &host)
{
    const QString text =
        failure.messageText() + kCrLf + kCrLf +
        QStringLiteral("SHA-256 fingerprint of the certificate:") + kCrLf + failure.fingerprint +
        kCrLf + kCrLf +
        QStringLiteral("Trust this certificate for this profile from now on? Answer Yes only "
                       "when you know that it is your server's own certificate.");
    // Enter must never trust a certificate: No is the default.
    if (showMessageBox(&m_desktop, text, BoxIcon::Question, BoxButtons::YesNoDefaultNo, host) !=
        BoxAnswer::Yes)
        return;
    ProfileContext &profiles = m_services.profiles;
    ProfileSettings changed = profiles.settings;
    changed.trustCertificate(failure.fingerprint); // for this server only
    if (profiles.store().saveProfile(profiles.CurrentProfile, changed) != 0) {
        showMessageBox(&m_desktop,
                       QStringLiteral("The trusted certificate could not be stored with the "
                                      "profile %1.")
                           .arg(profiles.CurrentProfile),
                       BoxIcon::Critical, BoxButtons::Ok, host);
        return;
    }
    profiles.settings.trustCertificate(failure.fingerprint);
}

void SessionCommands::onHeader()
{
    if (m_running || CommandState::sessionRunning(m_desktop))
        return; // one session at a time
    if (m_desktop.messages->rowCount() > 0) {
        if (showMessageBox(
                &m_desktop,
                QStringLiteral("Items in the List have not been updated to the server.") + kCrLf +
                    QStringLiteral("OK to clear the List?"),
                BoxIcon::Question, BoxButtons::YesNo,
                QStringLiteral("Clear List")) != BoxAnswer::Yes)
            return;
        CommandState::ResetDesktop(m_desktop);
    }
    // A password kept in the desktop keyring is read first; without it no
    // session starts.
    if (!fetchKeyringPassword(&m_desktop, m_services.profiles))
        return;
    const ProfileSettings profile = m_services.profiles.settings;
    const auto summary = [this](qint64 count) {
        showMessageBox(&m_desktop,
                       QStringLiteral("Fetched ") + QString::number(count) +
                           QStringLiteral(" Email header(s)"),
                       BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Fetch Headers"));
    };
    // Checked before anything is dialled, so an incomplete profile costs
    // no call.
    if (!settingsComplete(profile)) {
        summary(0);
        return;
    }

    RetrievalResult result;
    const bool ran = runSession(profile, BusyPointer::Always, [&](Pop3Session &session) {
        HeaderRetrieval retrieval(session, *m_desktop.messages);
        {
            // The list grows row by row; painting it after every row would
            // cost more than the row itself on a fast server.
            ViewRepaintThrottle throttle(m_desktop.ListView1);
            result = retrieval.RetrieveHeaders();
        }
        if (session.viewAlive() && result.messageCount >= 1)
            CommandState::showListLoaded(m_desktop);
    });
    if (!ran)
        return;
    reportFailure(result.failure, profile.EmailHost);
    if (!m_desktop.closing())
        summary(result.messageCount);
}

void SessionCommands::ConfirmDeletion()
{
    if (m_running || CommandState::sessionRunning(m_desktop))
        return; // one session at a time
    // A password kept in the desktop keyring is read first; without it no
    // session starts.
    if (!fetchKeyringPassword(&m_desktop, m_services.profiles))
        return;
    const ProfileSettings profile = m_services.profiles.settings;
    if (!settingsComplete(profile))
        return;
    const qint64 marked = m_desktop.messages->deleteCount();
    if (marked == 0) {
        showMessageBox(&m_desktop, QStringLiteral("No message has been selected for deletion"),
                       BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Delete Email"));
        return;
    }
    if (showMessageBox(
            &m_desktop,
            QString::number(marked) + QStringLiteral(" Email(s) will be deleted from your Mailbox"),
            BoxIcon::None, BoxButtons::OkCancel, QStringLiteral("Delete EMail")) != BoxAnswer::Ok)
        return;

    DeletionResult result;
    const bool ran = runSession(profile, BusyPointer::WhileDialling, [&](Pop3Session &session) {
        // The reset decides the commands' state; the lock keeps them off
        // until the session has closed.
        DeletionRun run(session, *m_desktop.messages,
                        [this] { CommandState::ResetDesktop(m_desktop); });
        result = run.DeleteMarked();
        // Rows the server refused to delete stay listed after the run.
        if (session.viewAlive() && result.committed && m_desktop.messages->rowCount() > 0)
            CommandState::showListLoaded(m_desktop);
    });
    if (!ran)
        return;
    // A refused login has no message of its own here: the count of 0 says it.
    if (result.failure.kind != SessionFailure::Kind::Login)
        reportFailure(result.failure, profile.EmailHost);
    // Without QUIT's +OK after deletions were accepted, no count is known;
    // the failure box has said so, and the rows stay listed and marked.
    if (m_desktop.closing() || result.mayHaveDeleted)
        return;
    showMessageBox(&m_desktop,
                   QString::number(result.deletedCount) + QStringLiteral(" Email(s) Deleted"),
                   BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Delete Mail"));
    if (result.committed && (!result.notFound.isEmpty() || !result.refused.isEmpty())) {
        QStringList lines;
        // A box of reasonable height: the first rows, then how many more.
        const auto describe = [&lines](const QList<MessageRow> &rows) {
            constexpr int kShown = 15;
            for (qsizetype i = 0; i < rows.size() && i < kShown; ++i)
                lines << QStringLiteral("%1 - %2").arg(rows[i].sender, rows[i].subject);
            if (rows.size() > kShown)
                lines << QStringLiteral("and %1 more").arg(rows.size() - kShown);
        };
        if (!result.notFound.isEmpty()) {
            lines << QString::number(result.notFound.size()) +
                         QStringLiteral(" marked Email(s) were not deleted because they are no "
                                        "longer on the server as listed:");
            describe(result.notFound);
        }
        if (!result.refused.isEmpty()) {
            lines << QString::number(result.refused.size()) +
                         QStringLiteral(" marked Email(s) were not deleted because the server "
                                        "refused:");
            describe(result.refused);
        }
        showMessageBox(&m_desktop, lines.join(kCrLf), BoxIcon::Information, BoxButtons::Ok,
                       QStringLiteral("Delete Mail"));
    }
}
