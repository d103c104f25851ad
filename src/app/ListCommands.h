#pragma once
// Marking, selecting, sorting and finding rows of the message list.

#include <QObject>

class Desktop;
struct AppServices;

class ListCommands : public QObject {
    Q_OBJECT
public:
    ListCommands(Desktop &desktop, AppServices &services);

private:
    Desktop &m_desktop;
    AppServices &m_services;
};
