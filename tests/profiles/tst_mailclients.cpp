// The list of installed mail clients made from desktop entries, and the
// command lines it gives.

#include "MailClientRegistry.h"
#include "ProgramStarter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Creates any missing parent folders first, so one call can place an entry in a fresh temporary
// applications folder, then writes the bytes exactly as given.
void writeEntry(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString command(const MailClientRegistry &clients, const QString &name)
{
    QString text = QStringLiteral("<none>");
    clients.queryValue(MailClientRegistry::kClientsKey + QLatin1Char('\\') + name +
                           QLatin1Char('\\') + MailClientRegistry::kCommandSubkey,
                       QString(), &text, 256);
    return text;
}
} // namespace

class TestMailClients : public QObject {
    Q_OBJECT
private slots:
    void execToCommandLine_data();
    void execToCommandLine();
    void joinedCommandLinesSplitBack_data();
    void joinedCommandLinesSplitBack();
    void entriesFromApplicationFolders();
};

// Each row gives a desktop entry's Exec value, the command line expected from it, and how
// QProcess::splitCommand splits that line. Field codes are dropped, even inside an argument
// ("--compose=%u" keeps "--compose="). "%%" becomes one "%". A program quoted for its blank stays
// quoted.
void TestMailClients::execToCommandLine_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("one url") << "thunderbird %u"
                             << "thunderbird" << QStringList{"thunderbird"};
    QTest::newRow("url list") << "evolution %U"
                              << "evolution" << QStringList{"evolution"};
    QTest::newRow("every code") << "mailer %f %F %u %U %d %D %n %N %i %c %k %v %m"
                                << "mailer" << QStringList{"mailer"};
    QTest::newRow("code inside an argument")
        << "claws-mail --compose=%u"
        << "claws-mail --compose=" << QStringList{"claws-mail", "--compose="};
    QTest::newRow("percent sign") << "mailer --ratio=100%%"
                                  << "mailer --ratio=100%" << QStringList{"mailer", "--ratio=100%"};
    QTest::newRow("quoted program with a blank")
        << "\"/opt/My Mail/mail\" -compose %u"
        << "\"/opt/My Mail/mail\" -compose" << QStringList{"/opt/My Mail/mail", "-compose"};
    // Inside quotes, the entry's \" is a literal quote. The command line writes it as three quotes
    // in a row, which QProcess::splitCommand reads back as one literal quote, giving the argument
    // say "hi".
    QTest::newRow("escaped quote inside quotes")
        << "mailer \"say \\\"hi\\\"\""
        << "mailer \"say \"\"\"hi\"\"\"\"" << QStringList{"mailer", "say \"hi\""};
    QTest::newRow("flatpak")
        << "/usr/bin/flatpak run --command=thunderbird org.mozilla.Thunderbird -url %u"
        << "/usr/bin/flatpak run --command=thunderbird org.mozilla.Thunderbird -url"
        << QStringList{"/usr/bin/flatpak", "run", "--command=thunderbird",
                       "org.mozilla.Thunderbird", "-url"};
}

// Checking both the text and its split catches a line that looks right but splits into other
// arguments, and the reverse.
void TestMailClients::execToCommandLine()
{
    QFETCH(QString, exec);
    QFETCH(QString, commandLine);
    QFETCH(QStringList, arguments);
    const QString line = MailClientRegistry::commandLineFromExec(exec);
    QCOMPARE(line, commandLine);
    QCOMPARE(QProcess::splitCommand(line), arguments);
}

// The rows hold arguments with blanks, lone and doubled quotes, and shell characters. None of them
// may change when joined and split again.
void TestMailClients::joinedCommandLinesSplitBack_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("plain") << QStringList{"/usr/bin/mutt", "-y"};
    QTest::newRow("blanks") << QStringList{"/home/jo/My Programs/mail er", "a b"};
    QTest::newRow("quotes") << QStringList{"prog", "\"", "a\"b c", "\"\"x"};
    QTest::newRow("shell characters") << QStringList{"prog", "$(rm -rf x);|&", "`id`"};
}

// Passes only if joinCommandLine quotes every argument so that QProcess::splitCommand, which knows
// only blanks and quotes, returns the list unchanged. Shell characters such as $( ) ; | & ` stay
// plain text.
void TestMailClients::joinedCommandLinesSplitBack()
{
    QFETCH(QStringList, arguments);
    QCOMPARE(QProcess::splitCommand(ProgramStarter::joinCommandLine(arguments)), arguments);
}

void TestMailClients::entriesFromApplicationFolders()
{
    // Two temporary roots stand for the user's and the system's application folders. The registry
    // is given the home folder first, and that order decides which of two entries with one file
    // name wins.
    QTemporaryDir home;
    QTemporaryDir system;
    const QString homeApps = home.filePath(QStringLiteral("applications"));
    const QString systemApps = system.filePath(QStringLiteral("applications"));
    const QByteArray mailto = "MimeType=x-scheme-handler/mailto;\n";
    // The user's own entry hides the system's entry of the same id.
    writeEntry(homeApps + QStringLiteral("/mutt.desktop"),
               "[Desktop Entry]\nName=Mutt (mine)\nExec=mutt -F ~/.muttrc-x %u\n" + mailto);
    writeEntry(systemApps + QStringLiteral("/mutt.desktop"),
               "[Desktop Entry]\nName=Mutt\nExec=mutt %u\n" + mailto);
    // Removed by the user.
    writeEntry(homeApps + QStringLiteral("/kmail.desktop"),
               "[Desktop Entry]\nName=KMail\nHidden=true\nExec=kmail %u\n" + mailto);
    // A Hidden entry in the home folder removes the client altogether: the system entry of the
    // same file name is not listed either.
    writeEntry(systemApps + QStringLiteral("/kmail.desktop"),
               "[Desktop Entry]\nName=KMail\nExec=kmail %u\n" + mailto);
    // The handler must be in the main group.
    writeEntry(systemApps + QStringLiteral("/browser.desktop"),
               "[Desktop Entry]\nName=Browser\nExec=browser %u\nMimeType=text/html;\n"
               "[Desktop Action Mail]\nMimeType=x-scheme-handler/mailto;\n");
    // The file name and the Name value both hold a backslash. The Name's "\\\\" in C++ is a
    // desktop entry "\\", read as one backslash. The client is listed as "Back/slash", so no
    // listed name carries the backslash that separates the parts of a key path.
    writeEntry(systemApps + QStringLiteral("/a\\b.desktop"),
               "[Desktop Entry]\nName=Back\\\\slash\nExec=bs\n" + mailto);

    MailClientRegistry clients({homeApps, systemApps});
    QStringList names;
    QString name;
    // enumKey returns 0 for each index that holds a client and something else once the index
    // passes the last one, which ends the loop. Clients are listed by their Name values, not by
    // file names.
    for (int i = 0; clients.enumKey(MailClientRegistry::kClientsKey, i, &name, 2000) == 0; ++i)
        names += name;
    QCOMPARE(names, QStringList({"Back/slash", "Mutt (mine)"}));
    QCOMPARE(command(clients, QStringLiteral("Mutt (mine)")),
             QStringLiteral("mutt -F ~/.muttrc-x"));
    // Names are looked up without regard to case, and the "%u" code and the blank before it are
    // gone from the command.
    QCOMPARE(command(clients, QStringLiteral("mutt (MINE)")),
             QStringLiteral("mutt -F ~/.muttrc-x"));
    // Read only, as the machine's list is.
    QCOMPARE(
        clients.setValue(MailClientRegistry::kClientsKey, QStringLiteral("x"), QStringLiteral("y")),
        5L);
    // Creating a key below the clients key is refused with the same result as setting a value.
    QCOMPARE(clients.createKey(MailClientRegistry::kClientsKey + QStringLiteral("\\New"), QString(),
                               false),
             5L);

    // With a folder that does not exist, even index 0 answers 259, so a listing loop ends at once
    // with no clients.
    MailClientRegistry none({home.filePath(QStringLiteral("missing"))});
    QCOMPARE(none.enumKey(MailClientRegistry::kClientsKey, 0, &name, 2000), 259L);
}

QTEST_GUILESS_MAIN(TestMailClients)
#include "tst_mailclients.moc"
