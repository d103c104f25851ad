// trawlet-demo <trawlet>: runs Trawlet on a demo mailbox. Starts a private
// Dovecot POP3 server on a free loopback port with a few dozen sample
// messages, stores a "Demo" profile pointing at it in the user's profile
// store (through the program's own store code, so the password is kept
// scrambled as always), gives the profile's junk filter a small start of
// learned mail the first time, says where the mailbox's Maildir is (for
// adding mail), starts Trawlet, and stops the server when Trawlet ends.

#include "AppPaths.h"
#include "DemoJunkFilter.h"
#include "DemoMessages.h"
#include "DovecotServer.h"
#include "InstallSettings.h"
#include "ProfileScrambler.h"
#include "ProfileStore.h"
#include "RegistryFile.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: trawlet-demo <path-to-trawlet>\n");
        return 2;
    }
    InstallSettings settings;
    QString problem;
    if (!InstallSettings::load(InstallSettings::defaultPath(), &settings, &problem)) {
        std::fprintf(stderr, "trawlet-demo: %s\n", qPrintable(problem));
        return 1;
    }

    DovecotServer server;
    // Every sign-in mechanism Trawlet knows: Automatic takes SCRAM-SHA-256.
    server.setMechanisms({QStringLiteral("plain"), QStringLiteral("apop"),
                          QStringLiteral("cram-md5"), QStringLiteral("scram-sha-1"),
                          QStringLiteral("scram-sha-256")});
    const int n = DemoMessageCount();
    for (int i = 1; i <= n; ++i)
        server.addMessage(DemoMessage(i));
    if (!server.start(&problem)) {
        std::fprintf(stderr, "trawlet-demo: the demo mail server did not start: %s\n",
                     qPrintable(problem));
        return 1;
    }

    RegistryFile registry(AppPaths::storeFile());
    const RegistryFile::LoadReport report = registry.load();
    if (report.corrupt) {
        std::fprintf(stderr, "trawlet-demo: the profile store %s could not be read (%s)\n",
                     qPrintable(registry.filePath()), qPrintable(report.problem));
        return 1;
    }
    ProfileStore store(registry, ProfileScrambler(settings.scramblerKey));
    ProfileSettings demo;
    store.LoadProfile(QStringLiteral("Demo"), &demo); // keeps a client or dial-up entry set before
    demo.EmailHost = QStringLiteral("127.0.0.1");
    demo.EmailUserId = server.user();
    demo.EmailPassword = server.password();
    // Scrambled in the store, also when an earlier run's password was
    // moved to the keyring: this one is the server's own.
    demo.PasswordStore.clear();
    demo.Port = QString::number(server.port());
    // The demo server speaks plain POP3 on the loopback interface.
    demo.Security = transportSecurityText(TransportSecurity::None);
    if (store.saveProfile(QStringLiteral("Demo"), demo) != 0 ||
        store.writeLastProfile(QStringLiteral("Demo")) != 0) {
        std::fprintf(stderr, "trawlet-demo: cannot store the Demo profile in %s\n",
                     qPrintable(registry.filePath()));
        return 1;
    }
    if (const QString why = TeachDemoJunkFilter(QStringLiteral("Demo")); !why.isEmpty())
        std::fprintf(stderr, "trawlet-demo: the junk filter was not taught: %s\n", qPrintable(why));
    std::printf("Demo mailbox: %d messages on 127.0.0.1 port %u, profile \"Demo\".\n", n,
                unsigned(server.port()));
    // Where to drop mail to try watching or a second retrieval: a message
    // file put into new/ is in the mailbox at the next sign-in.
    std::printf("Its Maildir is %s: a message file (headers, an empty line, the text) copied "
                "into %s/new arrives in the mailbox.\n",
                qPrintable(server.maildir()), qPrintable(server.maildir()));
    std::fflush(stdout);

    QProcess trawlet;
    trawlet.setProcessChannelMode(QProcess::ForwardedChannels);
    trawlet.setInputChannelMode(QProcess::ForwardedInputChannel);
    trawlet.start(QString::fromLocal8Bit(argv[1]), {});
    if (!trawlet.waitForStarted(10000)) {
        std::fprintf(stderr, "trawlet-demo: cannot start %s: %s\n", argv[1],
                     qPrintable(trawlet.errorString()));
        return 1;
    }
    trawlet.waitForFinished(-1);
    server.stop();
    return trawlet.exitStatus() == QProcess::NormalExit ? trawlet.exitCode() : 1;
}
