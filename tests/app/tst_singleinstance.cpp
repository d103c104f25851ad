// One copy of the program per user, with real copies of the program: a
// second start brings the first one forward and ends with 0; a lock left by
// a copy that was killed is taken over. And the line a later copy sends.

#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The pid written in the lock file, or 0.
qint64 lockOwner(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().trimmed().toLongLong();
}
} // namespace

class tst_SingleInstance : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_running;

    QString runtime() const { return m_dir.filePath(QStringLiteral("run")); }
    QString lockFile() const { return runtime() + QStringLiteral("/trawlet.lock"); }

    // A copy of the program with a private home and runtime folder.
    QProcess *startCopy(const QStringList &arguments = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            env.insert(QLatin1String(name), m_dir.filePath(QLatin1String(name)));
        env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        process->setProcessEnvironment(env);
        process->setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/trawlet"));
        process->setArguments(arguments);
        process->start();
        m_running.push_back(std::move(process));
        return m_running.back().get();
    }

    // A later copy: ends by itself, with 0, having handed over.
    void startsAndHandsOver(const QStringList &arguments = {})
    {
        QProcess *later = startCopy(arguments);
        QVERIFY2(later->waitForFinished(60000), "the later copy did not end");
        QCOMPARE(later->exitStatus(), QProcess::NormalExit);
        QCOMPARE(later->exitCode(), 0);
        // Written only once the first copy answered that it came forward.
        QVERIFY(
            later->readAllStandardOutput().contains("its window has been brought to the front"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDir().mkdir(runtime()));
        QVERIFY(QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner));
    }

    void cleanup()
    {
        for (auto &process : m_running) {
            process->kill();
            process->waitForFinished(10000);
        }
        m_running.clear();
    }

    void secondStartHandsOverAndEnds()
    {
        QProcess *first = startCopy();
        QVERIFY(first->waitForStarted(30000));
        QTRY_COMPARE_WITH_TIMEOUT(lockOwner(lockFile()), first->processId(), 30000);
        startsAndHandsOver();
        // A log asked of a later copy is not kept by the first: said so.
        const QString log = m_dir.filePath(QStringLiteral("later.log"));
        startsAndHandsOver({QStringLiteral("--protocol-log"), log});
        const QByteArray said = m_running.back()->readAllStandardError();
        QVERIFY2(said.contains("protocol log " + QFile::encodeName(log) + " is not written"),
                 said.constData());
        QVERIFY(!QFileInfo::exists(log));
        QCOMPARE(first->state(), QProcess::Running);
        // Only the user may reach the running copy.
        struct stat st {};
        QCOMPARE(
            ::stat(QFile::encodeName(runtime() + QStringLiteral("/trawlet.socket")).constData(),
                   &st),
            0);
        QCOMPARE(st.st_mode & 077, mode_t(0));
    }

    void staleLockIsTakenOver()
    {
        QProcess *crashed = startCopy();
        QVERIFY(crashed->waitForStarted(30000));
        QTRY_COMPARE_WITH_TIMEOUT(lockOwner(lockFile()), crashed->processId(), 30000);
        crashed->kill(); // SIGKILL: the lock file and the socket stay behind
        QVERIFY(crashed->waitForFinished(30000));
        QVERIFY(QFileInfo::exists(lockFile()));

        QProcess *next = startCopy();
        QVERIFY(next->waitForStarted(30000));
        QTRY_COMPARE_WITH_TIMEOUT(lockOwner(lockFile()), next->processId(), 30000);
        QCOMPARE(next->state(), QProcess::Running);
        // And it answers a later start in its turn.
        startsAndHandsOver();
    }

    // The lock and the socket lie where only the user may go, or nowhere.
    void privateFolder_data()
    {
        QTest::addColumn<int>("runtimeMode");    // -1: no XDG_RUNTIME_DIR
        QTest::addColumn<QString>("madeBefore"); // <temp>/trawlet-<uid> before: "", "open", "link"
        QTest::addColumn<QString>("expected");   // "runtime", "temp" or "" for none
        QTest::newRow("runtime folder") << 0700 << ""
                                        << "runtime";
        QTest::newRow("runtime folder open to others") << 0755 << ""
                                                       << "temp";
        QTest::newRow("no runtime folder") << -1 << ""
                                           << "temp";
        QTest::newRow("temp folder made by someone, open") << -1 << "open"
                                                           << "";
        QTest::newRow("temp folder a link") << -1 << "link"
                                            << "";
    }
    void privateFolder()
    {
        QFETCH(int, runtimeMode);
        QFETCH(QString, madeBefore);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString runtime = dir.filePath(QStringLiteral("run"));
        const QString temp = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(runtime) && QDir().mkpath(temp));
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), mode_t(std::max(runtimeMode, 0))) ==
                0);
        const QString own = temp + QStringLiteral("/trawlet-%1").arg(::getuid());
        if (madeBefore == QLatin1String("open")) {
            QVERIFY(QDir().mkdir(own));
            QVERIFY(::chmod(QFile::encodeName(own).constData(), 0777) == 0);
        } else if (madeBefore == QLatin1String("link")) {
            QVERIFY(QFile::link(runtime, own));
        }
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray oldTemp = qgetenv("TMPDIR");
        if (runtimeMode < 0)
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("TMPDIR", QFile::encodeName(temp));
        QString problem;
        const QString found = SingleInstance::privateFolder(&problem);
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("TMPDIR", oldTemp);
        QCOMPARE(found, expected == QLatin1String("runtime") ? runtime
                        : expected == QLatin1String("temp")  ? own
                                                             : QString());
        QCOMPARE(problem.isEmpty(), !found.isEmpty());
        if (!found.isEmpty()) {
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(found).constData(), &st), 0);
            QVERIFY(S_ISDIR(st.st_mode));
            QCOMPARE(st.st_mode & 0777, mode_t(0700));
        }
    }

    void commandLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("word") << QByteArray("raise") << true << "raise" << QStringList();
        QTest::newRow("argument") << QByteArray("raise a%20b%25") << true << "raise"
                                  << QStringList{QStringLiteral("a b%")};
        QTest::newRow("two arguments") << QByteArray("background 1 x") << true << "background"
                                       << QStringList{QStringLiteral("1"), QStringLiteral("x")};
        QTest::newRow("empty") << QByteArray() << false << QString() << QStringList();
        QTest::newRow("capital") << QByteArray("Raise") << false << QString() << QStringList();
        QTest::newRow("control character")
            << QByteArray("raise a\tb") << false << QString() << QStringList();
        QTest::newRow("8-bit") << QByteArray("raise \xc3\xa9") << false << QString()
                               << QStringList();
        QTest::newRow("too long") << "raise " + QByteArray(InstanceCommand::kMaxLine, 'a') << false
                                  << QString() << QStringList();
    }
    void commandLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        QFETCH(QString, word);
        QFETCH(QStringList, arguments);
        const std::optional<InstanceCommand> command = InstanceCommand::parse(line);
        QCOMPARE(command.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(command->word, word);
        QCOMPARE(command->arguments, arguments);
        // What is sent reads back the same.
        QByteArray sent = command->line();
        QVERIFY(sent.endsWith('\n'));
        sent.chop(1);
        QCOMPARE(InstanceCommand::parse(sent), command);
    }
};

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
