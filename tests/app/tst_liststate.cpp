// The message list on the real main window: the mark commands with their
// counters and labels, select-all, double-click and the space bar,
// sorting by menu and by column header, and the find dialog.

#include "CommandState.h"
#include "ListRows.h"
#include "ListTestWindow.h"
#include "ModalDialogs.h"
#include "frmSearch.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {
// Marks as a string, one letter a row in the list's order: M "Mark", U "Unmark".
QString markString(const MessageListModel &m)
{
    QString s;
    for (const MessageRow &r : m.rows())
        s += r.mark == kMarkKeep     ? QLatin1Char('M')
             : r.mark == kMarkDelete ? QLatin1Char('U')
                                     : QLatin1Char('?');
    return s;
}

QString selectedKeys(Desktop &d)
{
    QStringList keys;
    for (int i = 0; i < d.messages->rowCount(); ++i)
        if (d.ListView1->selectionModel()->isRowSelected(i, {}))
            keys << d.messages->row(i).key;
    return keys.join(QLatin1Char(' '));
}

void selectRows(Desktop &d, const QString &mask)
{
    QItemSelection selection;
    for (int i = 0; i < mask.size(); ++i)
        if (mask.at(i) == QLatin1Char('1'))
            selection.select(d.messages->index(i, 0),
                             d.messages->index(i, MessageListModel::ColumnCount - 1));
    d.ListView1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void selectKeys(Desktop &d, const QStringList &keys)
{
    QString mask;
    for (const MessageRow &r : d.messages->rows())
        mask += keys.contains(r.key) ? QLatin1Char('1') : QLatin1Char('0');
    selectRows(d, mask);
}

void verifyCounters(Desktop &d)
{
    const QString marks = markString(*d.messages);
    QCOMPARE(d.messages->deleteCount(), qint64(marks.count(QLatin1Char('U'))));
    QCOMPARE(d.messages->fetchCount(), qint64(marks.count(QLatin1Char('M'))));
    QCOMPARE(d.lblDelete->text(), QStringLiteral("Delete %1").arg(marks.count(QLatin1Char('U'))));
    QCOMPARE(d.lblFetch->text(), QStringLiteral("Fetch %1").arg(marks.count(QLatin1Char('M'))));
}

// Runs body once the dialog that is about to open modally has opened.
void whenDialogOpens(std::function<void(frmSearch &)> body)
{
    whenModalOpens<frmSearch>([body](frmSearch *dialog) {
        body(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}
} // namespace

class TestListState : public QObject {
    Q_OBJECT

    // Five rows, listed as header retrieval lists them.
    void fill(ListTestWindow &w)
    {
        w.addRow(QStringLiteral("carol@x"), QStringLiteral("Special offer"), QStringLiteral("100"),
                 QStringLiteral("Tue, 3"), QStringLiteral("1"));
        w.addRow(QStringLiteral("alice@x"), QStringLiteral("Minutes"), QStringLiteral("9"),
                 QStringLiteral("Mon, 2"));
        w.addRow(QStringLiteral("Bob@x"), QStringLiteral("OFFER ends"), QStringLiteral("10"),
                 QStringLiteral("Wed, 1"), QStringLiteral("3"));
        w.addRow(QStringLiteral("bob@x"), QStringLiteral("Offers inside"), QStringLiteral("1500"),
                 QStringLiteral("Mon, 1"));
        w.addRow(QStringLiteral("dave@x"), QStringLiteral("of fer"), QStringLiteral("0"),
                 QStringLiteral("Thu, 9"), QStringLiteral("2"));
        CommandState::showListLoaded(*w.desktop);
    }

private Q_SLOTS:
    void markCommands_data()
    {
        QTest::addColumn<QString>("marks");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");

        const QString commands[] = {QStringLiteral("cmdToggle"), QStringLiteral("cmdFetch"),
                                    QStringLiteral("cmdDelete")};
        struct Case {
            const char *name, *marks, *selected, *toggled, *fetched, *deleted;
        };
        const Case cases[] = {
            {"no selection", "MUMUM", "00000", "MUMUM", "MUMUM", "MUMUM"},
            {"all Mark", "MMMMM", "01101", "MUUMU", "MMMMM", "MUUMU"},
            {"all Unmark", "UUUUU", "11010", "MMUMU", "MMUMU", "UUUUU"},
            {"mixed", "MMUMU", "11100", "UUMMU", "MMMMU", "UUUMU"},
            {"whole list mixed", "MUMUM", "11111", "UMUMU", "MMMMM", "UUUUU"},
        };
        for (const Case &c : cases) {
            const char *results[] = {c.toggled, c.fetched, c.deleted};
            for (int i = 0; i < 3; ++i)
                QTest::addRow("%s, %s", c.name, qPrintable(commands[i]))
                    << QString::fromLatin1(c.marks) << QString::fromLatin1(c.selected)
                    << commands[i] << QString::fromLatin1(results[i]);
        }
        // The menu items run the same commands.
        QTest::newRow("mixed, mnuToggle") << "MMUMU"
                                          << "11100"
                                          << "mnuToggle"
                                          << "UUMMU";
        QTest::newRow("mixed, mnuFetch") << "MMUMU"
                                         << "11100"
                                         << "mnuFetch"
                                         << "MMMMU";
        QTest::newRow("mixed, mnuDelete") << "MMUMU"
                                          << "11100"
                                          << "mnuDelete"
                                          << "UUUMU";
    }
    void markCommands()
    {
        QFETCH(QString, marks);
        QFETCH(QString, selected);
        QFETCH(QString, command);
        QFETCH(QString, expected);
        ListTestWindow w;
        fill(w);
        Desktop &d = *w.desktop;
        for (int i = 0; i < marks.size(); ++i)
            w.model().setMark(i, marks.at(i) == QLatin1Char('U') ? kMarkDelete : kMarkKeep);
        selectRows(d, selected);

        if (auto *button = d.findChild<QToolButton *>(command))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            d.findChild<QAction *>(command)->trigger();

        QCOMPARE(markString(w.model()), expected);
        verifyCounters(d);
        // Marking leaves the selection alone.
        QString mask;
        for (int i = 0; i < selected.size(); ++i)
            mask += d.ListView1->selectionModel()->isRowSelected(i, {}) ? QLatin1Char('1')
                                                                        : QLatin1Char('0');
        QCOMPARE(mask, selected);
    }

    void selectAllThenDeleteMarksEveryRow()
    {
        ListTestWindow w;
        fill(w);
        Desktop &d = *w.desktop;
        selectRows(d, QStringLiteral("00100"));
        d.mnuSelectAll->trigger();
        QCOMPARE(markString(w.model()), QStringLiteral("MMMMM"));
        QCOMPARE(d.lblDelete->text(), QStringLiteral("Delete 0"));
        QCOMPARE(selectedKeys(d), QStringLiteral("S1 S2 S3 S4 S5"));
        QTest::mouseClick(d.cmdDelete, Qt::LeftButton);
        QCOMPARE(d.lblDelete->text(), QStringLiteral("Delete 5"));
        QCOMPARE(d.lblFetch->text(), QStringLiteral("Fetch 0"));
    }

    void doubleClickAndSpaceToggle()
    {
        ListTestWindow w;
        fill(w);
        Desktop &d = *w.desktop;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        selectRows(d, QStringLiteral("11000"));

        // A plain double-click on a row toggles that row alone.
        const QRect r = d.ListView1->visualRect(w.model().index(3, 1));
        QTest::mouseClick(d.ListView1->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(d.ListView1->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(markString(w.model()), QStringLiteral("MMMUM"));
        verifyCounters(d);

        // The space bar toggles the selection; other keys mark nothing.
        selectRows(d, QStringLiteral("10010"));
        d.ListView1->setFocus();
        QTest::keyClick(d.ListView1, Qt::Key_Space);
        QCOMPARE(markString(w.model()), QStringLiteral("UMMMM"));
        verifyCounters(d);
        QCOMPARE(selectedKeys(d), QStringLiteral("S1 S4"));
        for (Qt::Key key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Delete, Qt::Key_Down})
            QTest::keyClick(d.ListView1, key);
        QCOMPARE(markString(w.model()), QStringLiteral("UMMMM"));
    }

    void emptyListSpaceChangesNothing()
    {
        ListTestWindow w;
        Desktop &d = *w.desktop;
        d.ListView1->setFocus();
        QTest::keyClick(d.ListView1, Qt::Key_Space);
        QCOMPARE(d.lblDelete->text(), QStringLiteral("Delete 0"));
        QCOMPARE(d.lblFetch->text(), QStringLiteral("Fetch 0"));
    }

    void sortOrders_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("order");
        // Equal texts (case ignored: Bob/bob) keep their listed order; the
        // date sorts by its text, not the day it names.
        QTest::newRow("sender") << 1 << "mnuOrderbySender"
                                << "S2 S3 S4 S1 S5";
        QTest::newRow("subject") << 2 << "mnuOrderbySubject"
                                 << "S2 S5 S3 S4 S1";
        QTest::newRow("received") << 3 << "mnuOrderbyDate"
                                  << "S4 S2 S5 S1 S3";
        QTest::newRow("priority") << 4 << "mnuOrderbyPriority"
                                  << "S2 S4 S1 S5 S3";
        // 0K, 9K, 10K, 100K, 1500K by number, through the padded text.
        QTest::newRow("size") << 5 << "mnuOrderbySize"
                              << "S5 S2 S3 S1 S4";
        QTest::newRow("toggle column") << 0 << QString() << "S1 S2 S3 S4 S5";
    }
    void sortOrders()
    {
        QFETCH(int, column);
        QFETCH(QString, menu);
        QFETCH(QString, order);
        // Menu entry and header click give the same order, twice over.
        for (const bool byHeader : {false, true}) {
            if (menu.isEmpty() && !byHeader)
                continue;
            ListTestWindow w;
            fill(w);
            Desktop &d = *w.desktop;
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            for (int pass = 0; pass < 2; ++pass) {
                if (byHeader) {
                    QHeaderView *header = d.ListView1->header();
                    const QPoint at(header->sectionViewportPosition(column) +
                                        header->sectionSize(column) / 2,
                                    header->height() / 2);
                    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
                } else {
                    d.findChild<QAction *>(menu)->trigger();
                }
                QCOMPARE(rowKeys(w.model()), order);
            }
        }
    }

    void marksAndSelectionFollowTheirRows()
    {
        ListTestWindow w;
        fill(w);
        Desktop &d = *w.desktop;
        // S2 and S4 for deletion; S1, S2 and S5 selected.
        w.model().setMark(1, kMarkDelete);
        w.model().setMark(3, kMarkDelete);
        selectKeys(d, {QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S5")});
        d.mnuOrderbySize->trigger();
        QCOMPARE(rowKeys(w.model()), QStringLiteral("S5 S2 S3 S1 S4"));
        QCOMPARE(markString(w.model()), QStringLiteral("MUMMU"));
        QCOMPARE(selectedKeys(d), QStringLiteral("S5 S2 S1"));
        QCOMPARE(w.model().deleteCount(), qint64(2));
        QCOMPARE(w.model().fetchCount(), qint64(3));
        // The view shows each row's own texts after the move.
        QCOMPARE(w.model().index(0, 2).data().toString(), QStringLiteral("of fer"));
        // And the commands work on the moved selection.
        QTest::mouseClick(d.cmdToggle, Qt::LeftButton);
        QCOMPARE(markString(w.model()), QStringLiteral("UMMUU"));
        QCOMPARE(d.lblDelete->text(), QStringLiteral("Delete 3"));
    }

    void draggedColumnSortsByItsOwnKey()
    {
        ListTestWindow w;
        fill(w);
        Desktop &d = *w.desktop;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QHeaderView *header = d.ListView1->header();
        header->moveSection(header->visualIndex(MessageListModel::SizeColumn), 0);
        QCOMPARE(header->logicalIndexAt(
                     header->sectionViewportPosition(MessageListModel::SizeColumn) + 2),
                 int(MessageListModel::SizeColumn));
        // Click the leftmost column on screen, which is now "Size".
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionSize(MessageListModel::SizeColumn) / 2, header->height() / 2));
        QCOMPARE(rowKeys(w.model()), QStringLiteral("S5 S2 S3 S1 S4"));
    }

    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sender");
        QTest::addColumn<QString>("selected");
        QTest::newRow("subject offer") << "offer" << false << "S1 S3 S4";
        QTest::newRow("outer spaces ignored") << "  OFFER " << false << "S1 S3 S4";
        QTest::newRow("inner space counts") << "of fer" << false << "S5";
        QTest::newRow("sender column") << "BOB" << true << "S3 S4";
        QTest::newRow("nothing matches") << "invoice" << false << "";
        // Spaces only is no search: the selection stays.
        QTest::newRow("spaces only") << "   " << false << "S2 S5";
    }
    void find()
    {
        QFETCH(QString, text);
        QFETCH(bool, sender);
        QFETCH(QString, selected);
        ListTestWindow w;
        fill(w);
        Desktop &d = *w.desktop;
        selectKeys(d, {QStringLiteral("S2"), QStringLiteral("S5")});
        bool ran = false;
        whenDialogOpens([&](frmSearch &dialog) {
            ran = true;
            QTest::keyClicks(dialog.txtSearchText, text);
            if (sender)
                QTest::mouseClick(dialog.optSender, Qt::LeftButton);
            QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
        });
        QTest::mouseClick(d.cmdFind, Qt::LeftButton);
        QVERIFY(ran);
        QCOMPARE(selectedKeys(d), selected);
        QCOMPARE(markString(w.model()), QStringLiteral("MMMMM"));
    }

    void findCancelKeepsSelectionAndEachOpeningStartsAfresh()
    {
        ListTestWindow w;
        fill(w);
        Desktop &d = *w.desktop;
        selectKeys(d, {QStringLiteral("S2")});
        int openings = 0;
        whenDialogOpens([&](frmSearch &dialog) {
            ++openings;
            QTest::keyClicks(dialog.txtSearchText, QStringLiteral("offer"));
            QTest::mouseClick(dialog.optSender, Qt::LeftButton);
            QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
        });
        d.mnuFind->trigger();
        QCOMPARE(selectedKeys(d), QStringLiteral("S2"));

        whenDialogOpens([&](frmSearch &dialog) {
            ++openings;
            QCOMPARE(dialog.txtSearchText->text(), QString());
            QVERIFY(dialog.optSubject->isChecked());
            QVERIFY(!dialog.optSender->isChecked());
            QCOMPARE(dialog.focusWidget(), dialog.txtSearchText);
        });
        QTest::mouseClick(d.cmdFind, Qt::LeftButton);
        QCOMPARE(openings, 2);
        QCOMPARE(selectedKeys(d), QStringLiteral("S2"));
    }
};

QTEST_MAIN(TestListState)
#include "tst_liststate.moc"
