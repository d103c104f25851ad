#include "CommandState.h"

#include "Desktop.h"
#include "MessageListModel.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeView>

#include <vector>

namespace {

QString counterText(const char *caption, qint64 value)
{
    return QLatin1String(caption) + QString::number(value);
}

void writeCounters(Desktop &d)
{
    d.lblDelete->setText(counterText("Delete ", d.messages->deleteCount()));
    d.lblFetch->setText(counterText("Fetch ", d.messages->fetchCount()));
    d.lblTotal->setText(counterText("Total ", d.messages->rowCount()));
}

// What the command state keeps about one window, as a child of it: whether
// a list is loaded, and while a session runs the commands it holds with
// the state each gets back at the session's end.
class WindowState : public QObject {
public:
    explicit WindowState(Desktop &desktop) : QObject(&desktop)
    {
        setObjectName(QStringLiteral("CommandState"));
        // While a retrieval lists rows the labels stay as they are; the
        // switch to the list-loaded state writes them once at its end.
        connect(desktop.messages, &MessageListModel::countersChanged, this, [this, &desktop] {
            if (listLoaded)
                writeCounters(desktop);
        });
    }
    struct Saved {
        QPointer<QObject> control;
        bool enabled;
    };
    bool listLoaded = false;
    int sessionDepth = 0;
    std::vector<Saved> saved;
    bool headerClickable = true;
};

WindowState *findState(const Desktop &desktop)
{
    return desktop.findChild<WindowState *>(QStringLiteral("CommandState"),
                                            Qt::FindDirectChildrenOnly);
}

WindowState &stateOf(Desktop &desktop)
{
    if (WindowState *state = findState(desktop))
        return *state;
    return *new WindowState(desktop);
}

bool ownEnabled(const QObject *control)
{
    // A widget's own flag, not the one it inherits from a disabled parent.
    if (auto *widget = qobject_cast<const QWidget *>(control))
        return !widget->testAttribute(Qt::WA_Disabled);
    return control->property("enabled").toBool();
}

// Every command a running session holds. The items of the Edit and Sort
// menus are held one by one as well as their menus, since the same
// actions can be reached outside the menu bar (shortcuts, other menus).
std::vector<QObject *> sessionHeld(Desktop &d)
{
    std::vector<QObject *> held{
        // Another session, or a change of the profile it runs for.
        d.cmdHeader, d.mnuRetrieveHeader, d.cmdConfirm, d.mnuConfirm, d.mnuProfile, d.cboProfile,
        // Marks and the selection rules: a deletion run works on the marks
        // as they stood at its start, and the list must show those.
        d.cmdToggle, d.cmdFetch, d.cmdDelete, d.cmdSender, d.cmdSubject,
        // Sorting: rows keep their places while the session fills them.
        d.mnuEdit->menuAction(), d.mnuSort->menuAction(),
        // Modal windows and boxes: their own event loop would hold the
        // session's wait until they close.
        d.cmdFind, d.mnuSenderList, d.mnuSubjectList, d.mnuTrustedSenders, d.mnuImportAccounts,
        // Its "Not Junk" also changes what the session's scores read.
        d.mnuDeletedMessages, d.mnuHelpContent, d.mnuAbout, d.cmdClient, d.cmdExit,
        // The watching settings' window, and Check All Now, which may ask
        // to unlock the keyring.
        d.mnuWatching, d.mnuCheckAllNow};
    for (QMenu *menu : {d.mnuEdit, d.mnuSort})
        for (QAction *item : menu->actions())
            if (!item->isSeparator())
                held.push_back(item);
    return held;
}

// The state table: each command with its flag in the list-loaded state;
// the no-list state is the opposite for every one.
void switchCommands(Desktop &d, bool listLoaded)
{
    const std::pair<QObject *, bool> table[] = {
        {d.mnuEdit->menuAction(), true},
        {d.mnuSort->menuAction(), true},
        {d.mnuRetrieveHeader, false},
        {d.mnuConfirm, true},
        {d.mnuProfile, false},
        {d.cmdHeader, false},
        {d.cmdConfirm, true},
        {d.cmdToggle, true},
        {d.cmdFetch, true},
        {d.cmdDelete, true},
        {d.cmdSender, true},
        {d.cmdSubject, true},
        {d.cmdFind, true},
        {d.cboProfile, false},
    };
    for (const auto &[control, whenLoaded] : table)
        CommandState::setEnabled(d, control, listLoaded == whenLoaded);
}

} // namespace

namespace CommandState {

void setEnabled(Desktop &desktop, QObject *control, bool enabled)
{
    for (WindowState::Saved &s : stateOf(desktop).saved) {
        if (s.control == control) {
            s.enabled = enabled;
            return;
        }
    }
    control->setProperty("enabled", enabled);
}

void ResetDesktop(Desktop &d)
{
    stateOf(d).listLoaded = false;
    switchCommands(d, false);

    // The counters belong to the rows, so emptying the list is what sets
    // FetchCount, DeleteCount and MessageCount to 0.
    d.messages->clear();
    writeCounters(d);

    showStatus(d, QStringLiteral("Offline"));
    d.Progress->setValue(0);
}

void showListLoaded(Desktop &d)
{
    stateOf(d).listLoaded = true;
    writeCounters(d);
    switchCommands(d, true);
}

void showStatus(Desktop &desktop, const QString &text)
{
    desktop.lblConnectStatus->setText(text);
}

void showTotal(Desktop &desktop, qint64 count)
{
    desktop.lblTotal->setText(counterText("Total ", count));
}

bool sessionRunning(const Desktop &desktop)
{
    const WindowState *state = findState(desktop);
    return state && state->sessionDepth > 0;
}

SessionGuard::SessionGuard(Desktop &desktop) : m_desktop(desktop)
{
    WindowState &state = stateOf(desktop);
    if (state.sessionDepth++ > 0)
        return;
    for (QObject *control : sessionHeld(desktop)) {
        state.saved.push_back({control, ownEnabled(control)});
        control->setProperty("enabled", false);
    }
    // A click on a column header sorts without going through a command.
    QHeaderView *header = desktop.ListView1->header();
    state.headerClickable = header->sectionsClickable();
    header->setSectionsClickable(false);
    desktop.showStop(true);
}

SessionGuard::~SessionGuard()
{
    WindowState *state = findState(m_desktop);
    if (!state || --state->sessionDepth > 0)
        return;
    const std::vector<WindowState::Saved> saved = std::move(state->saved);
    state->saved.clear();
    for (const WindowState::Saved &s : saved)
        if (s.control)
            s.control->setProperty("enabled", s.enabled);
    m_desktop.ListView1->header()->setSectionsClickable(state->headerClickable);
    m_desktop.showStop(false);
}

} // namespace CommandState
