// trawlet-demo <trawlet>: runs Trawlet on a demo mailbox. Starts a private
// Dovecot POP3 server on a free loopback port with a few dozen sample
// messages, stores a "Demo" profile pointing at it in the user's profile
// store (through the program's own store code, so the password is kept
// scrambled as always), starts Trawlet, and stops the server when Trawlet
// ends.

#include "AppPaths.h"
#include "DovecotServer.h"
#include "InstallSettings.h"
#include "ProfileScrambler.h"
#include "ProfileStore.h"
#include "RegistryFile.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

namespace {
struct DemoMessage {
    const char *from;
    const char *subject;
    const char *priority;
    int octets;
};

// Senders and subjects a real mailbox might hold, with encoded words in
// several character sets, and sizes from a few lines to a large attachment.
const DemoMessage kMessages[] = {
    {"Ann Example <ann@example.org>", "Lunch on Friday?", "", 900},
    {"=?UTF-8?Q?J=C3=B6rg_M=C3=BCller?= <joerg@example.de>",
     "=?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=", "", 2400},
    {"newsletter@shop.example", "Big winter sale - 50% off everything", "non-urgent", 48000},
    {"Build Server <ci@example.com>", "Build #1482 failed", "urgent", 6100},
    {"\"Dupont, Claire\" <claire@example.fr>", "=?ISO-8859-1?Q?R=E9union_de_l'=E9quipe?=", "",
     3300},
    {"lottery@winner.example", "You have WON 1,000,000!!!", "", 1500},
    {"=?KOI8-R?B?8NLJ18XU?= <ivan@example.ru>", "=?KOI8-R?B?8NLJ18XU?=", "", 1200},
    {"Bob <bob@example.net>", "Holiday photos", "", 2400000},
    {"Calendar <calendar@example.com>", "Reminder: dentist at 9:30", "urgent", 1800},
    {"=?UTF-8?B?5bGx55Sw5aSq6YOO?= <taro@example.jp>", "=?UTF-8?B?5Lya6K2w44Gu6K2w5LqL6Yyy?=", "",
     5200},
    {"security@bank-login.example", "Verify your account now", "urgent", 2100},
    {"Mailing list <list@lists.example.org>", "[dev] Re: release plan for 3.2", "", 14500},
    {"Ann Example <ann@example.org>", "Re: Lunch on Friday?", "", 1100},
    {"Invoices <billing@example.com>", "Your invoice for December", "normal", 86000},
    {"=?UTF-8?Q?Zo=C3=AB_Sm=C3=B8rrebr=C3=B8d?= <zoe@example.dk>",
     "Opskrift =?UTF-8?Q?p=C3=A5?= =?UTF-8?Q?_sm=C3=B8rrebr=C3=B8d?=", "", 4100},
    {"pills@pharmacy.example", "Cheap meds, no prescription", "", 1300},
    {"Team Lead <lead@example.com>", "Sprint review moved to Thursday", "normal", 2200},
    {"GitHub <noreply@example.com>", "[trawlet] New issue: sort by size", "", 7700},
    {"Bob <bob@example.net>", "Re: Holiday photos", "", 1600},
    {"newsletter@shop.example", "Last chance: winter sale ends tonight", "non-urgent", 51000},
    {"Parcel Service <track@parcel.example>", "Your parcel is on its way", "", 9800},
    {"=?ISO-8859-15?Q?M=FCller_=A4_Co?= <info@example.at>", "Angebot Nr. 4711", "", 12000},
    {"Ann Example <ann@example.org>", "Slides for Monday", "", 740000},
    {"crypto@getrich.example", "Double your bitcoin in 24 hours", "", 1900},
    {"HR <hr@example.com>", "Updated holiday policy", "normal", 33000},
    {"Claire Dupont <claire@example.fr>", "=?UTF-8?B?Q29tcHRlIHJlbmR1IGRlIGxhIHLDqXVuaW9u?=", "",
     6600},
    {"Mailing list <list@lists.example.org>", "[dev] Pipelining numbers", "", 18800},
    {"Backup <backup@example.com>", "Nightly backup finished", "non-urgent", 1400},
    {"lottery@winner.example", "Final notice: claim your prize", "urgent", 1500},
    {"Mum <mum@example.org>", "Sunday dinner", "", 1000},
    {"Conference <cfp@conf.example>", "Call for papers closes soon", "", 8800},
    {"=?UTF-8?Q?Andr=C3=A9?= <andre@example.pt>",
     "=?UTF-8?Q?Fotografias_da_viagem_=F0=9F=93=B7?=", "", 3600000},
    {"Build Server <ci@example.com>", "Build #1483 passed", "", 5900},
    {"support@example.com", "Ticket #5521 closed", "", 2700},
    {"newsletter@shop.example", "New arrivals this week", "non-urgent", 47000},
    {"Bob <bob@example.net>", "Band practice cancelled", "urgent", 900},
};

QByteArray demoMessage(int n, const DemoMessage &m)
{
    QByteArray text = SampleMessage(n, m.from, m.subject, m.priority, 0);
    const QByteArray line = QByteArray("This is demo message ") + QByteArray::number(n) +
                            ". It is here to be listed, marked and deleted.\r\n";
    while (text.size() < m.octets)
        text += line;
    return text;
}
} // namespace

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
    int n = 0;
    for (const DemoMessage &m : kMessages)
        server.addMessage(demoMessage(++n, m));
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
    if (store.saveProfile(QStringLiteral("Demo"), demo) != 0
        || store.writeLastProfile(QStringLiteral("Demo")) != 0) {
        std::fprintf(stderr, "trawlet-demo: cannot store the Demo profile in %s\n",
                     qPrintable(registry.filePath()));
        return 1;
    }
    std::printf("Demo mailbox: %d messages on 127.0.0.1 port %u, profile \"Demo\".\n", n,
                unsigned(server.port()));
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
