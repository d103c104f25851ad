#pragma once
// Setting › Watching: which profiles are watched, and the program's own
// watching settings: desktop notices of new mail, staying in the system
// tray when the window is closed, starting in the background at login.
// What it reads and writes is WatchingChoices'; OK keeps the choices and
// closes, or shows what could not be kept and stays open; Cancel keeps
// nothing.

#include "WatchOptions.h"

#include <QDialog>

#include <memory>

class ProfileStore;
class QCheckBox;
class QLabel;
class QPushButton;
class WatchingChoices;

class frmWatching : public QDialog {
    Q_OBJECT
public:
    // trayAvailable: whether the desktop has a system tray. program: the
    // program the autostart entry starts; empty: the running one.
    frmWatching(ProfileStore &store, bool trayAvailable, QWidget *owner = nullptr,
                const QString &program = QString());
    ~frmWatching() override;

    QLabel *lblWatched, *lblNoTray;
    QCheckBox *chkWatchNotices, *chkCloseToTray, *chkAutostart;
    QPushButton *cmdOK, *cmdCancel;

Q_SIGNALS:
    // OK saved new watch options to the store (also when something else
    // could not be kept and the dialog stays open).
    void watchOptionsChanged(const WatchOptions &options);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onOK();

    std::unique_ptr<WatchingChoices> m_choices;
    bool m_shownOnce = false;
};
