#include "SessionCommands.h"

#include "AppServices.h"
#include "CommandState.h"
#include "DeletionRun.h"
#include "Desktop.h"
#include "DialErrorText.h"
#include "HeaderRetrieval.h"
#include "Hourglass.h"
#include "JunkCommands.h"
#include "KeyringPrompt.h"
#include "ListCommands.h"
#include "MailboxWatcher.h"
#include "MessageBox.h"
#include "MessageListModel.h"
#include "OAuthSignIn.h"
#include "OwnedWait.h"
#include "ProfileCommands.h"
#include "ProfileContext.h"
#include "ProtocolLog.h"
#include "RemoteAccess.h"
#include "SessionSettings.h"
#include "SocketTransport.h"
#include "StatusThrottle.h"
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
    m_pace = new StatusThrottle(
        [this](const QString &text) { CommandState::showStatus(m_desktop, text); },
        [this](qint64 value) {
            m_desktop.Progress->setValue(
                std::min(progressValue(value), m_desktop.Progress->maximum()));
        },
        250, this);
    connect(desktop.cmdHeader, &QToolButton::clicked, this, &SessionCommands::onHeader);
    connect(desktop.mnuRetrieveHeader, &QAction::triggered, this, &SessionCommands::onHeader);
    connect(desktop.cmdConfirm, &QToolButton::clicked, this, &SessionCommands::ConfirmDeletion);
    connect(desktop.mnuConfirm, &QAction::triggered, this, &SessionCommands::ConfirmDeletion);
    connect(desktop.mnuStop, &QAction::triggered, this, &SessionCommands::stop);
    // Closing the main window ends the running wait; the command unwinds.
    connect(&desktop, &Desktop::closeRequested, this, [this] {
        if (m_running)
            m_running->cancel();
        OwnedWait::cancelRunning();
    });
}

OAuthSignIn &SessionCommands::oauth()
{
    // Made at first use, with the browser the services name by then.
    if (!m_oauth)
        m_oauth = std::make_unique<OAuthSignIn>(m_services.profiles, m_services.browser);
    return *m_oauth;
}

SessionCommands::~SessionCommands()
{
    if (m_running)
        m_running->cancel();
}

void SessionCommands::showStatus(const QString &text)
{
    m_pace->status(text);
}

void SessionCommands::showStatusNow(const QString &text)
{
    m_pace->flush();
    CommandState::showStatus(m_desktop, text);
}

void SessionCommands::showProgressMaximum(qint64 maximum)
{
    m_pace->flush();
    m_desktop.Progress->setMaximum(std::max(1, progressValue(maximum)));
}

void SessionCommands::showProgress(qint64 value)
{
    m_pace->progress(value);
}

void SessionCommands::showTotal(qint64 count)
{
    m_mailboxCount = count;
    CommandState::showTotal(m_desktop, count);
}

void SessionCommands::stop()
{
    // A session's Stop ends its waits unless QUIT is on its way; before
    // the session (the keyring, the check that holds the server, the
    // dial), whatever waits ends.
    if (m_running)
        m_running->stop();
    else
        OwnedWait::cancelRunning();
}

bool SessionCommands::settingsComplete(const ProfileSettings &profile)
{
    const SessionReadiness check = CheckSessionSettings(profile);
    if (check == SessionReadiness::Complete) {
        // The refresh token's read waits with Stop offered.
        const CommandState::SessionGuard guard(m_desktop);
        m_tokens = profile.usesOAuth() ? oauth().prepare(&m_desktop) : nullptr;
        return !profile.usesOAuth() || m_tokens;
    }
    showMessageBox(&m_desktop, SessionReadinessText(check, profile), BoxIcon::Critical,
                   BoxButtons::Ok, QStringLiteral("Email Setting Error"));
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
    if (code == RasError::Stopped) {
        // The user's Stop: nothing to report, and nothing left up.
        link.hangUp();
        showStatusNow(QStringLiteral("Offline"));
        return false;
    }
    const QString text = link.errorText(code);
    const DialLookup lookup = link.lookup();
    link.hangUp();
    showStatusNow(QStringLiteral("Dial Error"));
    QGuiApplication::restoreOverrideCursor();
    if (lookup == DialLookup::EntryNotFound)
        showMessageBox(&m_desktop,
                       profile.DialupConnection + QStringLiteral(" not found in Dialup Entries.") +
                           kCrLf + QStringLiteral("Please check and try again."),
                       BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Entry not found"));
    if (lookup != DialLookup::Found)
        showMessageBox(&m_desktop, QStringLiteral("Dialup connection failed."), BoxIcon::Critical,
                       BoxButtons::Ok, QStringLiteral("Trawlet 3.1"));
    showMessageBox(&m_desktop, text, BoxIcon::Critical, BoxButtons::Ok,
                   QStringLiteral("Dialup Error"));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    showStatusNow(QStringLiteral("Offline"));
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
        showStatusNow(QStringLiteral("Dialing..."));
        m_desktop.lblConnectStatus->repaint();
    }
    // A background check of the same server ends first, and none starts
    // until this session is over: one connection to a server at a time.
    std::unique_ptr<MailboxWatcher::ServerHold> hold;
    if (m_services.watcher && !(hold = m_services.watcher->holdServer(profile))) {
        showStatusNow(QStringLiteral("Offline")); // stopped while the check ended
        return false;
    }
    if (!dialUp(profile))
        return false;

    SocketTransport socket;
    std::optional<LoggedTransport> logged;
    if (m_services.protocolLog)
        logged.emplace(socket, *m_services.protocolLog, profile.EmailPassword);
    Pop3Transport &transport = logged ? static_cast<Pop3Transport &>(*logged) : socket;
    Pop3Session session(transport, *this, &dialupLink(), profile, this);
    session.setAccessTokens(profile.usesOAuth() ? m_tokens : nullptr);
    m_running = &session;
    const QDateTime started = QDateTime::currentDateTimeUtc();
    job(session);
    if (alive && m_services.watcher)
        m_services.watcher->signedInByUser(m_services.profiles.CurrentProfile, started);
    if (!alive) {
        // The main window is gone, and the lock with it: nothing is left
        // to restore or report to.
        (void)guard.release();
        return false;
    }
    m_running = nullptr;
    // The last status and progress show before anything else does.
    m_pace->flush();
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

SessionCommands::AfterFailure SessionCommands::reportFailure(const SessionFailure &failure,
                                                             const QString &host)
{
    // A Stop is what the user asked for: the summary says how far it got.
    if (!failure.failed() || failure.kind == SessionFailure::Kind::Cancelled ||
        failure.kind == SessionFailure::Kind::Stopped)
        return AfterFailure::Nothing;
    const QString before = m_desktop.lblConnectStatus->text();
    if (failure.kind == SessionFailure::Kind::Certificate && !failure.fingerprint.isEmpty())
        return trustCertificate(failure, host) ? AfterFailure::RunAgain : AfterFailure::Nothing;
    if (failure.kind == SessionFailure::Kind::SignInAgain) {
        const bool signedIn = oauth().signInAgain(&m_desktop, failure.messageText());
        showStatusNow(before);
        return signedIn ? AfterFailure::SignedInAgain : AfterFailure::Nothing;
    }
    if (failure.kind == SessionFailure::Kind::Connect)
        showStatusNow(QStringLiteral("Connect Error"));
    BoxRequest box{failure.messageText(), BoxIcon::Critical, BoxButtons::Ok, host, {}, {}};
    // A wrong password is mended in the profile's settings, when they can
    // be opened now.
    if (failure.kind == SessionFailure::Kind::Login &&
        ListCommands::available(m_desktop.mnuProfile))
        box.action = QStringLiteral("&Settings...");
    const BoxAnswer answer = showMessageBox(&m_desktop, box);
    showStatusNow(before);
    return answer == BoxAnswer::Action ? AfterFailure::OpenSettings : AfterFailure::Nothing;
}

bool SessionCommands::trustCertificate(const SessionFailure &failure, const QString &host)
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
        return false;
    ProfileContext &profiles = m_services.profiles;
    ProfileSettings changed = profiles.settings;
    changed.trustCertificate(failure.fingerprint); // for this server only
    if (profiles.store().saveProfile(profiles.CurrentProfile, changed) != 0) {
        showMessageBox(&m_desktop,
                       QStringLiteral("The trusted certificate could not be stored with the "
                                      "profile %1.")
                           .arg(profiles.CurrentProfile),
                       BoxIcon::Critical, BoxButtons::Ok, host);
        return false;
    }
    profiles.settings.trustCertificate(failure.fingerprint);
    return true;
}

void SessionCommands::onHeader()
{
    if (m_running || CommandState::sessionRunning(m_desktop))
        return; // one session at a time
    if (!listCleared())
        return;
    // A password kept in the desktop keyring is read first; without it no
    // session starts.
    if (!passwordAtHand())
        return;
    // Checked before anything is dialled, so an incomplete profile costs
    // no call.
    if (!settingsComplete(m_services.profiles.settings))
        return;
    retrieveHeaders(true);
}

bool SessionCommands::listCleared()
{
    if (m_desktop.messages->rowCount() == 0)
        return true;
    if (showMessageBox(&m_desktop,
                       QStringLiteral("Items in the List have not been updated to the server.") +
                           kCrLf + QStringLiteral("OK to clear the List?"),
                       BoxIcon::Question, BoxButtons::YesNo,
                       QStringLiteral("Clear List")) != BoxAnswer::Yes)
        return false;
    CommandState::ResetDesktop(m_desktop);
    return true;
}

bool SessionCommands::listProfile(const QString &profile)
{
    if (m_running || CommandState::sessionRunning(m_desktop))
        return false;
    if (profile != m_services.profiles.CurrentProfile) {
        // The list belongs to the profile in use: it goes only with the
        // user's word, and before the profile changes.
        if (!listCleared())
            return false;
        m_desktop.showProfile(profile);
    }
    onHeader();
    return true;
}

bool SessionCommands::passwordAtHand()
{
    const ProfileSettings &profile = m_services.profiles.settings;
    const bool keyringRead = profile.passwordInKeyring() && profile.EmailPassword.isEmpty();
    {
        // The window waits for the keyring as for a session: locked, with
        // Stop offered.
        const CommandState::SessionGuard guard(m_desktop);
        if (!fetchKeyringPassword(
                &m_desktop, m_services.profiles.CurrentProfile,
                [this] { return m_services.profiles.fetchPassword(); },
                WindowDuringRead::HeldByCaller))
            return false;
    }
    // The user unlocked the keyring for this: checks that waited for it
    // go on as well.
    if (keyringRead && m_services.watcher && m_services.watcher->waitsForKeyring())
        m_services.watcher->keyringUnlocked();
    return true;
}

void SessionCommands::retrieveHeaders(bool runAgain)
{
    const ProfileSettings profile = m_services.profiles.settings;
    RetrievalResult result;
    m_mailboxCount = -1;
    // The profile's junk database opens now, not while the rows arrive.
    m_desktop.junkCommands()->prepare();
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
    // What the user sees listed is no news for the watcher.
    if (m_services.watcher && (result.failure.kind == SessionFailure::Kind::None ||
                               result.failure.kind == SessionFailure::Kind::Stopped))
        m_services.watcher->listedByUser(m_services.profiles.CurrentProfile,
                                         m_desktop.messages->rows(),
                                         result.failure.kind == SessionFailure::Kind::None);
    // One box for each outcome: a failure's own, the stop's, or the count.
    const QString fetched = QStringLiteral("Fetched ") + QString::number(result.messageCount) +
                            QStringLiteral(" Email header(s)");
    switch (result.failure.kind) {
    case SessionFailure::Kind::None:
        showMessageBox(&m_desktop, fetched, BoxIcon::Information, BoxButtons::Ok,
                       QStringLiteral("Fetch Headers"));
        break;
    case SessionFailure::Kind::Stopped:
        showMessageBox(&m_desktop,
                       fetched + kCrLf +
                           (m_mailboxCount < 0
                                ? QStringLiteral("Stopped before the messages were counted.")
                                : QStringLiteral("Stopped: %1 of %2 messages were listed.")
                                      .arg(result.messageCount)
                                      .arg(m_mailboxCount)),
                       BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Fetch Headers"));
        break;
    default:
        switch (reportFailure(result.failure, profile.EmailHost)) {
        case AfterFailure::RunAgain:
            if (runAgain && !m_desktop.closing() && m_desktop.messages->rows().isEmpty()) {
                retrieveHeaders(false);
                return;
            }
            break;
        case AfterFailure::SignedInAgain:
            // Each time only at the user's word: no loop without one.
            if (!m_desktop.closing() && m_desktop.messages->rows().isEmpty()) {
                retrieveHeaders(runAgain);
                return;
            }
            break;
        case AfterFailure::OpenSettings:
            ProfileCommands::openSettings(m_services, &m_desktop);
            m_desktop.refreshProfileControls();
            return;
        case AfterFailure::Nothing:
            break;
        }
        break;
    }
    if (m_desktop.closing())
        return;
    focusList();
    m_desktop.junkCommands()->showProgress();
}

void SessionCommands::focusList()
{
    QTreeView *list = m_desktop.ListView1;
    list->setFocus(Qt::OtherFocusReason);
    // Current and selected, so that the keys act on the row in view.
    if (m_desktop.messages->rowCount() > 0 && !list->selectionModel()->hasSelection())
        list->setCurrentIndex(m_desktop.messages->index(0, 0));
}

void SessionCommands::ConfirmDeletion()
{
    if (m_running || CommandState::sessionRunning(m_desktop))
        return; // one session at a time
    // A password kept in the desktop keyring is read first; without it no
    // session starts.
    if (!passwordAtHand())
        return;
    if (!settingsComplete(m_services.profiles.settings))
        return;
    const qint64 marked = m_desktop.messages->deleteCount();
    if (marked == 0) {
        showMessageBox(&m_desktop, QStringLiteral("No message has been selected for deletion"),
                       BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Delete Email"));
        return;
    }
    if (!confirmDeletionQuestion(marked))
        return;
    deleteMarked(true);
}

bool SessionCommands::confirmDeletionQuestion(qint64 marked)
{
    // Each message that goes, as the user knows it; a hostile header's
    // length does not make the box any larger.
    constexpr int kListed = 1000;
    constexpr int kFieldLength = 200;
    const auto cut = [](const QString &text) {
        return text.size() > kFieldLength ? text.left(kFieldLength - 1) + QChar(0x2026) : text;
    };
    QStringList lines;
    qint64 more = 0;
    for (const MessageRow &row : m_desktop.messages->rows()) {
        if (row.mark != kMarkDelete)
            continue;
        if (lines.size() < kListed)
            lines << QStringLiteral("%1 - %2").arg(cut(row.sender), cut(row.subject));
        else
            ++more;
    }
    if (more > 0)
        lines << QStringLiteral("and %1 more").arg(more);
    BoxRequest question{QString::number(marked) +
                            QStringLiteral(" Email(s) will be deleted from your Mailbox") + kCrLf +
                            QStringLiteral("This cannot be undone."),
                        BoxIcon::Warning,
                        // Enter must never delete: Cancel is the default.
                        BoxButtons::OkCancelDefaultCancel,
                        QStringLiteral("Delete EMail"),
                        lines.join(kCrLf),
                        {}};
    return showMessageBox(&m_desktop, question) == BoxAnswer::Ok;
}

void SessionCommands::deleteMarked(bool runAgain)
{
    const ProfileSettings profile = m_services.profiles.settings;
    DeletionResult result;
    // What the user decided, as the run starts: what it deletes and what
    // it leaves.
    const QList<MessageRow> listed = m_desktop.messages->rows();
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
    m_desktop.junkCommands()->learnFromRun(listed, result);
    // A refused login has no message of its own here: the count of 0 says it.
    const AfterFailure after = result.failure.kind == SessionFailure::Kind::Login
                                   ? AfterFailure::Nothing
                                   : reportFailure(result.failure, profile.EmailHost);
    // Again once after a trusted certificate, and after each new sign-in.
    const bool again =
        (after == AfterFailure::RunAgain && runAgain) || after == AfterFailure::SignedInAgain;
    if (again && !m_desktop.closing() && !result.committed && !result.mayHaveDeleted) {
        deleteMarked(runAgain && after != AfterFailure::RunAgain);
        return;
    }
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
    m_desktop.junkCommands()->tellProblems();
}
