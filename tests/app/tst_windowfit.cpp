// The main window on a screen of 1920 x 1080: a first start opens at about
// 60 % of it; a saved window.ini that does not fit (a hostile size, a
// window saved on a larger monitor, a column hidden or squeezed to nothing)
// comes back usable; View > Reset Window Layout undoes what the user did.

#include "ListTestWindow.h"
#include "WindowMemory.h"

#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cstdlib>

namespace {
const QRect kScreen(0, 0, 1920, 1080);

// A saved geometry as QWidget::saveGeometry writes it (format 3.0), with
// any values a file may hold.
QByteArray savedGeometry(const QRect &frame, qint32 screen = 0, int screenWidth = 1920,
                         bool maximized = false)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << frame << frame << screen
        << quint8(maximized ? Qt::WindowMaximized : 0) << quint8(0) << qint32(screenWidth) << frame;
    return bytes;
}

void writeState(const WindowMemory &state)
{
    QVERIFY(state.save());
}

bool onScreen(const QWidget &w)
{
    return kScreen.contains(w.frameGeometry());
}

// The header as a first start lays it out, shown: the sender and the
// subject share the room the window gives.
QList<int> designedWidths()
{
    QFile::remove(WindowMemory::defaultPath());
    ListTestWindow fresh;
    fresh.desktop->show();
    if (!QTest::qWaitForWindowExposed(fresh.desktop.get()))
        qWarning("the window did not show");
    QList<int> widths;
    for (int c = 0; c < MessageListModel::ColumnCount; ++c)
        widths << fresh.desktop->ListView1->header()->sectionSize(c);
    fresh.desktop.reset(); // before it could save its state
    return widths;
}

} // namespace

class tst_WindowFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), kScreen);
    }

    void firstStartTakesAboutSixtyPercent()
    {
        ListTestWindow w;
        Desktop &d = *w.desktop;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.size(), QSize(1152, 648));
        QVERIFY(onScreen(d));
        QVERIFY(std::abs(d.frameGeometry().center().x() - kScreen.center().x()) < 10);
    }

    void savedGeometryFitsTheScreen_data()
    {
        QTest::addColumn<QByteArray>("geometry");
        QTest::addColumn<QSize>("size"); // kept when it fits; empty: any size on screen
        QTest::newRow("fits") << savedGeometry(QRect(100, 80, 1000, 700)) << QSize(1000, 700);
        QTest::newRow("2,000,000 x 2,000,000")
            << savedGeometry(QRect(0, 0, 2000000, 2000000)) << QSize();
        QTest::newRow("saved on a larger monitor")
            << savedGeometry(QRect(1400, 900, 1600, 1000)) << QSize(1600, 1000);
        QTest::newRow("off to the left and above")
            << savedGeometry(QRect(-3000, -2000, 800, 600)) << QSize(800, 600);
        QTest::newRow("a screen that is gone")
            << savedGeometry(QRect(2500, 100, 800, 600), 3) << QSize(800, 600);
        // Qt does not restore a window saved on a screen of another scale:
        // it opens as on a first start.
        QTest::newRow("a screen twice as wide")
            << savedGeometry(QRect(2500, 100, 2400, 1400), 0, 3840) << QSize(1152, 648);
    }
    void savedGeometryFitsTheScreen()
    {
        QFETCH(QByteArray, geometry);
        QFETCH(QSize, size);
        ListTestWindow w;
        w.desktop.reset();
        WindowMemory state;
        state.geometry = geometry;
        writeState(state);
        Desktop d(w.services);
        // Fitted before it is first shown: no window of that size is made.
        QVERIFY(onScreen(d));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY2(onScreen(d), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                             .arg(d.frameGeometry().x())
                                             .arg(d.frameGeometry().y())
                                             .arg(d.width())
                                             .arg(d.height())));
        if (size.isValid())
            QCOMPARE(d.size(), size);
        // What is saved at exit fits as well.
        d.close();
        Desktop again(w.services);
        QVERIFY(onScreen(again));
    }

    void savedColumnsThatHideTheList_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("width"); // -1: hidden
        QTest::addColumn<bool>("used");
        QTest::newRow("sender hidden") << int(MessageListModel::SenderColumn) << -1 << false;
        QTest::newRow("toggle hidden") << int(MessageListModel::ToggleColumn) << -1 << false;
        QTest::newRow("subject zero wide") << int(MessageListModel::SubjectColumn) << 0 << false;
        QTest::newRow("size 3 pixels") << int(MessageListModel::SizeColumn) << 3 << false;
        QTest::newRow("sender widened") << int(MessageListModel::SenderColumn) << 333 << true;
    }
    void savedColumnsThatHideTheList()
    {
        QFETCH(int, column);
        QFETCH(int, width);
        QFETCH(bool, used);
        const QList<int> designed = designedWidths();
        ListTestWindow w;
        {
            QHeaderView *header = w.desktop->ListView1->header();
            header->moveSection(header->visualIndex(MessageListModel::SizeColumn), 1);
            if (width < 0)
                header->hideSection(column);
            else
                header->resizeSection(column, width);
            WindowMemory state;
            state.listColumns = header->saveState();
            w.desktop.reset();
            writeState(state);
        }
        Desktop d(w.services);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QHeaderView *header = d.ListView1->header();
        for (int c = 0; c < MessageListModel::ColumnCount; ++c)
            QVERIFY(!header->isSectionHidden(c));
        if (used) {
            QCOMPARE(header->sectionSize(column), width);
            QCOMPARE(header->visualIndex(MessageListModel::SizeColumn), 1);
            return;
        }
        // Not used, nor saved again: the columns are as designed.
        QCOMPARE(header->visualIndex(MessageListModel::SizeColumn),
                 int(MessageListModel::SizeColumn));
        for (int c = 0; c < MessageListModel::ColumnCount; ++c)
            QCOMPARE(header->sectionSize(c), designed[c]);
        d.close();
        Desktop again(w.services);
        for (int c = 0; c < MessageListModel::ColumnCount; ++c)
            QVERIFY(again.ListView1->header()->sectionSize(c) >= 20);
    }

    void resetWindowLayout()
    {
        const QList<int> designed = designedWidths();
        ListTestWindow w;
        Desktop &d = *w.desktop;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QSize firstSize = d.size();
        QHeaderView *header = d.ListView1->header();
        header->setSortIndicator(MessageListModel::SizeColumn, Qt::DescendingOrder);
        d.resize(700, 500);
        d.move(1100, 500);
        header->moveSection(header->visualIndex(MessageListModel::SizeColumn), 0);
        header->resizeSection(MessageListModel::SenderColumn, 40);
        d.splPreview->setSizes({100, 300});
        QVERIFY(d.mnuView->actions().contains(d.mnuResetWindowLayout));
        d.mnuResetWindowLayout->trigger();
        QTRY_COMPARE(d.size(), firstSize);
        QVERIFY(onScreen(d));
        QCOMPARE(header->visualIndex(MessageListModel::SizeColumn),
                 int(MessageListModel::SizeColumn));
        // The sender and the subject share the room again, as designed (to
        // a pixel or two of rounding, the window having changed size).
        QTRY_COMPARE(header->length(), d.ListView1->viewport()->width());
        for (int c = 0; c < MessageListModel::ColumnCount; ++c)
            QVERIFY2(std::abs(header->sectionSize(c) - designed[c]) <= 2,
                     qPrintable(QStringLiteral("column %1: %2, designed %3")
                                    .arg(c)
                                    .arg(header->sectionSize(c))
                                    .arg(designed[c])));
        // The order in force is still shown.
        QCOMPARE(header->sortIndicatorSection(), int(MessageListModel::SizeColumn));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QTRY_VERIFY(d.splPreview->sizes().at(0) > d.splPreview->sizes().at(1));
    }

    void fittedAndFirstStartSize_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("fitted");
        const QRect avail(0, 30, 1280, 994); // a panel at the top
        QTest::newRow("fits") << QRect(10, 40, 800, 600) << avail << QRect(10, 40, 800, 600);
        QTest::newRow("too big") << QRect(-50, 0, 4000, 3000) << avail << avail;
        QTest::newRow("right and below")
            << QRect(1200, 900, 800, 600) << avail << QRect(480, 424, 800, 600);
        QTest::newRow("under the panel")
            << QRect(10, 0, 800, 600) << avail << QRect(10, 30, 800, 600);
    }
    void fittedAndFirstStartSize()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, fitted);
        QCOMPARE(WindowMemory::fitted(frame, available), fitted);
        // A first start: 60 %, never below the designed size nor above the screen.
        QCOMPARE(WindowMemory::firstStartSize(QSize(634, 427), available), QSize(768, 596));
        QCOMPARE(WindowMemory::firstStartSize(QSize(634, 427), QRect(0, 0, 800, 600)),
                 QSize(634, 427));
        QCOMPARE(WindowMemory::firstStartSize(QSize(634, 427), QRect(0, 0, 600, 400)),
                 QSize(600, 400));
    }
};

int main(int argc, char *argv[])
{
    // An offscreen screen of the size the cases are written for.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(R"({"screens": [{"name": "Screen1", "x": 0, "y": 0, "width": 1920,
                       "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
        return 2;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    tst_WindowFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowfit.moc"
