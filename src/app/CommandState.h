#pragma once
// The main window's two command states (no list / list loaded), the lock
// that a running server session holds on every command that could change
// what the session works on, and the one writer of the status bar's
// counters and status line.

#include <QtGlobal>

class Desktop;
class QObject;
class QString;

namespace CommandState {

// Returns the window to the no-list state: menus and buttons switched,
// counters and labels at 0, no rows, "Offline", progress at 0. The window's
// first state is made by it, too.
void ResetDesktop(Desktop &desktop);

// The last step of a header retrieval that listed at least one message:
// writes the three counter labels and switches the commands to the
// list-loaded state, nothing else. From here until the next reset the
// counter labels follow the rows' marks.
void showListLoaded(Desktop &desktop);

// Sets a command's enabled flag; while a session holds the command, the
// flag is kept for the session's end instead.
void setEnabled(Desktop &desktop, QObject *control, bool enabled);

// The status line (lblConnectStatus); nothing else writes it.
void showStatus(Desktop &desktop, const QString &text);
// "Total n" as a retrieval counts the mailbox, before its rows are listed.
void showTotal(Desktop &desktop, qint64 count);

// True while a SessionGuard is held on the window.
bool sessionRunning(const Desktop &desktop);

// Held for the whole of a server session. While it lives, every command
// that would start another session, change the profile, change a mark or
// the selection rules, sort the list or open a modal window is disabled,
// and Stop is offered. When it ends the commands get back exactly the
// state they had, or the state that ResetDesktop / showListLoaded asked
// for while it was held. Guards may nest; the outermost one restores.
class SessionGuard {
public:
    explicit SessionGuard(Desktop &desktop);
    ~SessionGuard();
    SessionGuard(const SessionGuard &) = delete;
    SessionGuard &operator=(const SessionGuard &) = delete;

private:
    Desktop &m_desktop;
};

} // namespace CommandState
