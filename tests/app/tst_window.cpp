// The main window as a window: it opens at its designed size, grows and
// shrinks with the list taking the room, remembers its place, size and
// columns per user apart from the profiles, shares the room among the
// columns, and shows a cell's or a cut line's whole text as a tooltip.

#include "AppPaths.h"
#include "ElidedLabelText.h"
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
#include <QTextDocumentFragment>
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
        // arrow; the marks column is never sorted), and the sender and the
        // subject share what is left.
        QHeaderView *header = d.ListView1->header();
        for (int c = MessageListModel::SenderColumn; c < MessageListModel::ColumnCount; ++c)
            QVERIFY(header->sectionSize(c) >= header->sectionSizeHint(c));
        QVERIFY(header->sectionSize(MessageListModel::ToggleColumn) >
                header->fontMetrics().horizontalAdvance(QStringLiteral("Toggle")));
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

    // A cell shows its whole text as a tooltip where the column cuts it
    // off, and the sender and date cells, which show less than the
    // message says, show all of it.
    void cellsShowTheirWholeTextAsToolTip()
    {
        ListTestWindow w;
        const QString subject =
            QStringLiteral("A subject far too long for its column <b>as the sender wrote it</b>");
        const QString date = QStringLiteral("Fri, 02 Jan 2026 10:00:00 +0100");
        w.addRow(QStringLiteral("a@x"), subject, QStringLiteral("1"), date);
        w.addRow(QStringLiteral("Ann <ann@x>"), QStringLiteral("Hi"));
        Desktop &d = *w.desktop;
        showAndWait(d);
        QHeaderView *header = d.ListView1->header();
        header->resizeSection(MessageListModel::SenderColumn, 300);
        header->resizeSection(MessageListModel::ReceivedColumn, 300);
        const auto hover = [&](int row, int column) {
            const QRect cell = d.ListView1->visualRect(w.model().index(row, column));
            QHelpEvent event(QEvent::ToolTip, cell.center(),
                             d.ListView1->viewport()->mapToGlobal(cell.center()));
            QApplication::sendEvent(d.ListView1->viewport(), &event);
        };
        const auto verifyToolTip = [&](int row, int column, const QString &text) {
            QToolTip::hideText();
            QTRY_VERIFY(!QToolTip::isVisible());
            hover(row, column);
            if (text.isEmpty()) {
                QVERIFY(!QToolTip::isVisible());
                return;
            }
            QTRY_VERIFY(QToolTip::isVisible());
            // The whole text, as text: the sender's markup is not obeyed.
            QVERIFY2(QToolTip::text().contains(text.toHtmlEscaped()), qPrintable(QToolTip::text()));
        };
        verifyToolTip(0, MessageListModel::SenderColumn, QString()); // shows all of "a@x"
        verifyToolTip(1, MessageListModel::SenderColumn, QStringLiteral("Ann <ann@x>"));
        verifyToolTip(0, MessageListModel::SubjectColumn, subject);
        verifyToolTip(0, MessageListModel::ReceivedColumn, date);
        verifyToolTip(1, MessageListModel::ReceivedColumn, QString()); // no date at all
        QToolTip::hideText();
    }

    // A line cut to its width (the junk reasons, the watch panel) keeps
    // its whole text in its tooltip, as text, wrapped at a readable width.
    void cutLineShowsItsWholeTextWrapped()
    {
        QWidget window;
        auto *label = new QLabel(&window);
        label->setGeometry(0, 0, 300, 20);
        auto *line = new ElidedLabelText(label);
        QString text;
        for (int n = 1; n <= 30; ++n)
            text += QStringLiteral("word <b>%1</b>: in 10 junk, 0 good; ").arg(n);
        line->setText(text);
        window.resize(300, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(label->text().size() < text.size());
        QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(label, &event);
        QTRY_VERIFY(QToolTip::isVisible());
        // The whole text, as text: the markup in it is not obeyed.
        QCOMPARE(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText().simplified(),
                 text.simplified());
        QWidget *tip = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("QTipLabel"))
                tip = w;
        QVERIFY(tip);
        const QFontMetrics metrics(tip->font());
        // Lines of a readable length: neither one long line nor a column.
        QVERIFY2(tip->width() <= 90 * metrics.averageCharWidth() &&
                     tip->width() >= 40 * metrics.averageCharWidth(),
                 qPrintable(QString::number(tip->width())));
        QVERIFY(tip->height() >= 4 * metrics.height());
        QToolTip::hideText();
    }

    // The room the other columns leave goes to the sender and the subject
    // together, as the window grows and shrinks; the marks column is as
    // narrow as its caption, and every caption reads whole.
    void senderAndSubjectShareTheRoom()
    {
        ListTestWindow w;
        Desktop &d = *w.desktop;
        showAndWait(d);
        QHeaderView *header = d.ListView1->header();
        const auto widths = [&] {
            QList<int> out;
            for (int c = 0; c < MessageListModel::ColumnCount; ++c)
                out << header->sectionSize(c);
            return out;
        };
        const QList<int> before = widths();
        int total = 0;
        for (int width : before)
            total += width;
        QCOMPARE(total, d.ListView1->viewport()->width());
        const QString toggle = QStringLiteral("Toggle");
        QVERIFY(before[MessageListModel::ToggleColumn] <
                header->fontMetrics().horizontalAdvance(toggle) + 40);
        for (const int grow : {300, -150}) {
            const int sender = header->sectionSize(MessageListModel::SenderColumn);
            const int subject = header->sectionSize(MessageListModel::SubjectColumn);
            d.resize(d.width() + grow, d.height());
            QTRY_COMPARE(header->sectionSize(MessageListModel::SenderColumn) +
                             header->sectionSize(MessageListModel::SubjectColumn),
                         sender + subject + grow);
            // Each takes a share.
            QVERIFY(grow > 0 ? header->sectionSize(MessageListModel::SenderColumn) > sender
                             : header->sectionSize(MessageListModel::SenderColumn) < sender);
            QVERIFY(grow > 0 ? header->sectionSize(MessageListModel::SubjectColumn) > subject
                             : header->sectionSize(MessageListModel::SubjectColumn) < subject);
            for (int c : {MessageListModel::ToggleColumn, MessageListModel::ReceivedColumn,
                          MessageListModel::PriorityColumn, MessageListModel::SizeColumn})
                QCOMPARE(header->sectionSize(c), before[c]);
        }
        // The user still sizes each of them.
        QCOMPARE(header->sectionResizeMode(MessageListModel::SenderColumn),
                 QHeaderView::Interactive);
        QCOMPARE(header->sectionResizeMode(MessageListModel::SubjectColumn),
                 QHeaderView::Interactive);
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
