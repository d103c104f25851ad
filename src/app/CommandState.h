#pragma once
// The main window's two command states (no list / list loaded), and the
// lock that a running server session holds on the commands that would
// start another session or change the profile.

class Desktop;

namespace CommandState {

// Returns the window to the no-list state: menus and buttons switched,
// counters and labels at 0, no rows, "Offline", progress at 0.
void ResetDesktop(Desktop &desktop);

// The last step of a header retrieval that listed at least one message:
// writes the three counter labels and switches the commands to the
// list-loaded state, nothing else.
void showListLoaded(Desktop &desktop);

// True while a SessionGuard is held on the window.
bool sessionRunning(const Desktop &desktop);

// Held for the whole of a server session. While it lives, cmdHeader,
// mnuRetrieveHeader, cmdConfirm, mnuConfirm, mnuProfile and cboProfile are
// disabled. When it ends they get back exactly the state they had, or the
// state that ResetDesktop / showListLoaded asked for while it was held.
// Guards may nest; the outermost one restores.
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
