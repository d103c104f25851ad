/*
 * Registers the help and icon resources compiled into this library.
 */
#include "Resources.h"

#include <QtGlobal>

static void initHelp()
{
    Q_INIT_RESOURCE(help);
}
static void initIcons()
{
    Q_INIT_RESOURCE(icons);
}

void initPlatformResources()
{
    initHelp();
    initIcons();
}
