// One copy of the program per user and store, with real copies of the
// program: a second start brings the first one forward and ends with 0; a
// lock left by a copy that was killed, or any lock file of the user's that
// no copy holds, is taken over; another user's lock file is refused; where
// the socket cannot lie in the usual place, two copies still never run on
// one store. And the line a later copy sends.

#include "SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}
} // namespace

class tst_SingleInstance : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<std::unique_ptr<QProcess>> m_running;

    QString runtime() const { return m_dir->filePath(QStringLiteral("run")); }
    QString temp() const { return m_dir->filePath(QStringLiteral("tmp")); }
    QString storeFolder() const
    {
        return m_dir->filePath(QStringLiteral("XDG_CONFIG_HOME/Trawlet"));
    }
    QString lockFile() const { return storeFolder() + QStringLiteral("/trawlet.lock"); }

    // A copy of the program with a private home; runtimeDir empty: none.
    QProcess *startCopy(const QString &runtimeDir, const QStringList &arguments = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (runtimeDir.isEmpty())
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.insert(QStringLiteral("TMPDIR"), temp());
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            env.insert(QLatin1String(name), m_dir->filePath(QLatin1String(name)));
        env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        process->setProcessEnvironment(env);
        process->setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/trawlet"));
        process->setArguments(arguments);
        process->start();
        m_running.push_back(std::move(process));
        return m_running.back().get();
    }
    QProcess *startCopy() { return startCopy(runtime()); }

    // The first copy, once it holds the lock.
    QProcess *startFirst(const QString &runtimeDir)
    {
        QProcess *first = startCopy(runtimeDir);
        if (!first->waitForStarted(30000))
            return nullptr;
        const bool locked =
            QTest::qWaitFor([&] { return lockOwner(lockFile()) == first->processId(); }, 30000);
        return locked ? first : nullptr;
    }

    // A later copy: ends by itself, with 0, having handed over.
    void startsAndHandsOver(const QString &runtimeDir, const QStringList &arguments = {})
    {
        QProcess *later = startCopy(runtimeDir, arguments);
        QVERIFY2(later->waitForFinished(60000), "the later copy did not end");
        QCOMPARE(later->exitStatus(), QProcess::NormalExit);
        QCOMPARE(later->exitCode(), 0);
        // Written only once the first copy answered that it came forward.
        QVERIFY(
            later->readAllStandardOutput().contains("its window has been brought to the front"));
    }
    void startsAndHandsOver() { startsAndHandsOver(runtime()); }

    // A later copy that does not start: it says why on standard error
    // (and in a box, which waits for an answer: it is ended here).
    QByteArray refusedWith(const QString &runtimeDir, const QByteArray &words)
    {
        QProcess *later = startCopy(runtimeDir);
        QByteArray said;
        const bool ended = QTest::qWaitFor(
            [&] {
                said += later->readAllStandardError();
                return said.contains(words) || later->state() == QProcess::NotRunning;
            },
            60000);
        said += later->readAllStandardError();
        return ended ? said : QByteArray("(nothing said within a minute)");
    }

    // The program's files, for a run as root: who plays another user.
    static uid_t nobody()
    {
        const passwd *entry = ::getpwnam("nobody");
        return entry ? entry->pw_uid : uid_t(65534);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkdir(runtime()) && QDir().mkdir(temp()));
        QVERIFY(::chmod(QFile::encodeName(runtime()).constData(), 0700) == 0);
        QVERIFY(::chmod(QFile::encodeName(temp()).constData(), 0700) == 0);
    }

    void cleanup()
    {
        for (auto &process : m_running) {
            process->kill();
            process->waitForFinished(10000);
        }
        m_running.clear();
        m_dir.reset();
    }

    void secondStartHandsOverAndEnds()
    {
        QProcess *first = startFirst(runtime());
        QVERIFY(first);
        startsAndHandsOver();
        // A log asked of a later copy is not kept by the first: said so.
        const QString log = m_dir->filePath(QStringLiteral("later.log"));
        startsAndHandsOver(runtime(), {QStringLiteral("--protocol-log"), log});
        const QByteArray said = m_running.back()->readAllStandardError();
        QVERIFY2(said.contains("protocol log " + QFile::encodeName(log) + " is not written"),
                 said.constData());
        QVERIFY(!QFileInfo::exists(log));
        QCOMPARE(first->state(), QProcess::Running);
        // Only the user may reach the running copy, and read its lock.
        const QString socket =
            runtime() + QLatin1Char('/') + SingleInstance::socketName(storeFolder());
        QVERIFY(S_ISSOCK(modeOf(socket)));
        QCOMPARE(modeOf(socket) & 077, mode_t(0));
        QCOMPARE(modeOf(lockFile()) & 07777, mode_t(0600));
    }

    void staleLockIsTakenOver()
    {
        QProcess *crashed = startFirst(runtime());
        QVERIFY(crashed);
        crashed->kill(); // SIGKILL: the lock file and the socket stay behind
        QVERIFY(crashed->waitForFinished(30000));
        QVERIFY(QFileInfo::exists(lockFile()));

        QProcess *next = startFirst(runtime());
        QVERIFY(next);
        QCOMPARE(next->state(), QProcess::Running);
        // And it answers a later start in its turn.
        startsAndHandsOver();
    }

    // A lock file of the user's that no copy holds is stale, whatever it
    // holds; a link in its place is replaced, its target never touched.
    void ownLockFileIsTakenOver_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mode"); // -1: a symbolic link to a file elsewhere
        QTest::newRow("empty") << QByteArray() << 0600;
        QTest::newRow("unreadable") << QByteArray("4242\n") << 0;
        QTest::newRow("not a number") << QByteArray("\xff\xfe garbage\n") << 0600;
        QTest::newRow("a process that is gone, on another host")
            << QByteArray("999999\ntrawlet\nelsewhere\n") << 0644;
        QTest::newRow("a link") << QByteArray("target") << -1;
    }
    void ownLockFileIsTakenOver()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QVERIFY(QDir().mkpath(storeFolder()));
        const QString target = m_dir->filePath(QStringLiteral("elsewhere"));
        {
            QFile file(mode < 0 ? target : lockFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        if (mode < 0)
            QVERIFY(QFile::link(target, lockFile()));
        else
            QVERIFY(::chmod(QFile::encodeName(lockFile()).constData(), mode_t(mode)) == 0);

        QProcess *first = startFirst(runtime());
        QVERIFY2(first, "the first copy did not take the lock");
        QVERIFY(S_ISREG(modeOf(lockFile())));
        QCOMPARE(modeOf(lockFile()) & 07777, mode_t(0600));
        if (mode < 0) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content);
        }
        startsAndHandsOver();
        QCOMPARE(first->state(), QProcess::Running);
    }

    // Another user's lock file (left by a copy run as that user in this
    // store) is not this user's to take or to remove: the program says so,
    // naming it, and does not start.
    void anotherUsersLockIsRefused()
    {
        if (::getuid() != 0)
            QSKIP("making a file of another user's needs root");
        QVERIFY(QDir().mkpath(storeFolder()));
        {
            QFile file(lockFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("999999\n");
        }
        QVERIFY(::chown(QFile::encodeName(lockFile()).constData(), nobody(), gid_t(-1)) == 0);
        const QByteArray said = refusedWith(runtime(), "belongs to another user");
        QVERIFY2(said.contains("The lock file " + QFile::encodeName(lockFile()) +
                               " belongs to another user."),
                 said.constData());
        QVERIFY(said.contains("does not start"));
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(lockFile()).constData(), &st), 0);
        QCOMPARE(st.st_uid, nobody());
    }

    // Where the usual folder for the socket cannot be used, two copies on
    // one store still never both run: the later one finds the first.
    void socketFolders_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("read-only runtime folder") << "read-only runtime";
        QTest::newRow("temp folder made by someone else") << "temp taken";
        QTest::newRow("socket path taken in the temp folder") << "socket taken";
    }
    void socketFolders()
    {
        QFETCH(QString, situation);
        QString runtimeDir = runtime();
        const QString own = temp() + QStringLiteral("/trawlet-%1").arg(::getuid());
        if (situation == QLatin1String("read-only runtime")) {
            QVERIFY(::chmod(QFile::encodeName(runtime()).constData(), 0500) == 0);
        } else if (situation == QLatin1String("temp taken")) {
            runtimeDir.clear();
            QVERIFY(QDir().mkdir(own));
            QVERIFY(::chmod(QFile::encodeName(own).constData(), 0777) == 0);
            if (::getuid() == 0)
                QVERIFY(::chown(QFile::encodeName(own).constData(), nobody(), gid_t(-1)) == 0);
        } else {
            runtimeDir.clear();
            QVERIFY(QDir().mkdir(own));
            QVERIFY(::chmod(QFile::encodeName(own).constData(), 0700) == 0);
            QVERIFY(QDir().mkpath(storeFolder()));
            QFile taken(own + QLatin1Char('/') + SingleInstance::socketName(storeFolder()));
            QVERIFY(taken.open(QIODevice::WriteOnly));
        }
        QProcess *first = startFirst(runtimeDir);
        QVERIFY2(first, "the first copy did not take the lock");
        startsAndHandsOver(runtimeDir);
        QCOMPARE(first->state(), QProcess::Running);
        QVERIFY(::chmod(QFile::encodeName(runtime()).constData(), 0700) == 0);
    }

    // Two copies that do not share a runtime folder share the store all
    // the same: the later one cannot reach the first, says so and does not
    // start.
    void noSecondCopyOnOneStore()
    {
        QProcess *first = startFirst(runtime());
        QVERIFY(first);
        const QString otherRuntime = m_dir->filePath(QStringLiteral("run2"));
        QVERIFY(QDir().mkdir(otherRuntime));
        QVERIFY(::chmod(QFile::encodeName(otherRuntime).constData(), 0700) == 0);
        const QByteArray said = refusedWith(otherRuntime, "does not answer");
        QVERIFY2(said.contains("Trawlet is already running (process " +
                               QByteArray::number(first->processId()) + ") but does not answer"),
                 said.constData());
        QCOMPARE(lockOwner(lockFile()), first->processId());
        QCOMPARE(first->state(), QProcess::Running);
    }

    // The socket lies where only the user may go, or nowhere.
    void privateFolder_data()
    {
        QTest::addColumn<int>("runtimeMode");    // -1: no XDG_RUNTIME_DIR
        QTest::addColumn<QString>("madeBefore"); // <temp>/trawlet-<uid> before: "", "open", "link"
        QTest::addColumn<int>("storeMode");      // -1: no fallback given
        QTest::addColumn<QString>("expected");   // "runtime", "temp", "store" or "" for none
        QTest::newRow("runtime folder") << 0700 << "" << -1 << "runtime";
        QTest::newRow("runtime folder open to others") << 0755 << "" << -1 << "temp";
        // Root may write in any folder.
        QTest::newRow("runtime folder read-only")
            << 0500 << "" << -1 << (::getuid() == 0 ? "runtime" : "temp");
        QTest::newRow("no runtime folder") << -1 << "" << -1 << "temp";
        QTest::newRow("temp folder made by someone, open") << -1 << "open" << -1 << "";
        QTest::newRow("temp folder a link") << -1 << "link" << -1 << "";
        QTest::newRow("temp folder taken, the store's folder") << -1 << "open" << 0755 << "store";
        QTest::newRow("temp folder taken, a store's folder others may write")
            << -1 << "open" << 0775 << "";
    }
    void privateFolder()
    {
        QFETCH(int, runtimeMode);
        QFETCH(QString, madeBefore);
        QFETCH(int, storeMode);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString runtime = dir.filePath(QStringLiteral("run"));
        const QString temp = dir.filePath(QStringLiteral("tmp"));
        const QString store = dir.filePath(QStringLiteral("store"));
        QVERIFY(QDir().mkpath(runtime) && QDir().mkpath(temp) && QDir().mkpath(store));
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), mode_t(std::max(runtimeMode, 0))) ==
                0);
        QVERIFY(::chmod(QFile::encodeName(store).constData(), mode_t(std::max(storeMode, 0))) == 0);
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
        const QString found =
            SingleInstance::privateFolder(&problem, storeMode < 0 ? QString() : store);
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("TMPDIR", oldTemp);
        QCOMPARE(found, expected == QLatin1String("runtime") ? runtime
                        : expected == QLatin1String("temp")  ? own
                        : expected == QLatin1String("store") ? store
                                                             : QString());
        QCOMPARE(problem.isEmpty(), !found.isEmpty());
        if (!found.isEmpty()) {
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(found).constData(), &st), 0);
            QVERIFY(S_ISDIR(st.st_mode));
            QCOMPARE(st.st_mode & 022, mode_t(0));
        }
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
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
