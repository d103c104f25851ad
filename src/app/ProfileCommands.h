#pragma once
// The profile settings dialog and starting the e-mail client.

#include <QObject>

class Desktop;
struct AppServices;

class ProfileCommands : public QObject {
    Q_OBJECT
public:
    ProfileCommands(Desktop &desktop, AppServices &services);

private:
    Desktop &m_desktop;
    AppServices &m_services;
};
