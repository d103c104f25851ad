// The command line: what each argument list makes the program do, what it
// prints and with which exit status, whether that is settled before the
// window system is reached, and the real program answering without a
// display.

#include "CommandLine.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Each test with a _data function runs once per row of that function's table.
class tst_CommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void helpListsEveryOption();
    void answersBeforeApplication_data();
    void answersBeforeApplication();
    void manualPageDescribesEveryOption();
    void program_data();
    void program();
};

using Outcome = CommandLine::Outcome;

// answerStart is checked only as a prefix of the answer, so help rows need only match its first
// line.
void tst_CommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("answerStart");
    QTest::addColumn<QString>("protocolLog");

    // Every error answer ends with this hint after its own message.
    const QString tryHelp = QStringLiteral("\nTry 'trawlet --help' for more information.\n");
    QTest::newRow("nothing") << QStringList() << Outcome::Run << 0 << QString() << QString();
    QTest::newRow("log") << QStringList{"--protocol-log", "/tmp/p.log"} << Outcome::Run << 0
                         << QString() << "/tmp/p.log";
    // With "=" the value runs to the end of the argument, spaces included.
    QTest::newRow("log=") << QStringList{"--protocol-log=/tmp/a b.log"} << Outcome::Run << 0
                          << QString() << "/tmp/a b.log";
    QTest::newRow("--help") << QStringList{"--help"} << Outcome::Help << 0
                            << "Usage: trawlet [options]\n"
                            << QString();
    // A help option still wins when it comes after a valid log option, and the log path "x" is
    // kept.
    QTest::newRow("-h beside a log") << QStringList{"--protocol-log", "x", "-h"} << Outcome::Help
                                     << 0 << "Usage: trawlet [options]\n"
                                     << "x";
    QTest::newRow("--version") << QStringList{"--version"} << Outcome::Version << 0
                               << "Trawlet " + CommandLine::version() + "\n"
                               << QString();
    QTest::newRow("-v") << QStringList{"-v"} << Outcome::Version << 0
                        << "Trawlet " + CommandLine::version() + "\n"
                        << QString();
    QTest::newRow("unknown") << QStringList{"--bogus"} << Outcome::Error << 2
                             << "trawlet: Unknown option 'bogus'." + tryHelp << QString();
    // An unknown option beside --help turns the outcome into an error with exit status 2, not into
    // help.
    QTest::newRow("unknown beside help")
        << QStringList{"--help", "--bogus"} << Outcome::Error << 2
        << "trawlet: Unknown option 'bogus'." + tryHelp << QString();
    QTest::newRow("log without a file")
        << QStringList{"--protocol-log"} << Outcome::Error << 2
        << "trawlet: Missing value after '--protocol-log'." + tryHelp << QString();
    QTest::newRow("stray argument")
        << QStringList{"inbox"} << Outcome::Error << 2
        << "trawlet: Unexpected argument 'inbox'." + tryHelp << QString();
    // After "--" each word is a plain argument, so "--help" is reported as unexpected.
    QTest::newRow("argument after --")
        << QStringList{"--", "--help"} << Outcome::Error << 2
        << "trawlet: Unexpected argument '--help'." + tryHelp << QString();
}

void tst_CommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Outcome, outcome);
    QFETCH(int, exitCode);
    QFETCH(QString, answerStart);
    QFETCH(QString, protocolLog);

    CommandLine commandLine;
    // The list given to parse starts with the program path, which is not judged; parse returns the
    // outcome and also keeps it for outcome().
    QCOMPARE(commandLine.parse(QStringList{"/opt/bin/trawlet"} + arguments), outcome);
    QCOMPARE(commandLine.outcome(), outcome);
    QCOMPARE(commandLine.exitCode(), exitCode);
    const QString answer = commandLine.answer();
    QVERIFY2(answer.startsWith(answerStart), qPrintable(answer));
    // Only the Run outcome has no answer: every other outcome prints something.
    QCOMPARE(answer.isEmpty(), outcome == Outcome::Run);
    QCOMPARE(commandLine.protocolLogPath(), protocolLog);
}

void tst_CommandLine::helpListsEveryOption()
{
    CommandLine commandLine;
    commandLine.parse({QStringLiteral("trawlet"), QStringLiteral("--help")});
    const QString help = commandLine.answer();
    QVERIFY(help.contains(QStringLiteral("POP3 mailbox")));
    QVERIFY(help.contains(QStringLiteral("--protocol-log <file>")));
    // Each name from optionNames must appear in the help with "--" in front of it.
    for (const QString &name : commandLine.optionNames())
        QVERIFY2(help.contains("--" + name), qPrintable(name));
}

void tst_CommandLine::answersBeforeApplication_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("answers");

    QTest::newRow("nothing: runs") << QStringList() << false;
    QTest::newRow("log: runs") << QStringList{"--protocol-log", "f"} << false;
    QTest::newRow("help") << QStringList{"--help"} << true;
    QTest::newRow("version") << QStringList{"-v"} << true;
    QTest::newRow("unknown") << QStringList{"--bogus"} << true;
    QTest::newRow("stray argument") << QStringList{"inbox"} << true;
    // When an argument belongs to QApplication the answer is left until the application has been
    // made, even beside --version or an unknown option; program() below checks that the answer
    // still comes out then.
    QTest::newRow("-platform is QApplication's")
        << QStringList{"-platform", "offscreen", "--version"} << false;
    QTest::newRow("-style=fusion is QApplication's") << QStringList{"-style=fusion"} << false;
    QTest::newRow("-reverse beside an unknown") << QStringList{"--bogus", "-reverse"} << false;
    // After "--" a dashed word is not QApplication's, so it is an unexpected argument answered at
    // once.
    QTest::newRow("a dashed word after -- is an argument") << QStringList{"--", "-reverse"} << true;
}

void tst_CommandLine::answersBeforeApplication()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, answers);
    CommandLine commandLine;
    commandLine.parse(QStringList{"trawlet"} + arguments);
    QCOMPARE(commandLine.answersBeforeApplication(), answers);
}

void tst_CommandLine::manualPageDescribesEveryOption()
{
    // The manual page path comes from a macro fixed when the test is compiled.
    QFile page(QStringLiteral(TRAWLET_MANUAL_PAGE));
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
    // roff writes a minus sign as "\-".
    const QString text = QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), "-");
    CommandLine commandLine;
    for (const QString &name : commandLine.optionNames()) {
        // An item of its own: ".TP", then "\fB-h\fR, \fB--help\fR" or "\fB--name\fR".
        const QRegularExpression item(R"(^\.TP\n(\\fB-\w\\fR, )?\\fB--)" + name + R"(\b)",
                                      QRegularExpression::MultilineOption);
        // MultilineOption lets "^" match at each line start; for "help" the pattern matches ".TP",
        // a new line, then "\fB-h\fR, \fB--help\fR", and the closing "\b" stops "--help" from
        // matching the start of a longer word.
        QVERIFY2(text.contains(item), qPrintable(name));
    }
}

void tst_CommandLine::program_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");

    // Output and error are compared with what a real run prints, newlines included.
    const QString version = "Trawlet " + CommandLine::version() + "\n";
    const QString bogus = "trawlet: Unknown option 'bogus'.\n"
                          "Try 'trawlet --help' for more information.\n";
    // No display: these are answered before the window system is needed.
    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QString();
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: trawlet [options]\n"
                            << QString();
    // An error prints nothing on standard output and the whole message on standard error.
    QTest::newRow("--bogus") << QStringList{"--bogus"} << 2 << QString() << bogus;
    // QApplication's own option is taken out before the rest is judged.
    QTest::newRow("-platform, --version")
        << QStringList{"-platform", "offscreen", "--version"} << 0 << version << QString();
    QTest::newRow("-platform, --bogus")
        << QStringList{"-platform", "offscreen", "--bogus"} << 2 << QString() << bogus;
}

void tst_CommandLine::program()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);

    // With the display variables removed no window system can be reached, so each row must be
    // answered without one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // Where a window system would start, Qt asks for it and warns without it.
    QTemporaryDir runtimeDir;
    // A fresh, empty runtime directory for the run, so the warning named above does not appear.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    QProcess trawlet;
    trawlet.setProcessEnvironment(environment);
    // The program is started from the directory of the test binary.
    trawlet.start(QCoreApplication::applicationDirPath() + QStringLiteral("/trawlet"), arguments);
    // The run must end within 30 seconds.
    QVERIFY(trawlet.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(trawlet.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(trawlet.readAllStandardError());
    QCOMPARE(trawlet.exitStatus(), QProcess::NormalExit);
    QVERIFY2(trawlet.exitCode() == exitCode, qPrintable(err));
    // Standard output must start with the expected text and be empty exactly when that text is
    // empty, so a help row checks only the usage line.
    QVERIFY2(out.startsWith(output) && out.isEmpty() == output.isEmpty(), qPrintable(out));
    // Standard error must match exactly, so any extra warning fails the row.
    QCOMPARE(err, error);
}

// The tests need no window system, so the test runs under a core application.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
