#include "FilterCommands.h"

#include "AppServices.h"
#include "Desktop.h"

FilterCommands::FilterCommands(Desktop &desktop, AppServices &services)
    : QObject(&desktop), m_desktop(desktop), m_services(services)
{
}
