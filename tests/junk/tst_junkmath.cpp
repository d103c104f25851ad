// The classifier's arithmetic against values worked out by hand: each
// expected value has its working beside it.

#include "JunkClassifier.h"
#include "JunkMath.h"

#include <QTest>

class TestJunkMath : public QObject {
    Q_OBJECT

private slots:
    void tokenProbability_data();
    void tokenProbability();
    void chiSquareTail_data();
    void chiSquareTail();
    void combine_data();
    void combine();
    void bands_data();
    void bands();
};

void TestJunkMath::tokenProbability_data()
{
    QTest::addColumn<qint64>("junk");
    QTest::addColumn<qint64>("good");
    QTest::addColumn<qint64>("junkTotal");
    QTest::addColumn<qint64>("goodTotal");
    QTest::addColumn<double>("s");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");

    // Never seen: n = 0, f = x.
    QTest::newRow("unseen") << qint64(0) << qint64(0) << qint64(10) << qint64(10) << 0.45 << 0.5
                            << 0.5;
    // junk ratio 3/10 = 0.3, good ratio 1/20 = 0.05, p = 0.3 / 0.35 =
    // 0.857142857; n = 4: f = (0.45 * 0.5 + 4 * 0.857142857) / 4.45 =
    // (0.225 + 3.428571429) / 4.45 = 3.653571429 / 4.45 = 0.821027287.
    QTest::newRow("mostly junk, unequal totals")
        << qint64(3) << qint64(1) << qint64(10) << qint64(20) << 0.45 << 0.5 << 0.821027287;
    // p = 1, n = 5, s = 1: f = (0.5 + 5) / 6 = 0.916666667.
    QTest::newRow("junk only") << qint64(5) << qint64(0) << qint64(10) << qint64(10) << 1.0 << 0.5
                               << 0.916666667;
    // p = 0, n = 2: f = 0.225 / 2.45 = 0.091836735.
    QTest::newRow("good only") << qint64(0) << qint64(2) << qint64(10) << qint64(40) << 0.45 << 0.5
                               << 0.091836735;
    // Equal shares, 2/10 and 4/20: p = 0.5, and an assumed 0.3 pulls f
    // towards it: (0.45 * 0.3 + 6 * 0.5) / 6.45 = 3.135 / 6.45 = 0.486046512.
    QTest::newRow("equal shares pulled to x")
        << qint64(2) << qint64(4) << qint64(10) << qint64(20) << 0.45 << 0.3 << 0.486046512;
    // s = 0 leaves p alone: 1 of 1 junk, 1 of 3 good: p = 1 / (1 + 1/3) = 0.75.
    QTest::newRow("no prior") << qint64(1) << qint64(1) << qint64(1) << qint64(3) << 0.0 << 0.5
                              << 0.75;
}

void TestJunkMath::tokenProbability()
{
    QFETCH(qint64, junk);
    QFETCH(qint64, good);
    QFETCH(qint64, junkTotal);
    QFETCH(qint64, goodTotal);
    QFETCH(double, s);
    QFETCH(double, x);
    QFETCH(double, expected);
    QVERIFY2(qAbs(JunkMath::tokenProbability(junk, good, junkTotal, goodTotal, s, x) - expected) <
                 1e-9,
             qPrintable(QString::number(
                 JunkMath::tokenProbability(junk, good, junkTotal, goodTotal, s, x), 'g', 12)));
}

void TestJunkMath::chiSquareTail_data()
{
    QTest::addColumn<double>("chi2");
    QTest::addColumn<int>("dof");
    QTest::addColumn<double>("expected");
    // Q = exp(-m) * sum_{i < dof/2} m^i / i!, m = chi2 / 2.
    QTest::newRow("zero") << 0.0 << 4 << 1.0;
    // m = 1, one term: e^-1 = 0.367879441.
    QTest::newRow("2 dof") << 2.0 << 2 << 0.367879441;
    // m = 2: e^-2 * (1 + 2) = 0.135335283 * 3 = 0.406005850.
    QTest::newRow("4 dof") << 4.0 << 4 << 0.406005850;
    // m = 5: e^-5 * (1 + 5 + 25/2) = 0.006737947 * 18.5 = 0.124652019.
    QTest::newRow("6 dof") << 10.0 << 6 << 0.124652019;
    // m = 1000, 300 dof: e^-1000 underflows; the true value is below 1e-250.
    QTest::newRow("far tail") << 2000.0 << 300 << 0.0;
}

void TestJunkMath::chiSquareTail()
{
    QFETCH(double, chi2);
    QFETCH(int, dof);
    QFETCH(double, expected);
    QVERIFY(qAbs(JunkMath::chiSquareTail(chi2, dof) - expected) < 1e-9);
}

void TestJunkMath::combine_data()
{
    QTest::addColumn<QList<double>>("probabilities");
    QTest::addColumn<double>("expected");
    QTest::newRow("no tokens") << QList<double>{} << 0.5;
    // One token: S = 1 - Q(-2 ln 0.8, 2) = 1 - 0.8 = 0.2, H = 1 - Q(-2 ln
    // 0.2, 2) = 1 - 0.2 = 0.8; I = (1 + 0.2 - 0.8) / 2 = 0.2: one token's
    // probability comes back as it is.
    QTest::newRow("one token") << QList<double>{0.2} << 0.2;
    // Two at 0.9: -2 * 2 ln 0.1 = 9.210340, m = 4.605170, Q = e^-m (1 + m)
    // = 0.01 * 5.605170 = 0.0560517, S = 0.9439483; -2 * 2 ln 0.9 =
    // 0.4214421, m = 0.2107210, Q = 0.81 * 1.2107210 = 0.9806840, H =
    // 0.0193160; I = (1 + 0.9439483 - 0.0193160) / 2 = 0.9623162.
    QTest::newRow("two junk tokens") << QList<double>{0.9, 0.9} << 0.9623162;
    // The mirror image: 1 - 0.9623162 = 0.0376838.
    QTest::newRow("two good tokens") << QList<double>{0.1, 0.1} << 0.0376838;
    // 0.99 and 0.01 give the same sums both ways: S = H, I = 0.5.
    QTest::newRow("one each way") << QList<double>{0.99, 0.01} << 0.5;
}

void TestJunkMath::combine()
{
    QFETCH(QList<double>, probabilities);
    QFETCH(double, expected);
    const double got = JunkMath::combine(probabilities);
    QVERIFY2(qAbs(got - expected) < 1e-6, qPrintable(QString::number(got, 'g', 10)));
}

void TestJunkMath::bands_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("band");
    const int good = int(JunkBand::Good), unsure = int(JunkBand::Unsure),
              junk = int(JunkBand::Junk);
    QTest::newRow("above the threshold") << 95 << 90 << junk;
    QTest::newRow("at the threshold") << 90 << 90 << junk;
    QTest::newRow("just below") << 89 << 90 << unsure;
    QTest::newRow("good band's edge") << 20 << 90 << unsure;
    QTest::newRow("below it") << 19 << 90 << good;
    QTest::newRow("zero") << 0 << 90 << good;
    QTest::newRow("threshold below the good edge") << 15 << 10 << junk;
    QTest::newRow("threshold out of range") << 100 << 500 << junk;
}

void TestJunkMath::bands()
{
    QFETCH(int, percent);
    QFETCH(int, threshold);
    QFETCH(int, band);
    QCOMPARE(int(JunkClassifier::band(percent, threshold)), band);
}

QTEST_GUILESS_MAIN(TestJunkMath)
#include "tst_junkmath.moc"
