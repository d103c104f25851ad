// The main window as a screen reader meets it, through Qt's accessibility
// interfaces (accessibility on for this test): the status bar's panels are
// read as their text, by name and through a text interface, after every
// change, and a session's reports reach them at a pace one can follow.

#include "CommandState.h"
#include "ListTestWindow.h"
#include "SessionFixture.h"
#include "StatusThrottle.h"

#include <QAccessible>
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <algorithm>

namespace {
QString mailbox(qint64 count)
{
    using namespace Pop3Script;
    QString s = greeting() + login() + capa() + stat(count, count * 1500) + uidl(count);
    for (qint64 n = 1; n <= count; ++n)
        s += top(n, header(n)) + list(n, 1000 * n + 234);
    return s + quit();
}
} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statusPanelsReadAsTheirText()
    {
        ListTestWindow w;
        for (int n = 1; n <= 6; ++n)
            w.addRow(QStringLiteral("s%1@x").arg(n), QStringLiteral("Subject %1").arg(n));
        Desktop &d = *w.desktop;
        CommandState::showListLoaded(d);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.ListView1->selectionModel()->select(
            QItemSelection(w.model().index(1, 0), w.model().index(2, 0)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        d.mnuDelete->trigger();
        d.lblConnectStatus->setText(QStringLiteral("Fetched 3 of 6"));

        const std::pair<QLabel *, QString> panels[] = {{d.lblDelete, "Delete 2"},
                                                       {d.lblFetch, "Fetch 4"},
                                                       {d.lblTotal, "Total 6"},
                                                       {d.lblConnectStatus, "Fetched 3 of 6"}};
        for (const auto &[panel, text] : panels) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(panel);
            QVERIFY(iface);
            QCOMPARE(iface->text(QAccessible::Name), text);
            QAccessibleTextInterface *textIface = iface->textInterface();
            QVERIFY2(textIface, qPrintable(panel->objectName()));
            QCOMPARE(textIface->characterCount(), int(text.size()));
            QCOMPARE(textIface->text(0, textIface->characterCount()), text);
            QCOMPARE(textIface->text(0, 5), text.left(5));
            int start = -1, end = -1;
            QCOMPARE(textIface->textAtOffset(0, QAccessible::WordBoundary, &start, &end),
                     text.section(QLatin1Char(' '), 0, 0));
            // Each character where it is drawn, and found there again.
            const QRect first = textIface->characterRect(0);
            QVERIFY(!first.isEmpty());
            QVERIFY(QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size()).contains(first));
            QCOMPARE(textIface->offsetAtPoint(first.center()), 0);
            const QRect last = textIface->characterRect(int(text.size()) - 1);
            QVERIFY(last.left() > first.left());
            QCOMPARE(textIface->offsetAtPoint(last.center()), int(text.size()) - 1);
        }
        QVERIFY(QAccessible::queryAccessibleInterface(d.lblConnectStatus)
                    ->text(QAccessible::Description)
                    .contains(QStringLiteral("Connection status")));
    }

    // A screen reader is told of every change of the status line and the
    // progress bar. A session reports each message; the window passes on
    // the latest report once per interval at most, the first at once, and
    // the last always.
    void sessionReportsReachTheWindowAtAPace()
    {
        QStringList statuses;
        QList<qint64> values;
        StatusThrottle pace([&](const QString &text) { statuses << text; },
                            [&](qint64 value) { values << value; }, 50);
        QElapsedTimer clock;
        clock.start();
        for (int n = 1; n <= 200; ++n) {
            pace.status(QStringLiteral("Fetched %1 of 200").arg(n));
            pace.progress(n);
            QTest::qWait(1);
            if (n == 1) // the first goes out at once
                QCOMPARE(statuses, QStringList{"Fetched 1 of 200"});
        }
        pace.flush();
        const qint64 allowed = clock.elapsed() / 50 + 2;
        QVERIFY2(statuses.size() <= allowed && values.size() <= allowed,
                 qPrintable(statuses.join(QLatin1Char(','))));
        QCOMPARE(statuses.last(), QStringLiteral("Fetched 200 of 200"));
        QCOMPARE(values.last(), qint64(200));
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        // After a quiet interval a report goes out at once again.
        QTest::qWait(150);
        pace.status(QStringLiteral("Offline"));
        QCOMPARE(statuses.last(), QStringLiteral("Offline"));
    }

    // The same for a whole retrieval in the main window: the progress bar
    // changes a few times a second, not once a message, and ends at 0.
    void retrievalProgressComesAtAPace()
    {
        SessionFixture f;
        Desktop &d = f.desktop;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QSignalSpy changes(d.Progress, &QProgressBar::valueChanged);
        constexpr int kMessages = 300;
        f.server.play(mailbox(kMessages));
        ScriptedPrompts prompts;
        prompts.expect(QStringLiteral("Fetched %1 Email header(s)").arg(kMessages),
                       BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Fetch Headers"),
                       BoxAnswer::Ok, [&] { QCOMPARE(f.status(), QStringLiteral("Offline")); });
        QElapsedTimer clock;
        clock.start();
        d.cmdHeader->click();
        const qint64 ms = clock.elapsed();
        VERIFY_PROMPTS(prompts);
        QCOMPARE(f.rows().rowCount(), kMessages);
        QVERIFY(!changes.isEmpty());
        QVERIFY2(changes.count() <= ms / 250 + 4,
                 qPrintable(QStringLiteral("%1 changes in %2 ms").arg(changes.count()).arg(ms)));
        QCOMPARE(changes.last().first().toInt(), 0);
        QCOMPARE(d.Progress->value(), 0);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
