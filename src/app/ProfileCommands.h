#pragma once
// The profile settings dialog, the Watching window, Import Accounts and
// starting the e-mail client.

#include "WatchOptions.h"

#include <QObject>

#include <functional>

class Desktop;
class QWidget;
struct AppServices;

class ProfileCommands : public QObject {
    Q_OBJECT
public:
    ProfileCommands(Desktop &desktop, AppServices &services);

    // Opens the settings dialog for the profile in use (or the one just
    // named with New), modal over owner; forgetLearning, when given, is
    // what its "Forget What Was Learned" button does.
    static void openSettings(AppServices &services, QWidget *owner,
                             std::function<bool()> forgetLearning = {});

Q_SIGNALS:
    // Setting › Watching saved new watch options.
    void watchOptionsChanged(const WatchOptions &options);

private:
    void onProfile();
    void onWatching();
    void onImportAccounts();
    void onClient();

    Desktop &m_desktop;
    AppServices &m_services;
};
