// The list paints at most once per interval while a session fills it, its
// rows reach the view (and accessibility) in one insert per interval, and
// it is whole and up to date once the session ends.

#include "ListRows.h"
#include "MessageListModel.h"
#include "ViewRepaintThrottle.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

namespace {
// Counts the paints of the list's visible area.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

MessageRow row(int n)
{
    return listedRow(n, QStringLiteral("sender %1").arg(n));
}
} // namespace

class tst_RepaintThrottle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paintsAtMostOncePerInterval();
    void insertsRowsOncePerInterval();
    void heldRowsAreListedCountedAndShownBySorting();
    void endsWithTheViewLive();
    void survivesTheViewGoingAway();
};

void tst_RepaintThrottle::paintsAtMostOncePerInterval()
{
    MessageListModel model;
    QTreeView view;
    view.setModel(&model);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PaintCounter counter(view.viewport());

    QElapsedTimer elapsed;
    elapsed.start();
    {
        ViewRepaintThrottle throttle(&view, 50);
        for (int n = 1; n <= 200; ++n) {
            model.appendRow(row(n));
            QTest::qWait(1); // the event loop runs between two replies
        }
        QVERIFY(!view.updatesEnabled());
    }
    const qint64 intervals = elapsed.elapsed() / 50 + 1;
    QVERIFY2(
        counter.paints <= intervals,
        qPrintable(QStringLiteral("%1 paints in %2 intervals").arg(counter.paints).arg(intervals)));
    QVERIFY(counter.paints < 200);
}

void tst_RepaintThrottle::insertsRowsOncePerInterval()
{
    MessageListModel model;
    QTreeView view;
    view.setModel(&model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QElapsedTimer elapsed;
    elapsed.start();
    {
        ViewRepaintThrottle throttle(&view, 50);
        for (int n = 1; n <= 200; ++n) {
            const int position = model.appendRow(row(n));
            QCOMPARE(position, n - 1);
            // Its size comes with the next reply, as the LIST reply's does.
            MessageRow sized = row(n);
            sized.octets = n * 1000;
            model.updateRow(position, sized);
            QCOMPARE(model.rows().size(), n); // listed at once, shown soon
            QVERIFY(model.rowCount() <= n);
            QTest::qWait(1);
        }
    }
    QCOMPARE(model.rowCount(), 200);
    QCOMPARE(model.heldRowCount(), 0);
    const qint64 intervals = elapsed.elapsed() / 50 + 1;
    QVERIFY2(inserts.count() <= intervals + 1,
             qPrintable(
                 QStringLiteral("%1 inserts in %2 intervals").arg(inserts.count()).arg(intervals)));
    // One after the other, each from the end of the one before.
    int next = 0;
    for (const QList<QVariant> &insert : inserts) {
        QCOMPARE(insert.at(1).toInt(), next);
        next = insert.at(2).toInt() + 1;
    }
    QCOMPARE(next, 200);
    // The view shows every row with the texts it got while held.
    QCOMPARE(view.model()->index(199, MessageListModel::SizeColumn).data().toString(),
             QStringLiteral("200K"));
    QCOMPARE(view.model()->index(0, MessageListModel::SenderColumn).data().toString(),
             QStringLiteral("sender 1"));
}

void tst_RepaintThrottle::heldRowsAreListedCountedAndShownBySorting()
{
    MessageListModel model;
    model.appendRow(row(1));
    model.holdAppendedRows(true);
    for (int n = 2; n <= 4; ++n)
        model.appendRow(row(n));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.heldRowCount(), 3);
    // Marks and counters are the list's, held or not.
    model.setMark(2, kMarkDelete);
    QCOMPARE(model.deleteCount(), qint64(1));
    QCOMPARE(model.fetchCount(), qint64(3));
    QCOMPARE(model.row(2).mark, kMarkDelete);
    // A sort orders every row, so it shows the held ones first.
    model.sortByColumn(MessageListModel::SenderColumn, Qt::DescendingOrder);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(rowKeys(model), QStringLiteral("S4 S3 S2 S1"));
    model.appendRow(row(5));
    QCOMPARE(model.rowCount(), 4);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.heldRowCount(), 0);
    model.holdAppendedRows(false);
    model.appendRow(row(6));
    QCOMPARE(model.rowCount(), 1);
}

void tst_RepaintThrottle::endsWithTheViewLive()
{
    MessageListModel model;
    QTreeView view;
    view.setModel(&model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PaintCounter counter(view.viewport());
    {
        ViewRepaintThrottle throttle(&view, 10000);
        model.appendRow(row(1));
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 0);
    }
    QVERIFY(view.updatesEnabled());
    // The rows added while throttled are painted once it ends.
    QTRY_VERIFY(counter.paints > 0);
}

void tst_RepaintThrottle::survivesTheViewGoingAway()
{
    MessageListModel model;
    auto *view = new QTreeView;
    view->setModel(&model);
    ViewRepaintThrottle throttle(view, 1);
    delete view; // the main window closed during the session
    QTest::qWait(5);
}

QTEST_MAIN(tst_RepaintThrottle)
#include "tst_repaintthrottle.moc"
