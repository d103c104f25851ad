// Every file the program writes, written by the code that writes it: 0600
// and its new folders 0700 whatever the umask, and never written through a
// symbolic link (the link is replaced or refused, its target left alone).

#include "AppPaths.h"
#include "AutostartEntry.h"
#include "FilterListFile.h"
#include "FilterListPath.h"
#include "JunkDatabase.h"
#include "JunkDatabaseFile.h"
#include "JunkLearner.h"
#include "ProtocolLog.h"
#include "RegistryFile.h"
#include "TempHome.h"
#include "WatchMemory.h"
#include "WindowMemory.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

#include <sys/stat.h>

namespace {
// Each entry is one writer under test; pathOf and write pick their branch by these exact strings,
// and any string that matches no earlier branch falls to the autostart branch in both.
const QStringList kKinds = {"store",         "filter list",  "window",   "watch memory",
                            "junk database", "protocol log", "autostart"};

QString protocolLogPath()
{
    return AppPaths::stateDir() + QStringLiteral("/protocol.log");
}

// Names the file that write produces for the same kind, so both functions must agree on the
// profile name "Home" and on every path.
QString pathOf(const QString &kind)
{
    if (kind == QLatin1String("store"))
        return AppPaths::storeFile();
    if (kind == QLatin1String("filter list"))
        return FilterListPath(QStringLiteral("Home"), kSenderListSuffix);
    if (kind == QLatin1String("window"))
        return WindowMemory::defaultPath();
    if (kind == QLatin1String("watch memory"))
        return WatchMemory::pathFor(QStringLiteral("Home"));
    if (kind == QLatin1String("junk database"))
        return JunkDatabaseFile::path(QStringLiteral("Home"));
    if (kind == QLatin1String("protocol log"))
        return protocolLogPath();
    return AutostartEntry::filePath();
}

// Writes the kind of file the way the program does; false when the
// writer said it failed.
bool write(const QString &kind)
{
    // The store is loaded first so that an existing file is kept and rewritten rather than started
    // empty; both calls report success as 0, and the second runs only if the first succeeded.
    if (kind == QLatin1String("store")) {
        RegistryFile store(AppPaths::storeFile());
        store.load();
        return store.createKey(QStringLiteral("Software\\Trawlet"), QStringLiteral("Trawlet"),
                               true) == 0 &&
               store.setValue(QStringLiteral("Software\\Trawlet"), QStringLiteral("Last Profile"),
                              QStringLiteral("Home")) == 0;
    }
    // Negated because the filter list writer reports failure with a true value.
    if (kind == QLatin1String("filter list"))
        return !WriteFilterList(pathOf(kind), {QStringLiteral("winner.example")});
    if (kind == QLatin1String("window")) {
        WindowMemory window;
        window.geometry = "geometry";
        return window.save();
    }
    // The watch memory's save is negated for the same reason, while the window's save above
    // reports success as true.
    if (kind == QLatin1String("watch memory")) {
        WatchMemory memory;
        memory.checkedIds({QStringLiteral("a")}, {});
        return !memory.save(pathOf(kind));
    }
    // Only an Unavailable database counts as a failure here; learning a completed run with one
    // deleted message is what makes the database write its file.
    if (kind == QLatin1String("junk database")) {
        JunkDatabase database(pathOf(kind));
        if (database.open().kind == JunkProblem::Kind::Unavailable)
            return false;
        JunkMessage message;
        message.key = QStringLiteral("1");
        message.subject = QStringLiteral("You have won");
        JunkCompletedRun run;
        run.completedAt = QDateTime::currentDateTimeUtc();
        run.deleted << message;
        return !JunkLearner(database).learnRun(run, true).failed();
    }
    // ProtocolLog::open returns nothing and fills the problem when it refuses the path; one
    // written line is enough for the file to exist.
    if (kind == QLatin1String("protocol log")) {
        QString problem;
        const auto log = ProtocolLog::open(protocolLogPath(), &problem);
        if (!log)
            return false;
        log->write(QStringLiteral("pop.example:995"), "S:", "+OK ready");
        return true;
    }
    return !AutostartEntry(QStringLiteral("/usr/bin/trawlet")).enable();
}

// lstat rather than stat, so a symbolic link reports its own mode and not its target's; a missing
// path gives 0, which fails every S_IS check.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Hidden folders are included and the walk is recursive, so the set holds every folder at any
// depth, as full paths that can be subtracted.
QSet<QString> foldersUnder(const QString &root)
{
    QSet<QString> folders;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.insert(it.next());
    return folders;
}
} // namespace

class tst_OwnFiles : public QObject {
    Q_OBJECT

private slots:
    void privateWhateverTheUmask_data();
    void privateWhateverTheUmask();
    void linkNeverFollowed_data();
    void linkNeverFollowed();
};

// Two rows per kind, for example "store, umask 000": with mask 0 a writer that left permissions to
// the umask would make its files world-writable, and 022 is the common default.
void tst_OwnFiles::privateWhateverTheUmask_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mask");
    for (const QString &kind : kKinds) {
        QTest::newRow(qPrintable(kind + QStringLiteral(", umask 000"))) << kind << 0;
        QTest::newRow(qPrintable(kind + QStringLiteral(", umask 022"))) << kind << 022;
    }
}

void tst_OwnFiles::privateWhateverTheUmask()
{
    QFETCH(QString, kind);
    QFETCH(int, mask);
    TempHome home;
    // The log's folder is the user's choice; every other writer makes its own.
    if (kind == QLatin1String("protocol log"))
        QVERIFY(QDir().mkpath(AppPaths::stateDir()));
    // Taken before writing so that only the folders the writers make are checked for 0700.
    const QSet<QString> before = foldersUnder(home.path());
    // The umask is restored before any check, because a failing QVERIFY returns at once and would
    // otherwise leave the mask changed for the rows that follow.
    const mode_t old = ::umask(mode_t(mask));
    const bool written = write(kind);
    // Written twice: a file that exists is replaced as privately.
    const bool again = write(kind);
    ::umask(old);
    QVERIFY(written && again);

    const QString path = pathOf(kind);
    // With lstat this also proves the path is a regular file and not a link.
    QVERIFY(S_ISREG(modeOf(path)));
    QCOMPARE(modeOf(path) & 07777, mode_t(0600));
    // And the database's log and shared memory beside it.
    QDir folder = QFileInfo(path).dir();
    // Matches every file whose name begins with the checked file's name, so it also covers the
    // checked file itself.
    for (const QString &companion :
         folder.entryList({QFileInfo(path).fileName() + QStringLiteral("*")}, QDir::Files))
        QCOMPARE(modeOf(folder.filePath(companion)) & 07777, mode_t(0600));
    const QSet<QString> made = foldersUnder(home.path()) - before;
    // A fresh home has none of the program's folders, so every writer except the log must have
    // made at least one.
    QVERIFY(!made.isEmpty() || kind == QLatin1String("protocol log"));
    for (const QString &madeFolder : made)
        QVERIFY2((modeOf(madeFolder) & 07777) == 0700, qPrintable(madeFolder));
}

void tst_OwnFiles::linkNeverFollowed_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : kKinds)
        QTest::newRow(qPrintable(kind)) << kind;
}

void tst_OwnFiles::linkNeverFollowed()
{
    QFETCH(QString, kind);
    TempHome home;
    const QString path = pathOf(kind);
    // Only the parent folder is made, so that the link can stand where the file belongs.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Someone else's file, and a link to it where ours belongs.
    const QString target = home.path() + QStringLiteral("/someone-elses");
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("theirs\n");
    }
    // 0644 differs from the 0600 the writers use, so a chmod made through the link would show up
    // on the target.
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0644) == 0);
    QVERIFY(QFile::link(target, path));

    const bool written = write(kind);

    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("theirs\n"));
    // The target's content and mode are both unchanged, whichever way the link was handled.
    QCOMPARE(modeOf(target) & 07777, mode_t(0644));
    if (kind == QLatin1String("protocol log")) {
        // The log's name is the user's: a link there is refused, not replaced.
        QVERIFY(!written);
        QVERIFY(S_ISLNK(modeOf(path)));
        QString problem;
        // Opened again directly to read the reason given for the refusal.
        QVERIFY(!ProtocolLog::open(path, &problem));
        QVERIFY2(problem.contains(QLatin1String("symbolic link")), qPrintable(problem));
    } else {
        // Every other writer must have replaced the link with a regular private file.
        QVERIFY(written);
        QVERIFY(S_ISREG(modeOf(path)));
        QCOMPARE(modeOf(path) & 07777, mode_t(0600));
    }
}

QTEST_GUILESS_MAIN(tst_OwnFiles)
#include "tst_ownfiles.moc"
