// The list paints at most once per interval while a session fills it, and
// is whole and up to date once the session ends.

#include "ListRows.h"
#include "MessageListModel.h"
#include "ViewRepaintThrottle.h"

#include <QElapsedTimer>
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
