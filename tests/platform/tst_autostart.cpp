// The autostart entry in the test's private home: the Exec line quoted as
// desktop entries ask, the entry written whole and valid, skipped by the
// desktop once the program is gone, counted only when it is ours and not
// switched off, removed only when it is ours, and a failed write reported
// as a value.

#include "AppPaths.h"
#include "AutostartEntry.h"
#include "ChildProcess.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

namespace {
// The path holds a space, so every test that uses it gets the quoted Exec form, "\"/opt/Trawlet
// Mail/bin/trawlet\" --background", not the bare one.
const QString kProgram = QStringLiteral("/opt/Trawlet Mail/bin/trawlet");

// Returns the entry file's whole content, or an empty array when it cannot be opened, so a missing
// file compares as empty instead of failing here.
QByteArray entryFileBytes()
{
    QFile file(AutostartEntry::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the given bytes as the entry exactly as they are, creating the autostart folder first; an
// open failure or a short write stops the whole run through qFatal, since every later check would
// read the wrong file.
void writeEntryFile(const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(AutostartEntry::filePath()).absolutePath());
    QFile file(AutostartEntry::filePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the autostart entry");
}
} // namespace

class tst_Autostart : public QObject {
    Q_OBJECT
    TempHome m_home;

private Q_SLOTS:
    // Runs after each test function and each data row, so every row starts with no entry; the
    // folder path can be a plain file left by writeFailureIsAResult, which is why a non-folder is
    // removed with QFile::remove.
    void cleanup()
    {
        const QString folder = m_home.path() + QStringLiteral("/config/autostart");
        if (QFileInfo(folder).isDir())
            QDir(folder).removeRecursively();
        else
            QFile::remove(folder);
    }

    void entryLivesInTheUsersAutostartFolder()
    {
        // The expected path is built from the temporary home, so this passes only while
        // AutostartEntry derives its folder from that home and not from the real one.
        QCOMPARE(AutostartEntry::filePath(),
                 m_home.path() + QStringLiteral("/config/autostart/trawlet.desktop"));
    }

    // The argument's quoting first (a backslash before " ` $ \), then the
    // string value's escapes (every backslash doubled) and the field
    // codes' (a percent doubled). TryExec names the program as a string
    // value: only its escapes.
    void execValueQuotesTheProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec"); // empty: cannot be written
        QTest::addColumn<QString>("tryExec");
        QTest::newRow("plain") << "/usr/bin/trawlet"
                               << "/usr/bin/trawlet --background"
                               << "/usr/bin/trawlet";
        QTest::newRow("only a name") << "trawlet"
                                     << "trawlet --background"
                                     << "trawlet";
        QTest::newRow("letters beyond ASCII")
            << u"/home/jörg/bin/trawlet"_qs << u"/home/jörg/bin/trawlet --background"_qs
            << u"/home/jörg/bin/trawlet"_qs;
        // A space forces the whole program into double quotes in Exec, while TryExec, a plain
        // string value, keeps it as it is.
        QTest::newRow("a space") << "/opt/Trawlet Mail/bin/trawlet"
                                 << "\"/opt/Trawlet Mail/bin/trawlet\" --background"
                                 << "/opt/Trawlet Mail/bin/trawlet";
        // Exec quotes the leading space, but a string value loses leading blanks when read, so
        // TryExec writes it as the \s escape.
        QTest::newRow("a leading space") << " trawlet"
                                         << "\" trawlet\" --background"
                                         << "\\strawlet";
        QTest::newRow("a single quote") << "/home/joe/it's/trawlet"
                                        << "\"/home/joe/it's/trawlet\" --background"
                                        << "/home/joe/it's/trawlet";
        // Traced: " gets a backslash from the argument quoting (\"), and string escaping then
        // doubles that backslash (\\\"), which C++ source spells \\\\\"; $ goes the same way.
        // TryExec keeps both bare.
        QTest::newRow("a double quote and a dollar")
            << "/tmp/a\"b$c/trawlet"
            << "\"/tmp/a\\\\\"b\\\\$c/trawlet\" --background"
            << "/tmp/a\"b$c/trawlet";
        // One backslash becomes two by argument quoting and four by string escaping, so Exec holds
        // four in the file and TryExec two.
        QTest::newRow("a backslash") << "/tmp/back\\slash/trawlet"
                                     << "\"/tmp/back\\\\\\\\slash/trawlet\" --background"
                                     << "/tmp/back\\\\slash/trawlet";
        QTest::newRow("a backtick") << "/tmp/a`b/trawlet"
                                    << "\"/tmp/a\\\\`b/trawlet\" --background"
                                    << "/tmp/a`b/trawlet";
        // Apart from " ` $ \, these characters need no backslash inside double quotes, but they
        // still force the program into quotes.
        QTest::newRow("shell characters") << "/tmp/a;b&c|d*e?(f)#g~h<i>/trawlet"
                                          << "\"/tmp/a;b&c|d*e?(f)#g~h<i>/trawlet\" --background"
                                          << "/tmp/a;b&c|d*e?(f)#g~h<i>/trawlet";
        // The percent is doubled even without quotes, because % starts a field code in Exec;
        // TryExec has no field codes, so one percent stays.
        QTest::newRow("a percent, unquoted") << "/tmp/100%/trawlet"
                                             << "/tmp/100%%/trawlet --background"
                                             << "/tmp/100%/trawlet";
        QTest::newRow("a percent, quoted") << "/tmp/100 %/trawlet"
                                           << "\"/tmp/100 %%/trawlet\" --background"
                                           << "/tmp/100 %/trawlet";
        // An empty program and the three rows below have no Exec value; enable must refuse them.
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("an equals sign") << "/tmp/a=b/trawlet"
                                        << ""
                                        << "";
        QTest::newRow("a line break") << "/tmp/a\nb/trawlet"
                                      << ""
                                      << "";
        QTest::newRow("a tab") << "/tmp/a\tb/trawlet"
                               << ""
                               << "";
    }

    // Checks each program twice: execValue alone, with no value mapped to an empty string, then
    // through enable, which must either write the expected Exec and TryExec lines or report
    // UnusableProgram and leave no file and no enabled entry.
    void execValueQuotesTheProgram()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(AutostartEntry::execValue(program).value_or(QString()), exec);
        AutostartEntry entry(program);
        const std::optional<AutostartProblem> problem = entry.enable();
        if (exec.isEmpty()) {
            QVERIFY(problem);
            QCOMPARE(problem->kind, AutostartProblem::Kind::UnusableProgram);
            QVERIFY(!QFile::exists(AutostartEntry::filePath()));
            QVERIFY(!entry.enabled());
        } else {
            QVERIFY2(!problem, qPrintable(problem ? problem->reason() : QString()));
            // The leading and trailing newline make this match a whole line, not part of a longer
            // one, and rule out the first line, which is the group header.
            QVERIFY(entryFileBytes().contains(("\nExec=" + exec + "\n").toUtf8()));
            QFETCH(QString, tryExec);
            QVERIFY(entryFileBytes().contains(("\nTryExec=" + tryExec + "\n").toUtf8()));
            QVERIFY(entry.enabled());
        }
    }

    void enableWritesTheEntry()
    {
        AutostartEntry entry(kProgram);
        QVERIFY(!entry.enabled());
        QVERIFY(!entry.enable());
        QVERIFY(entry.enabled());
        // Splitting into lines lets each key be checked by exact equality, whatever order the
        // entry writes them in.
        const QList<QByteArray> lines = entryFileBytes().split('\n');
        // The group header must be the very first line, with nothing before it.
        QCOMPARE(lines.first(), QByteArray("[Desktop Entry]"));
        for (const char *line :
             {"Type=Application", "Name=Trawlet", "TryExec=/opt/Trawlet Mail/bin/trawlet",
              "Exec=\"/opt/Trawlet Mail/bin/trawlet\" --background", "NoDisplay=true",
              "X-GNOME-Autostart-enabled=true"})
            QVERIFY2(lines.contains(line), line);
        // The installed icon's name.
        QVERIFY(lines.contains("Icon=" + AppPaths::desktopId().toUtf8()));
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QByteArray &line) {
            // 8 is the length of "Comment=", so the comment must be present and not empty.
            return line.startsWith("Comment=") && line.size() > 8;
        }));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(AutostartEntry::filePath()).constData(), &st), 0);
        // Masking with 07777 drops the file-type bits, leaving only the permissions, which must be
        // owner read and write and nothing else.
        QCOMPARE(st.st_mode & 07777, 0600u);

        // Enabled again: the same one entry, whole.
        const QByteArray first = entryFileBytes();
        // A second enable reports no problem and writes the same bytes.
        QVERIFY(!entry.enable());
        QCOMPARE(entryFileBytes(), first);
        // Counting hidden files too means a leftover dot file beside the entry would also make
        // this fail, not only a second visible one.
        QCOMPARE(QDir(QFileInfo(AutostartEntry::filePath()).absolutePath())
                     .entryList(QDir::Files | QDir::Hidden)
                     .size(),
                 1);

        // disable removes the file and reports no problem; enabled then reads false from disk.
        QVERIFY(!entry.disable());
        QVERIFY(!QFile::exists(AutostartEntry::filePath()));
        QVERIFY(!entry.enabled());
        // Nothing there to remove is no failure.
        QVERIFY(!entry.disable());
    }

    void entryPassesTheValidator()
    {
        const QString validator =
            ChildProcess::findProgram(QStringLiteral("desktop-file-validate"));
        // With no validator, a local run skips, but a run where ChildProcess::requiredInCi holds
        // fails, so CI cannot pass silently without this check.
        if (validator.isEmpty()) {
            if (ChildProcess::requiredInCi())
                QFAIL("desktop-file-validate (Debian desktop-file-utils) is needed in CI");
            QSKIP("desktop-file-validate (Debian desktop-file-utils) is missing");
        }
        // Every kind of quoting at once.
        QVERIFY(!AutostartEntry(QStringLiteral("/opt/My $Mail \"x\" `y` 100%/back\\slash/trawlet"))
                     .enable());
        QProcess process;
        // Merged channels put the validator's warnings into said as well, and any output at all
        // fails the test, not only a nonzero exit code.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(validator, {AutostartEntry::filePath()});
        QVERIFY(process.waitForFinished(30000));
        const QByteArray said = process.readAll();
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 said.constData());
        QVERIFY2(said.isEmpty(), said.constData());
    }

    // The desktop starts the entry while the program is there, and skips
    // it once the program is gone, as GLib (GNOME's autostart) reads it.
    void entryIsSkippedOnceTheProgramIsGone()
    {
        const QString gio = ChildProcess::findProgram(QStringLiteral("gio"));
        // Same rule as the validator: skipped locally, a failure when CI requires gio.
        if (gio.isEmpty()) {
            if (ChildProcess::requiredInCi())
                QFAIL("gio (Debian libglib2.0-bin) is needed in CI");
            QSKIP("gio (Debian libglib2.0-bin) is missing");
        }
        // A stand-in for the program that leaves a mark when it starts.
        const QString folder = m_home.path() + QStringLiteral("/Trawlet Mail");
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/trawlet");
        const QString mark = m_home.path() + QStringLiteral("/started");
        {
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The script leaves the mark only when its first argument is --background, so the mark
            // shows that the Exec line ran the program with that argument.
            script.write("#!/bin/sh\n[ \"$1\" = --background ] && : > \"" +
                         QFile::encodeName(mark) + "\"\n");
        }
        // Owner-only permissions, with execute, so gio can run the script.
        QVERIFY(
            QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(!AutostartEntry(program).enable());
        // Runs gio launch on the entry file and counts it as a success only for a normal exit with
        // code 0 within 30 seconds.
        const auto launch = [&] {
            QProcess process;
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(gio, {QStringLiteral("launch"), AutostartEntry::filePath()});
            return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
                   process.exitCode() == 0;
        };
        QVERIFY(launch());
        // Polls, because gio can return before the started script has made the mark.
        QTRY_VERIFY(QFile::exists(mark));
        QVERIFY(QFile::remove(mark));
        QVERIFY(QFile::remove(program));
        // With the program removed, gio launch must fail: TryExec names a program that no longer
        // exists.
        QVERIFY(!launch());
        // The pause gives a late-starting program time to make the mark, so its absence means
        // nothing ran.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(mark));
    }

    // Each row is a hand-made entry: enabled is what enabled() must say about it, removed whether
    // disable deletes it.
    void countsAndRemovesOnlyOurEntry_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("removed");
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Trawlet\n";
        const QByteArray exec = "Exec=\"/opt/Trawlet Mail/bin/trawlet\" --background\n";
        // The marker key makes the entry ours even before Exec is compared.
        QTest::newRow("ours") << head + exec + "X-Trawlet-Autostart=true\n" << true << true;
        // No marker key, a comment line and blanks around the equals signs; it still counts,
        // because its Exec is the program with --background.
        QTest::newRow("ours, written by hand")
            << QByteArray("# mine\n[Desktop Entry]\nName=Trawlet\nType = Application\nExec = "
                          "\"/opt/Trawlet Mail/bin/trawlet\" --background\n")
            << true << true;
        // Hidden or switched off, the entry is still ours and removable, but it does not count as
        // enabled.
        QTest::newRow("ours, hidden") << head + exec + "Hidden=true\n" << false << true;
        QTest::newRow("ours, switched off in GNOME")
            << head + exec + "X-GNOME-Autostart-enabled=false\n"
            << false << true;
        // The marker key keeps it ours, so disable removes it, but its Exec names another path, so
        // it is not enabled.
        QTest::newRow("ours, for a program that moved")
            << head + "Exec=/usr/local/bin/trawlet --background\nX-Trawlet-Autostart=true\n"
            << false << true;
        // Neither marker nor our Exec: the user's file, left alone and not counted.
        QTest::newRow("the user's own, another Exec") << head + "Exec=trawlet --profile Work\n"
                                                      << false << false;
        QTest::newRow("the program without --background")
            << head + "Exec=\"/opt/Trawlet Mail/bin/trawlet\"\n"
            << false << false;
        // Exec counts only in the [Desktop Entry] group, not in an action group.
        QTest::newRow("our Exec in another group")
            << head + "[Desktop Action Open]\n" + exec << false << false;
        // Ours by its Exec, so removable, but Type=Link is not an application, so it is not
        // enabled.
        QTest::newRow("not an application")
            << QByteArray("[Desktop Entry]\nType=Link\nName=Trawlet\n") + exec << false << true;
        // Bytes that are not valid UTF-8 make the whole file unreadable as ours, so it is neither
        // counted nor removed.
        QTest::newRow("not UTF-8") << head + exec + "Comment=\xff\xfe\n" << false << false;
    }

    void countsAndRemovesOnlyOurEntry()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, enabled);
        QFETCH(bool, removed);
        writeEntryFile(file);
        AutostartEntry entry(kProgram);
        QCOMPARE(entry.enabled(), enabled);
        // disable reports no problem in every row, including the rows where it leaves the user's
        // file in place.
        QVERIFY(!entry.disable());
        // The file must be gone exactly when the row says it is removed.
        QCOMPARE(!QFile::exists(AutostartEntry::filePath()), removed);
        QVERIFY(!entry.enabled());
    }

    void writeFailureIsAResult()
    {
        // A file where the autostart folder belongs: nothing can be written
        // below it, even as root.
        const QString folder = m_home.path() + QStringLiteral("/config/autostart");
        // A regular file stands where the folder must be created, so writing the entry fails.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AutostartEntry entry(kProgram);
        const std::optional<AutostartProblem> problem = entry.enable();
        QVERIFY(problem);
        QCOMPARE(problem->kind, AutostartProblem::Kind::WriteFailed);
        // The problem names the entry's path and carries a non-empty detail, and reason() must
        // include both.
        QCOMPARE(problem->path, AutostartEntry::filePath());
        QVERIFY(!problem->detail.isEmpty());
        QVERIFY(problem->reason().contains(problem->path));
        QVERIFY(problem->reason().contains(problem->detail));
        // After the failed write, nothing counts as enabled.
        QVERIFY(!entry.enabled());
    }
};

QTEST_GUILESS_MAIN(tst_Autostart)
#include "tst_autostart.moc"
