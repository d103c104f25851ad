#pragma once
// Header retrieval and the deletion run, started from the main window.

#include <QObject>

class Desktop;
struct AppServices;

class SessionCommands : public QObject {
    Q_OBJECT
public:
    SessionCommands(Desktop &desktop, AppServices &services);

private:
    Desktop &m_desktop;
    AppServices &m_services;
};
