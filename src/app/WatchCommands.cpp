/*
 * Connects the mailbox watcher to the main window: the Check All Now command, the watch status
 * label, and the profile box with each profile's count of new messages. refresh redraws all of it.
 * It runs once at construction, then on each statusChanged and every 30 seconds. Without a watcher
 * only that first refresh runs, and it leaves the command disabled and the panel hidden.
 * checkAllNow can first ask to unlock the keyring for a check that waits on it.
 */
#include "WatchCommands.h"

#include "AppServices.h"
#include "CommandState.h"
#include "Desktop.h"
#include "ElidedLabelText.h"
#include "KeyringPrompt.h"
#include "MailboxWatcher.h"
#include "ProfileContext.h"
#include "WatchTexts.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {
// The profile box's list: each watched profile's name with its count of
// new messages after it. The names themselves stay as they are, so the
// box's text is always a profile's name.
class ProfileCountDelegate : public QStyledItemDelegate {
public:
    ProfileCountDelegate(MailboxWatcher &watcher, QObject *parent)
        : QStyledItemDelegate(parent), m_watcher(watcher)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // index.data() is the profile's name. The count is added only to the drawn text, so "Work"
        // with 2 waiting is drawn as "Work  (2 new)" while the model and the box's text keep the
        // plain name.
        const QString waiting =
            WatchTexts::waitingText(m_watcher.status(index.data().toString()).waiting);
        if (!waiting.isEmpty())
            option->text += QStringLiteral("  ") + waiting;
    }

private:
    MailboxWatcher &m_watcher;
};
} // namespace

WatchCommands::WatchCommands(Desktop &desktop, AppServices &services)
    : QObject(&desktop), m_desktop(desktop), m_services(services)
{
    connect(desktop.mnuCheckAllNow, &QAction::triggered, this, &WatchCommands::checkAllNow);
    m_panel = new ElidedLabelText(desktop.lblWatch);
    MailboxWatcher *watcher = services.watcher;
    if (watcher) {
        // The delegate is parented to the box it draws for, and the timer below to this object.
        desktop.cboProfile->setItemDelegate(new ProfileCountDelegate(*watcher, desktop.cboProfile));
        connect(watcher, &MailboxWatcher::statusChanged, this, &WatchCommands::refresh);
        // "next 14:20" stays true as the minutes pass.
        auto *minutes = new QTimer(this);
        connect(minutes, &QTimer::timeout, this, &WatchCommands::refresh);
        minutes->start(30 * 1000);
    }
    // Runs now so the command, panel and tooltips match the watcher, or its absence, from the
    // start.
    refresh();
}

void WatchCommands::checkAllNow()
{
    MailboxWatcher *watcher = m_services.watcher;
    // Does nothing without a watcher or while a session runs in the window.
    if (!watcher || CommandState::sessionRunning(m_desktop))
        return;
    // A check that waits for the locked keyring: the user is asked once,
    // now that the user acts.
    if (watcher->waitsForKeyring()) {
        // Only the first profile waiting for the keyring is asked for. value(0) gives an empty
        // name when the list is empty.
        const QString profile = watcher->profilesWaitingForKeyring().value(0);
        ProfileContext &profiles = m_services.profiles;
        // The lambda reads the profile's stored settings and fetches its password through them.
        // Only a true result tells the watcher that the keyring opened.
        if (fetchKeyringPassword(&m_desktop, profile, [&] {
                ProfileSettings settings;
                profiles.store().readStoredProfile(profile, &settings);
                return profiles.passwords().fetch(profile, &settings);
            }))
            watcher->keyringUnlocked();
    }
    // The check is requested whether or not the keyring was unlocked.
    watcher->checkAllNow();
}

void WatchCommands::refresh()
{
    MailboxWatcher *watcher = m_services.watcher;
    const bool watching = watcher && watcher->watching();
    CommandState::setEnabled(m_desktop, m_desktop.mnuCheckAllNow, watching);
    QLabel *panel = m_desktop.lblWatch;
    panel->setVisible(watching);
    // With nothing watched the panel is hidden and the box's tooltip cleared.
    if (!watching) {
        m_desktop.cboProfile->setToolTip(QString());
        return;
    }
    // The per-profile lines are the panel's full text, the box's tooltip and its accessible
    // description. The panel also gets the short status line.
    const QString whole = WatchTexts::profileLines(*watcher);
    m_panel->setText(WatchTexts::statusLine(*watcher), whole);
    m_desktop.cboProfile->setToolTip(whole);
    m_desktop.cboProfile->setAccessibleDescription(whole);
    // An open drop-down is repainted so the delegate draws the new counts. A closed one draws them
    // when next opened.
    if (QAbstractItemView *view = m_desktop.cboProfile->view(); view && view->isVisible())
        view->viewport()->update();
}
