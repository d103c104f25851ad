#include "ListCommands.h"

#include "AppServices.h"
#include "Desktop.h"

ListCommands::ListCommands(Desktop &desktop, AppServices &services)
    : QObject(&desktop), m_desktop(desktop), m_services(services)
{
}
