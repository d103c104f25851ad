// The main window as a window: it opens at its designed size, grows and
// shrinks with the list taking the room, remembers its place, size and
// columns per user apart from the profiles, and shows a cut-off cell's
// text as a tooltip.

#include "AppPaths.h"
#include "ListTestWindow.h"
#include "PreviewPane.h"
#include "WindowMemory.h"

#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <cmath>

namespace {
constexpr int kDesignedWidth = 634;        // 9510 twips
constexpr int kDesignedClientHeight = 408; // 6120 twips

void showAndWait(Desktop &d)
{
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
}

// A geometry in the window's own coordinates, for comparing before and after.
QRect placeOf(const QWidget *w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}
} // namespace

class TestWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensAtTheDesignedSizeAndResizes()
    {
        ListTestWindow w;
        Desktop &d = *w.desktop;
        showAndWait(d);
        // About 60 % of the screen, never below the designed size.
        const QSize screen = d.screen()->availableGeometry().size();
        QCOMPARE(d.width(), std::max(kDesignedWidth, int(std::lround(screen.width() * 0.6))));
        QCOMPARE(d.height(), std::max(kDesignedClientHeight + d.menuBar()->height(),
                                      int(std::lround(screen.height() * 0.6))));
        QVERIFY(d.windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(d.maximumWidth() > 4000 && d.maximumHeight() > 4000);
        QVERIFY(d.minimumWidth() <= kDesignedWidth);

        const QRect list = placeOf(d.ListView1);
        const QRect listAndPreview = placeOf(d.splPreview);
        const QRect header = placeOf(d.cmdHeader);
        const QRect status = placeOf(d.lblConnectStatus);
        const QRect progress = placeOf(d.Progress);
        // The preview pane stands below the list and takes less room; the
        // status bar below both, the progress bar at its end.
        QVERIFY(d.txtPreview->isVisible());
        QVERIFY(placeOf(d.txtPreview).top() > list.bottom());
        QVERIFY(d.txtPreview->height() < list.height());
        QVERIFY(status.top() > placeOf(d.txtPreview).bottom());
        QVERIFY(progress.right() <= d.width() && progress.right() > d.width() - 10);

        const QSize opened = d.size();
        for (const QSize delta : {QSize(300, 200), QSize(0, -40)}) {
            d.resize(opened + delta);
            // The list and the pane take the room; the status bar follows
            // the bottom edge and its progress bar the right one; the
            // toolbar stays.
            QTRY_COMPARE(placeOf(d.splPreview).size(), listAndPreview.size() + delta);
            QCOMPARE(placeOf(d.ListView1).width(), list.width() + delta.width());
            QCOMPARE(placeOf(d.lblConnectStatus), status.translated(0, delta.height()));
            QCOMPARE(placeOf(d.Progress).width(), progress.width() + delta.width());
            QCOMPARE(placeOf(d.cmdHeader), header);
        }
    }

    void stopTakesTheEndOfTheProgressBar()
    {
        ListTestWindow w;
        Desktop &d = *w.desktop;
        showAndWait(d);
        const QSize size = d.size();
        const QRect progress = placeOf(d.Progress);
        d.showStop(true); // as while a session runs
        QTRY_VERIFY(d.cmdStop->isVisible() && placeOf(d.Progress).width() < progress.width());
        QCOMPARE(d.size(), size);
        const QRect stop = placeOf(d.cmdStop);
        QVERIFY(stop.left() > placeOf(d.Progress).right());
        QVERIFY(stop.right() <= progress.right());
        QCOMPARE(stop.center().y(), progress.center().y());
        d.showStop(false);
        QTRY_COMPARE(placeOf(d.Progress), progress);
    }

    void remembersPlaceSizeAndColumnsApartFromTheProfiles()
    {
        ListTestWindow w;
        {
            Desktop &d = *w.desktop;
            showAndWait(d);
            d.resize(700, 640);
            d.move(40, 30);
            QHeaderView *header = d.ListView1->header();
            header->resizeSection(MessageListModel::SenderColumn, 321);
            header->moveSection(header->visualIndex(MessageListModel::SizeColumn), 0);
            d.mnuPreviewPane->trigger();
            QVERIFY(!d.txtPreview->isVisible());
            QTRY_COMPARE(d.size(), QSize(700, 640));
            d.close();
        }
        const QString file = qEnvironmentVariable("XDG_STATE_HOME") + "/Trawlet/window.ini";
        QVERIFY(QFile::exists(file));
        QCOMPARE(WindowMemory::defaultPath(), file);
        // Nothing of the window in the profile store.
        QCOMPARE(w.store.profileNames(), QStringList());

        Desktop again(w.services);
        showAndWait(again);
        QCOMPARE(again.size(), QSize(700, 640));
        QCOMPARE(again.pos(), QPoint(40, 30));
        QHeaderView *header = again.ListView1->header();
        QCOMPARE(header->sectionSize(MessageListModel::SenderColumn), 321);
        QCOMPARE(header->visualIndex(MessageListModel::SizeColumn), 0);
        QCOMPARE(header->sortIndicatorSection(), -1);
        QVERIFY(!again.mnuPreviewPane->isChecked());
        QVERIFY(!again.txtPreview->isVisible());
        again.mnuPreviewPane->trigger();
        QVERIFY(again.txtPreview->isVisible());
    }

    // The pane shows only where the profile fetches previews; the menu item
    // keeps the user's choice for a profile that does.
    void previewPaneFollowsTheProfilesPreviewLines()
    {
        ListTestWindow w;
        Desktop &d = *w.desktop;
        showAndWait(d);
        QVERIFY(d.mnuPreviewPane->isChecked());
        QVERIFY(d.txtPreview->isVisible());
        w.profiles.settings.PreviewLines = 0;
        d.refreshProfileControls();
        QVERIFY(!d.txtPreview->isVisible());
        QVERIFY(d.mnuPreviewPane->isChecked());
        w.profiles.settings.PreviewLines = 40;
        d.refreshProfileControls();
        QVERIFY(d.txtPreview->isVisible());

        // The selected row's preview, as plain text.
        w.addRow(QStringLiteral("ann@example.org"), QStringLiteral("Lunch"));
        MessageRow row = w.model().row(0);
        row.preview = "Hi Joe,\n<b>see you</b> at noon.";
        w.model().updateRow(0, row);
        d.ListView1->setCurrentIndex(w.model().index(0, 1));
        QCOMPARE(d.txtPreview->toPlainText(), QStringLiteral("Hi Joe,\n<b>see you</b> at noon."));
    }

    void unreadableStateOpensAsDesigned()
    {
        ListTestWindow w;
        w.desktop.reset();
        QVERIFY(QDir().mkpath(QFileInfo(WindowMemory::defaultPath()).absolutePath()));
        QFile file(WindowMemory::defaultPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\ngeometry=@ByteArray(garbage)\nlistColumns=7\n\x01\x02\xff\n");
        file.close();
        Desktop d(w.services);
        showAndWait(d);
        QCOMPARE(d.width(), kDesignedWidth);
        // Every column shows, each caption whole (with room for the sort
        // arrow), and the subject takes what is left.
        QHeaderView *header = d.ListView1->header();
        for (int c = 0; c < MessageListModel::ColumnCount; ++c)
            QVERIFY(header->sectionSize(c) >= header->sectionSizeHint(c));
        QCOMPARE(header->length(), d.ListView1->viewport()->width());
        QVERIFY(header->sectionSize(MessageListModel::SubjectColumn) >=
                header->sectionSize(MessageListModel::SenderColumn));
    }

    void stateFolder_data()
    {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("folder"); // below $HOME when relative
        QTest::newRow("set") << QByteArray("/tmp/somewhere/state")
                             << "/tmp/somewhere/state/Trawlet";
        QTest::newRow("unset") << QByteArray() << ".local/state/Trawlet";
        QTest::newRow("relative, so not valid") << QByteArray("state") << ".local/state/Trawlet";
    }
    void stateFolder()
    {
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, folder);
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        if (stateHome.isEmpty())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", stateHome);
        const QString dir = AppPaths::stateDir();
        qputenv("XDG_STATE_HOME", saved);
        QCOMPARE(dir,
                 folder.startsWith(QLatin1Char('/')) ? folder : QDir::homePath() + '/' + folder);
    }

    void cutOffCellShowsItsTextAsToolTip()
    {
        ListTestWindow w;
        const QString subject =
            QStringLiteral("A subject far too long for its column <b>as the sender wrote it</b>");
        w.addRow(QStringLiteral("a@x"), subject, QStringLiteral("1"),
                 QStringLiteral("Fri, 02 Jan 2026 10:00:00 +0100"));
        Desktop &d = *w.desktop;
        showAndWait(d);
        QHeaderView *header = d.ListView1->header();
        header->resizeSection(MessageListModel::ReceivedColumn, 2000);
        const auto hover = [&](int column) {
            const QRect cell = d.ListView1->visualRect(w.model().index(0, column));
            QHelpEvent event(QEvent::ToolTip, cell.center(),
                             d.ListView1->viewport()->mapToGlobal(cell.center()));
            QApplication::sendEvent(d.ListView1->viewport(), &event);
        };
        hover(MessageListModel::SenderColumn); // shows all of "a@x"
        QVERIFY(!QToolTip::isVisible());
        hover(MessageListModel::SubjectColumn);
        QTRY_VERIFY(QToolTip::isVisible());
        // The whole text, as text: the sender's markup is not obeyed.
        QVERIFY2(QToolTip::text().contains(subject.toHtmlEscaped()), qPrintable(QToolTip::text()));
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        hover(MessageListModel::ReceivedColumn); // wide enough now
        QVERIFY(!QToolTip::isVisible());
        header->resizeSection(MessageListModel::ReceivedColumn, 30);
        hover(MessageListModel::ReceivedColumn);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().contains(QStringLiteral("Fri, 02 Jan 2026 10:00:00 +0100")));
        QToolTip::hideText();
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
