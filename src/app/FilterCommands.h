#pragma once
// Applying and editing the sender and subject lists.

#include <QObject>

class Desktop;
struct AppServices;

class FilterCommands : public QObject {
    Q_OBJECT
public:
    FilterCommands(Desktop &desktop, AppServices &services);

private:
    Desktop &m_desktop;
    AppServices &m_services;
};
