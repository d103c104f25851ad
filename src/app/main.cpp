#include "Resources.h"
#include "Startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trawlet"));
    QApplication::setApplicationVersion(QStringLiteral("3.1"));
    QApplication::setDesktopFileName(QStringLiteral("trawlet"));
    // The program ends when the main window closes, or when the profile
    // selection is cancelled before it opens (programEnded), also while the
    // help window is still open.
    QApplication::setQuitOnLastWindowClosed(false);

    initPlatformResources();

    Startup startup;
    QObject::connect(&startup, &Startup::programEnded, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    if (!startup.start())
        return 1;
    return app.exec();
}
