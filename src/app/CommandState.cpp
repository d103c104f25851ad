#include "CommandState.h"

#include "Desktop.h"
#include "MessageListModel.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeView>

#include <vector>

namespace {

// The commands a running session locks, with the state each should get
// back when the session ends. Lives as a child of the window while a
// session runs.
class SessionLock : public QObject {
public:
    explicit SessionLock(Desktop &desktop) : QObject(&desktop)
    {
        setObjectName(QStringLiteral("SessionLock"));
    }
    struct Saved {
        QPointer<QObject> control;
        bool enabled;
    };
    std::vector<Saved> saved;
    int depth = 0;
};

SessionLock *lockOf(const Desktop &desktop)
{
    return desktop.findChild<SessionLock *>(QStringLiteral("SessionLock"),
                                            Qt::FindDirectChildrenOnly);
}

bool ownEnabled(const QObject *control)
{
    // A widget's own flag, not the one it inherits from a disabled parent.
    if (auto *widget = qobject_cast<const QWidget *>(control))
        return !widget->testAttribute(Qt::WA_Disabled);
    return control->property("enabled").toBool();
}

// Sets a control's enabled flag; while a session holds it, the flag is
// kept for the session's end instead.
void setEnabled(Desktop &desktop, QObject *control, bool enabled)
{
    if (SessionLock *lock = lockOf(desktop)) {
        for (SessionLock::Saved &s : lock->saved) {
            if (s.control == control) {
                s.enabled = enabled;
                return;
            }
        }
    }
    control->setProperty("enabled", enabled);
}

void setMenuEnabled(Desktop &desktop, QMenu *menu, bool enabled)
{
    setEnabled(desktop, menu->menuAction(), enabled);
}

QString counterText(const char *caption, qint64 value)
{
    return QLatin1String(caption) + QString::number(value);
}

} // namespace

namespace CommandState {

void ResetDesktop(Desktop &d)
{
    setMenuEnabled(d, d.mnuEdit, false);
    setMenuEnabled(d, d.mnuSort, false);
    setEnabled(d, d.mnuRetrieveHeader, true);
    setEnabled(d, d.mnuConfirm, false);
    setEnabled(d, d.mnuProfile, true);

    setEnabled(d, d.cmdHeader, true);
    for (QToolButton *b :
         {d.cmdConfirm, d.cmdToggle, d.cmdFetch, d.cmdDelete, d.cmdSender, d.cmdSubject, d.cmdFind})
        setEnabled(d, b, false);

    setEnabled(d, d.cboProfile, true);

    // The counters belong to the rows, so emptying the list is what sets
    // FetchCount, DeleteCount and MessageCount to 0.
    d.messages->clear();
    d.lblDelete->setText(counterText("Delete ", d.messages->deleteCount()));
    d.lblFetch->setText(QStringLiteral("Fetch 0"));
    d.lblTotal->setText(counterText("Total ", d.messages->rowCount()));

    d.lblConnectStatus->setText(QStringLiteral("Offline"));
    d.Progress->setValue(0);
}

void showListLoaded(Desktop &d)
{
    d.lblDelete->setText(counterText("Delete ", d.messages->deleteCount()));
    d.lblFetch->setText(counterText("Fetch ", d.messages->fetchCount()));
    d.lblTotal->setText(counterText("Total ", d.messages->rowCount()));

    setMenuEnabled(d, d.mnuEdit, true);
    setMenuEnabled(d, d.mnuSort, true);
    setEnabled(d, d.mnuProfile, false);
    setEnabled(d, d.mnuRetrieveHeader, false);
    setEnabled(d, d.mnuConfirm, true);

    setEnabled(d, d.cmdHeader, false);
    for (QToolButton *b :
         {d.cmdConfirm, d.cmdToggle, d.cmdFetch, d.cmdDelete, d.cmdSender, d.cmdSubject, d.cmdFind})
        setEnabled(d, b, true);

    setEnabled(d, d.cboProfile, false);
}

bool sessionRunning(const Desktop &desktop)
{
    return lockOf(desktop) != nullptr;
}

SessionGuard::SessionGuard(Desktop &desktop) : m_desktop(desktop)
{
    if (SessionLock *lock = lockOf(desktop)) {
        ++lock->depth;
        return;
    }
    auto *lock = new SessionLock(desktop);
    lock->depth = 1;
    for (QObject *control : std::initializer_list<QObject *>{
             desktop.cmdHeader, desktop.mnuRetrieveHeader, desktop.cmdConfirm, desktop.mnuConfirm,
             desktop.mnuProfile, desktop.cboProfile}) {
        lock->saved.push_back({control, ownEnabled(control)});
        control->setProperty("enabled", false);
    }
}

SessionGuard::~SessionGuard()
{
    SessionLock *lock = lockOf(m_desktop);
    if (!lock || --lock->depth > 0)
        return;
    const std::vector<SessionLock::Saved> saved = std::move(lock->saved);
    delete lock;
    for (const SessionLock::Saved &s : saved)
        if (s.control)
            s.control->setProperty("enabled", s.enabled);
}

} // namespace CommandState
