#include "CommandLine.h"
#include "Resources.h"
#include "Startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // --help, --version and a mistyped option are answered before the
    // window system is reached, so that they work without a display.
    if (const std::optional<int> exitCode = CommandLine::answerBeforeApplication(argc, argv))
        return *exitCode;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trawlet"));
    QApplication::setApplicationVersion(CommandLine::version());
    QApplication::setDesktopFileName(QStringLiteral("trawlet"));
    // The program ends when the main window closes, or when the profile
    // selection is cancelled before it opens (programEnded), also while the
    // help window is still open.
    QApplication::setQuitOnLastWindowClosed(false);

    // QApplication has taken its own options out of the arguments.
    CommandLine commandLine;
    if (commandLine.parse(QApplication::arguments()) != CommandLine::Outcome::Run)
        return commandLine.printAnswer();

    initPlatformResources();

    Startup startup;
    startup.setProtocolLogPath(commandLine.protocolLogPath());
    QObject::connect(&startup, &Startup::programEnded, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    if (!startup.start())
        return 1;
    return app.exec();
}
