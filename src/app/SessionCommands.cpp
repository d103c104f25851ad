#include "SessionCommands.h"

#include "AppServices.h"
#include "Desktop.h"

SessionCommands::SessionCommands(Desktop &desktop, AppServices &services)
    : QObject(&desktop), m_desktop(desktop), m_services(services)
{
}
