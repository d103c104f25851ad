#pragma once
// Holds a window while it waits outside a session (the keyring's answer,
// the dial-up phonebook's listing, before a dialog opens over it): the
// window takes no input, so that no click starts anything inside the wait,
// but Esc and its close box still reach it and end the wait (every owned
// wait of the thread, OwnedWait::cancelRunning). The main window during a
// session needs none of this: the session lock holds it, and offers Stop.

#include <QObject>
#include <QPointer>

class QWidget;

class WaitingWindow : public QObject {
public:
    // window may be null, or any widget of the window: its window is held.
    explicit WaitingWindow(QWidget *window);
    ~WaitingWindow() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    bool m_held = false;
};
