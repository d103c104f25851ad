#include "Resources.h"
#include "Startup.h"

#include <QApplication>
#include <QCommandLineParser>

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

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "Shows the messages waiting in a POP3 mailbox and deletes the ones you mark."));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption protocolLog(
        QStringLiteral("protocol-log"),
        QStringLiteral("Appends every line exchanged with mail servers to <file>, passwords masked "
                       "(for a bug report)."),
        QStringLiteral("file"));
    options.addOption(protocolLog);
    options.process(app);

    initPlatformResources();

    Startup startup;
    startup.setProtocolLogPath(options.value(protocolLog));
    QObject::connect(&startup, &Startup::programEnded, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    if (!startup.start())
        return 1;
    return app.exec();
}
