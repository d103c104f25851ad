#include "ProfileCommands.h"

#include "AppServices.h"
#include "Desktop.h"

ProfileCommands::ProfileCommands(Desktop &desktop, AppServices &services)
    : QObject(&desktop), m_desktop(desktop), m_services(services)
{
}
