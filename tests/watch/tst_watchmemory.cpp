// What the watcher remembers of a mailbox: messages told about wait until
// the user lists them, ids the mailbox no longer lists are forgotten, the
// memory survives the program and a damaged file starts it afresh, and a
// mailbox that lists without end costs a bounded memory.

#include "TempHome.h"
#include "WatchMemory.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

class tst_WatchMemory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void idsWaitUntilListed()
    {
        WatchMemory memory;
        memory.checkedIds({"a", "b"}, {"a", "b"});
        QVERIFY(memory.knows(QStringLiteral("a")));
        QCOMPARE(memory.waiting(), 2);
        // c arrived, a went: a is forgotten, b still waits.
        memory.checkedIds({"b", "c"}, {"c"});
        QVERIFY(!memory.knows(QStringLiteral("a")));
        QCOMPARE(memory.waiting(), 2);
        // Part of the mailbox listed (a stopped listing): c still waits.
        memory.listed({"b"}, 1, false);
        QCOMPARE(memory.waiting(), 1);
        memory.listed({"b"}, 1, true);
        QCOMPARE(memory.waiting(), 0);
        QVERIFY(memory.knows(QStringLiteral("c")));
        // Seen by the user, then gone and back: known only while listed.
        memory.checkedIds({}, {});
        QVERIFY(!memory.knows(QStringLiteral("b")));
    }

    void countsWithoutIds()
    {
        WatchMemory memory;
        QCOMPARE(memory.countSeen(), -1);
        memory.checkedCount(5, 2);
        QCOMPARE(memory.countSeen(), 5);
        QCOMPARE(memory.waiting(), 2);
        memory.checkedCount(7, 2);
        QCOMPARE(memory.waiting(), 4);
        // Fewer messages than are waiting: no more wait than there are.
        memory.checkedCount(3, 0);
        QCOMPARE(memory.waiting(), 3);
        memory.listed({}, 3, true);
        QCOMPARE(memory.waiting(), 0);
        QCOMPARE(memory.countSeen(), 3);
    }

    void survivesTheProgram()
    {
        TempHome home;
        const QString path = WatchMemory::pathFor(QStringLiteral("Work/../Home"));
        QVERIFY(path.startsWith(home.path()));
        QVERIFY(!path.contains(QLatin1String("/../")));
        WatchMemory memory;
        memory.checkedIds({"uid-1", "uid-2", "uid 3 with spaces"}, {"uid-2"});
        memory.lastCheck = QDateTime(QDate(2026, 12, 17), QTime(9, 15), Qt::UTC);
        memory.lastSignIn = memory.lastCheck.addSecs(-3);
        memory.loginDelaySeconds = 900;
        QVERIFY(!memory.save(path));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
        // The ids themselves never reach the file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("uid"));
        QCOMPARE(WatchMemory::load(path), memory);
    }

    void damagedFileStartsAfresh_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("waiting");
        QTest::addColumn<bool>("checked");
        QTest::newRow("empty") << QByteArray() << qint64(0) << false;
        QTest::newRow("another program's") << QByteArray("[General]\nx=1\n") << qint64(0) << false;
        QTest::newRow("bad lines are left out")
            << QByteArray("Trawlet watch memory 2\nwaiting zz\nwaiting 00\nseen\n"
                          "waiting 000102030405060708090a0b0c0d0e0f\nlast-check never\n"
                          "count-seen -40\nwaiting-count 99999999999999999999999\nend 7\n")
            << qint64(1) << false;
        // Cut short with its first lines kept, or counted wrong: what is
        // left would tell the messages it lost as new, so none of it counts
        // and the next check only looks.
        const QByteArray whole = "Trawlet watch memory 2\nlast-check 2026-12-17T09:15:00Z\n"
                                 "waiting 000102030405060708090a0b0c0d0e0f\n"
                                 "seen 101112131415161718191a1b1c1d1e1f\nend 3\n";
        QTest::newRow("whole") << whole << qint64(1) << true;
        QTest::newRow("cut short") << whole.left(whole.indexOf("seen")) << qint64(0) << false;
        QTest::newRow("cut in the end line") << whole.left(whole.size() - 2) << qint64(0) << false;
        QTest::newRow("a line lost")
            << QByteArray(whole).replace("waiting 000102030405060708090a0b0c0d0e0f\n", "")
            << qint64(0) << false;
        QTest::newRow("lines after the end") << whole + "seen 2021\n" << qint64(0) << false;
        QTest::newRow("binary") << QByteArray("\0\xff\n\x01", 4) << qint64(0) << false;
    }
    void damagedFileStartsAfresh()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, waiting);
        QFETCH(bool, checked);
        TempHome home;
        const QString path = WatchMemory::pathFor(QStringLiteral("Home"));
        QFile::remove(path);
        QVERIFY(!saveWholeFile(path, bytes));
        const WatchMemory memory = WatchMemory::load(path);
        QCOMPARE(memory.waiting(), waiting);
        QCOMPARE(memory.lastCheck.isValid(), checked);
        QCOMPARE(memory.countSeen(), -1);
    }

    // However many ids a server lists, the memory stays bounded.
    void boundedByTheMost()
    {
        QStringList ids;
        for (qsizetype i = 0; i < WatchMemory::kMaxIds + 1000; ++i)
            ids << QString::number(i);
        WatchMemory memory;
        memory.checkedIds(ids, ids);
        QCOMPARE(memory.waiting(), WatchMemory::kMaxIds);
        QVERIFY(memory.knows(QStringLiteral("0")));
        QVERIFY(!memory.knows(QString::number(WatchMemory::kMaxIds + 10)));
    }
};

QTEST_GUILESS_MAIN(tst_WatchMemory)
#include "tst_watchmemory.moc"
