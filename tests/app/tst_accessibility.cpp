// The main window as a screen reader meets it, through Qt's accessibility
// interfaces (accessibility on for this test): the status bar's panels are
// read as their text, by name and through a text interface, after every
// change.

#include "CommandState.h"
#include "ListTestWindow.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTreeView>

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
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
