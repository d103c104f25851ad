// When the watcher checks: the spread of the first check and of each
// interval, the least interval, the server's LOGIN-DELAY, back-off after
// failures, pausing, and which profiles are due first.

#include "WatchSchedule.h"

#include <QTest>

namespace {
const QDateTime kNow = QDateTime(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC);
} // namespace

class tst_WatchSchedule : public QObject {
    Q_OBJECT
    double m_random = 0.0;
    WatchSchedule schedule()
    {
        return WatchSchedule([this] { return m_random; });
    }

private Q_SLOTS:
    void init() { m_random = 0.0; }

    void intervals_data()
    {
        QTest::addColumn<double>("random");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<qint64>("firstInSeconds");
        QTest::addColumn<qint64>("secondInSeconds");
        QTest::newRow("no spread") << 0.0 << 15 << qint64(0) << qint64(15 * 60);
        // The first within a minute, each interval longer by up to a tenth.
        QTest::newRow("half spread") << 0.5 << 15 << qint64(30) << qint64(15 * 60 + 45);
        QTest::newRow("most spread") << 0.999 << 20 << qint64(59) << qint64(20 * 60 + 119);
        QTest::newRow("below the least interval") << 0.0 << 1 << qint64(0) << qint64(5 * 60);
        QTest::newRow("beyond a day") << 0.0 << 100000 << qint64(0) << qint64(24 * 3600);
    }
    void intervals()
    {
        QFETCH(double, random);
        QFETCH(int, minutes);
        QFETCH(qint64, firstInSeconds);
        QFETCH(qint64, secondInSeconds);
        m_random = random;
        WatchSchedule s = schedule();
        s.watch(QStringLiteral("Home"), minutes, kNow);
        QCOMPARE(kNow.secsTo(s.nextCheck(QStringLiteral("Home"))), firstInSeconds);
        s.succeeded(QStringLiteral("Home"), kNow);
        QCOMPARE(kNow.secsTo(s.nextCheck(QStringLiteral("Home"))), secondInSeconds);
    }

    // However the next check comes about, it waits for LOGIN-DELAY after
    // the last sign-in, the user's own included.
    void loginDelayHolds()
    {
        WatchSchedule s = schedule();
        const QString home = QStringLiteral("Home");
        s.watch(home, 5, kNow);
        s.signedIn(home, kNow, 1800);
        QCOMPARE(s.nextCheck(home), kNow.addSecs(1800));
        QCOMPARE(s.earliestSignIn(home), kNow.addSecs(1800));
        s.succeeded(home, kNow);
        QCOMPARE(s.nextCheck(home), kNow.addSecs(1800));
        s.failed(home, kNow);
        QCOMPARE(s.nextCheck(home), kNow.addSecs(1800));
        s.putOff(home, kNow.addSecs(10));
        QCOMPARE(s.nextCheck(home), kNow.addSecs(1800));
        QVERIFY(s.due(kNow.addSecs(1799)).isEmpty());
        QCOMPARE(s.due(kNow.addSecs(1800)), QStringList{home});
        // A later sign-in by the user moves it on again.
        s.signedIn(home, kNow.addSecs(1000), 1800);
        QCOMPARE(s.nextCheck(home), kNow.addSecs(2800));
    }

    void backOff_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<qint64>("intervalSeconds");
        QTest::addColumn<qint64>("wait");
        QTest::newRow("first") << 1 << qint64(900) << qint64(120);
        QTest::newRow("second") << 2 << qint64(900) << qint64(240);
        QTest::newRow("fifth") << 5 << qint64(900) << qint64(1920);
        QTest::newRow("up to an hour") << 7 << qint64(900) << qint64(3600);
        QTest::newRow("many") << 64 << qint64(900) << qint64(3600);
        QTest::newRow("a long interval is the most") << 10 << qint64(4 * 3600) << qint64(4 * 3600);
    }
    void backOff()
    {
        QFETCH(int, failures);
        QFETCH(qint64, intervalSeconds);
        QFETCH(qint64, wait);
        QCOMPARE(WatchSchedule::retrySeconds(failures, intervalSeconds), wait);
    }

    // Failures in a row back off; one that works sets the interval again.
    void failuresAndSuccess()
    {
        WatchSchedule s = schedule();
        const QString home = QStringLiteral("Home");
        s.watch(home, 15, kNow);
        s.failed(home, kNow);
        s.failed(home, kNow);
        QCOMPARE(s.failures(home), 2);
        QCOMPARE(s.nextCheck(home), kNow.addSecs(240));
        s.succeeded(home, kNow);
        QCOMPARE(s.failures(home), 0);
        QCOMPARE(s.nextCheck(home), kNow.addSecs(900));
    }

    void pauseAndResume()
    {
        WatchSchedule s = schedule();
        const QString home = QStringLiteral("Home");
        s.watch(home, 15, kNow);
        s.pause(home);
        QVERIFY(s.paused(home));
        QVERIFY(!s.nextCheck(home).isValid());
        QVERIFY(s.due(kNow.addDays(2)).isEmpty());
        QVERIFY(!s.nextOfAll().isValid());
        s.resume(home, kNow.addSecs(60));
        QCOMPARE(s.due(kNow.addSecs(60)), QStringList{home});
    }

    void dueInOrder()
    {
        WatchSchedule s = schedule();
        for (const char *name : {"A", "B", "C"})
            s.watch(QLatin1String(name), 15, kNow);
        s.putOff(QStringLiteral("A"), kNow.addSecs(30));
        s.putOff(QStringLiteral("B"), kNow.addSecs(10));
        s.putOff(QStringLiteral("C"), kNow.addSecs(90));
        QCOMPARE(s.due(kNow.addSecs(60)), (QStringList{"B", "A"}));
        QCOMPARE(s.nextOfAll(), kNow.addSecs(10));
        s.unwatch(QStringLiteral("B"));
        QCOMPARE(s.nextOfAll(), kNow.addSecs(30));
    }

    // A shorter interval chosen in the settings brings the next check
    // closer; a longer one waits for the check already planned.
    void changedInterval()
    {
        WatchSchedule s = schedule();
        const QString home = QStringLiteral("Home");
        s.watch(home, 60, kNow);
        s.succeeded(home, kNow);
        s.watch(home, 10, kNow.addSecs(60));
        QCOMPARE(s.nextCheck(home), kNow.addSecs(60 + 600));
        s.watch(home, 120, kNow.addSecs(120));
        QCOMPARE(s.nextCheck(home), kNow.addSecs(60 + 600));
    }
};

QTEST_GUILESS_MAIN(tst_WatchSchedule)
#include "tst_watchschedule.moc"
