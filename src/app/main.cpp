#include "AppPaths.h"
#include "CommandLine.h"
#include "MessageBox.h"
#include "Resources.h"
#include "SingleInstance.h"
#include "Startup.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // --help, --version and a mistyped option are answered before the
    // window system is reached, so that they work without a display.
    if (const std::optional<int> exitCode = CommandLine::answerBeforeApplication(argc, argv))
        return *exitCode;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trawlet"));
    QApplication::setApplicationVersion(CommandLine::version());
    QApplication::setDesktopFileName(AppPaths::desktopId());
    // The program ends when the main window closes, or when the profile
    // selection is cancelled before it opens (programEnded), also while the
    // help window is still open.
    QApplication::setQuitOnLastWindowClosed(false);

    // QApplication has taken its own options out of the arguments.
    CommandLine commandLine;
    if (commandLine.parse(QApplication::arguments()) != CommandLine::Outcome::Run)
        return commandLine.printAnswer();

    initPlatformResources();

    // One copy per user: a second start brings the first one forward; a
    // second start to watch in the background finds it watching already.
    SingleInstance instance;
    InstanceCommand raise{QStringLiteral("raise"), {}};
    if (commandLine.background())
        raise = InstanceCommand{QStringLiteral("background"), {}};
    else if (const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN"); !token.isEmpty())
        raise.arguments << token;
    const SingleInstance::Outcome claimed = instance.claim(raise);
    if (claimed.claim == SingleInstance::Claim::HandedOver) {
        std::fputs(commandLine.background()
                       ? "Trawlet is already running.\n"
                       : "Trawlet is already running: its window has been brought to the front.\n",
                   stdout);
        // The running copy keeps the log it was started with, or none.
        if (const QString log = commandLine.protocolLogPath(); !log.isEmpty())
            std::fprintf(stderr,
                         "Trawlet: the protocol log %s is not written: the copy that runs "
                         "already was started without it, or with its own.\n",
                         qPrintable(log));
        return 0;
    }
    // Why this copy does not start, on standard error too: a start from a
    // terminal or at login may have no one to read the box.
    const auto refuse = [](const QString &text) {
        std::fprintf(stderr, "Trawlet: %s\n",
                     qPrintable(QString(text).replace(kCrLf, QStringLiteral(" "))));
        std::fflush(stderr);
        showMessageBox(nullptr, text, BoxIcon::Critical, BoxButtons::Ok,
                       QStringLiteral("Trawlet 3.1"));
        return 1;
    };
    if (claimed.claim == SingleInstance::Claim::NoAnswer) {
        const QString running =
            claimed.owner > 0
                ? QStringLiteral("Trawlet is already running (process %1)").arg(claimed.owner)
                : QStringLiteral("Trawlet is already running");
        return refuse(running + QStringLiteral(" but does not answer (%1).").arg(claimed.detail) +
                      kCrLf + QStringLiteral("End it before starting Trawlet again."));
    }
    if (claimed.claim == SingleInstance::Claim::Refused)
        return refuse(claimed.detail + kCrLf +
                      QStringLiteral("Trawlet cannot tell whether another copy uses your "
                                     "profiles, so it does not start. Remove the file, then "
                                     "start Trawlet again."));
    if (claimed.claim == SingleInstance::Claim::Unprotected)
        qWarning("Trawlet: cannot make sure that only one copy runs (%s)",
                 qPrintable(claimed.detail));

    Startup startup;
    instance.setHandler([&startup](const InstanceCommand &command) {
        return startup.handleInstanceCommand(command);
    });
    startup.setProtocolLogPath(commandLine.protocolLogPath());
    startup.setBackground(commandLine.background());
    QObject::connect(&startup, &Startup::programEnded, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    if (!startup.start())
        return 1;
    return app.exec();
}
