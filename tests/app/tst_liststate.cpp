// The message list on the real main window: the mark commands with their
// counters and labels, select-all, double-click and the space bar,
// sorting by menu and by column header, and the find dialog.

#include "CommandState.h"
#include "FilterListFile.h"
#include "FilterListPath.h"
#include "ListRows.h"
#include "ListTestWindow.h"
#include "ModalDialogs.h"
#include "PreviewPane.h"
#include "ProfileContext.h"
#include "ScriptedPrompts.h"
#include "frmSearch.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {
// Marks as a string, one letter a row in the list's order: M "Mark", U "Unmark".
QString markString(const MessageListModel &m)
{
    // Any mark other than keep or delete shows as '?', so an unexpected mark fails the comparison
    // instead of passing as M or U.
    QString s;
    for (const MessageRow &r : m.rows())
        s += r.mark == kMarkKeep     ? QLatin1Char('M')
             : r.mark == kMarkDelete ? QLatin1Char('U')
                                     : QLatin1Char('?');
    return s;
}

// Walks the rows in the model's present order, so after a sort the keys come in the order shown,
// e.g. "S5 S2 S1" after Order by Size. With nothing selected the result is an empty string.
QString selectedKeys(Desktop &d)
{
    QStringList keys;
    for (int i = 0; i < d.messages->rowCount(); ++i)
        if (d.ListView1->selectionModel()->isRowSelected(i, {}))
            keys << d.messages->row(i).key;
    return keys.join(QLatin1Char(' '));
}

// mask holds one character per row in present order. Each '1' selects that row across every
// column. ClearAndSelect drops the earlier selection, so "00000" clears it and rows past the
// mask's end end up unselected.
void selectRows(Desktop &d, const QString &mask)
{
    QItemSelection selection;
    for (int i = 0; i < mask.size(); ++i)
        if (mask.at(i) == QLatin1Char('1'))
            selection.select(d.messages->index(i, 0),
                             d.messages->index(i, MessageListModel::ColumnCount - 1));
    d.ListView1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Turns keys into a mask by the rows' present order, so the same keys select the same messages
// after a sort.
void selectKeys(Desktop &d, const QStringList &keys)
{
    QString mask;
    for (const MessageRow &r : d.messages->rows())
        mask += keys.contains(r.key) ? QLatin1Char('1') : QLatin1Char('0');
    selectRows(d, mask);
}

// The expected counts come from the marks themselves. "MUMUM" must give deleteCount 2, fetchCount
// 3 and the labels "Delete 2" and "Fetch 3", so the model's counters and the labels are both held
// to the marks.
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
    // If body leaves the dialog open it is rejected, so the modal call that opened it returns and
    // the code after that call runs.
    whenModalOpens<frmSearch>([body](frmSearch *dialog) {
        body(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}
} // namespace

// Drives the real Desktop through ListTestWindow. Rows take the keys S1, S2, … in the order they
// are added, and every expected key string below relies on that.
class TestListState : public QObject {
    Q_OBJECT

    // Five rows, listed as header retrieval lists them.
    void fill(ListTestWindow &w)
    {
        // The rows differ in the ways each sort must handle. Sizes 100, 9, 10, 1500 and 0 order
        // differently as text and as numbers. Bob@x and bob@x differ only in case. The dates are
        // given in three zones, and one cannot be read. Priorities run from urgent to non-urgent,
        // with one row having none. The subject "of fer" has an inner space.
        w.addRow(QStringLiteral("carol@x"), QStringLiteral("Special offer"), QStringLiteral("100"),
                 QStringLiteral("Fri, 02 Jan 2026 09:00:00 +0000"), QStringLiteral("non-urgent"));
        w.addRow(QStringLiteral("alice@x"), QStringLiteral("Minutes"), QStringLiteral("9"),
                 QStringLiteral("Mon, 01 Dec 2025 10:00:00 +0100"));
        w.addRow(QStringLiteral("Bob@x"), QStringLiteral("OFFER ends"), QStringLiteral("10"),
                 QStringLiteral("Sat, 06 Dec 2025 08:00:00 -0500"), QStringLiteral("urgent"));
        w.addRow(QStringLiteral("bob@x"), QStringLiteral("Offers inside"), QStringLiteral("1500"),
                 QStringLiteral("sometime soon"), QStringLiteral("High"));
        w.addRow(QStringLiteral("dave@x"), QStringLiteral("of fer"), QStringLiteral("0"),
                 QStringLiteral("6 Dec 2025 12:00 GMT"), QStringLiteral("normal"));
        // Puts the window in its list-loaded state. shortcuts_data relies on this to tell items
        // reachable only with a list from those that work without one.
        CommandState::showListLoaded(*w.desktop);
    }

    // fill, and the window shown; false when it did not show.
    bool fillAndShow(ListTestWindow &w)
    {
        fill(w);
        w.desktop->show();
        // Clicks on rows and header sections need the window laid out on screen. Callers fail at
        // once when it never shows.
        return QTest::qWaitForWindowExposed(w.desktop.get());
    }

    // Clicks the middle of the section where the logical column stands now. The click therefore
    // lands on the right column even after sections are moved.
    static void clickHeader(Desktop &d, int column)
    {
        QHeaderView *header = d.ListView1->header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

private Q_SLOTS:
    // Each case gives starting marks, a selection mask and the results of Toggle, Fetch and
    // Delete. For "mixed", marks MMUMU with the first three rows selected: Toggle flips them to
    // UUMMU, Fetch sets them to M giving MMMMU, and Delete sets them to U giving UUUMU. With
    // nothing selected no command changes a mark.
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
            // Three data rows per case, one per command, named "<case>, <command>". The command is
            // an object name looked up below.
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

        // Toolbar commands are QToolButtons and are clicked. A name with no such button is taken
        // as a menu QAction and triggered.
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

    // Select All replaces the single selected row with all five but marks nothing. Delete then
    // marks every row, turning the counters from Delete 0 to Delete 5 and Fetch 0.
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
        QVERIFY(fillAndShow(w));
        Desktop &d = *w.desktop;
        selectRows(d, QStringLiteral("11000"));

        // A plain double-click on a row toggles that row alone.
        const QRect r = d.ListView1->visualRect(w.model().index(3, 1));
        // The single click makes the fourth row alone the selection before the double-click. The
        // first two rows, selected until then, therefore stay M, and only the fourth turns U.
        QTest::mouseClick(d.ListView1->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(d.ListView1->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(markString(w.model()), QStringLiteral("MMMUM"));
        verifyCounters(d);

        // The space bar toggles the selection; other keys mark nothing.
        selectRows(d, QStringLiteral("10010"));
        d.ListView1->setFocus();
        // The first and fourth rows were M and U. Space flips both, giving UMMMM, and leaves them
        // selected.
        QTest::keyClick(d.ListView1, Qt::Key_Space);
        QCOMPARE(markString(w.model()), QStringLiteral("UMMMM"));
        verifyCounters(d);
        QCOMPARE(selectedKeys(d), QStringLiteral("S1 S4"));
        // None of these keys may mark, so the marks stay UMMMM.
        for (Qt::Key key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Down})
            QTest::keyClick(d.ListView1, key);
        QCOMPARE(markString(w.model()), QStringLiteral("UMMMM"));
    }

    void deleteKeyMarksTheSelection()
    {
        ListTestWindow w;
        fill(w);
        Desktop &d = *w.desktop;
        d.ListView1->setFocus();
        selectRows(d, QStringLiteral("01010"));
        // Del marks the selected second and fourth rows for deletion, MMMMM to MUMUM, and keeps
        // the selection.
        QTest::keyClick(d.ListView1, Qt::Key_Delete);
        QCOMPARE(markString(w.model()), QStringLiteral("MUMUM"));
        verifyCounters(d);
        QCOMPARE(selectedKeys(d), QStringLiteral("S2 S4"));
        // Only while the Edit menu's Delete could be chosen: not while a
        // session runs, nor when the menu or the item is off.
        selectRows(d, QStringLiteral("10000"));
        {
            // For the guard's scope a session counts as running. Del on the selected first row
            // does nothing here, nor with the Edit menu or its Delete item disabled below, as the
            // unchanged marks show.
            CommandState::SessionGuard session(d);
            QTest::keyClick(d.ListView1, Qt::Key_Delete);
        }
        d.mnuEdit->menuAction()->setEnabled(false);
        QTest::keyClick(d.ListView1, Qt::Key_Delete);
        d.mnuEdit->menuAction()->setEnabled(true);
        d.mnuDelete->setEnabled(false);
        QTest::keyClick(d.ListView1, Qt::Key_Delete);
        QCOMPARE(markString(w.model()), QStringLiteral("MUMUM"));
    }

    void shortcuts_data()
    {
        // F5 and F1 are checked with no rows listed, the rest with the five rows filled in.
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("listed"); // in the list-loaded state, else the no-list state
        QTest::newRow("F5") << QKeySequence(Qt::Key_F5) << "mnuRetrieveHeader" << false;
        QTest::newRow("Ctrl+F") << QKeySequence(Qt::CTRL | Qt::Key_F) << "mnuFind" << true;
        QTest::newRow("Ctrl+A") << QKeySequence(Qt::CTRL | Qt::Key_A) << "mnuSelectAll" << true;
        QTest::newRow("Ctrl+J") << QKeySequence(Qt::CTRL | Qt::Key_J) << "mnuMarkSuggested" << true;
        QTest::newRow("Ctrl+Q") << QKeySequence(Qt::CTRL | Qt::Key_Q) << "mnuExit" << true;
        QTest::newRow("F1") << QKeySequence(Qt::Key_F1) << "mnuHelpContent" << false;
        // The list's own keys, shown in the menus.
        QTest::newRow("Space") << QKeySequence(Qt::Key_Space) << "mnuToggle" << true;
        QTest::newRow("Del") << QKeySequence(Qt::Key_Delete) << "mnuDelete" << true;
    }
    void shortcuts()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, action);
        QFETCH(bool, listed);
        ListTestWindow w;
        if (listed)
            fill(w);
        Desktop &d = *w.desktop;
        // Nothing is run: only which item the keys reach is seen.
        auto *item = d.findChild<QAction *>(action);
        QVERIFY(item);
        // The menus name the keys, the context menu too.
        QCOMPARE(item->shortcut(), keys);
        QVERIFY(item->isShortcutVisibleInContextMenu());
        // With every slot cut off from triggered, the keys run no command. The spy only counts
        // that they reached this item.
        QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
        QSignalSpy triggered(item, &QAction::triggered);
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.ListView1->setFocus();
        // Exactly one trigger: the keys reach the item once while the list has focus.
        QTest::keySequence(&d, keys);
        QCOMPARE(triggered.count(), 1);
    }

    void shortcutsOfADisabledMenuDoNothing()
    {
        ListTestWindow w;
        fill(w);
        Desktop &d = *w.desktop;
        // The rows are there, but the Edit menu is not: as while locked.
        d.mnuEdit->menuAction()->setEnabled(false);
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.ListView1->setFocus();
        // findOpened stays false unless a find dialog opens. If one does, it is rejected at once
        // so the key press returns.
        bool findOpened = false;
        whenModalOpens<frmSearch>(
            [&](frmSearch *dialog) {
                findOpened = true;
                dialog->reject();
            },
            1);
        QTest::keySequence(&d, QKeySequence(Qt::CTRL | Qt::Key_F));
        QVERIFY(!findOpened);
        QTest::keySequence(&d, QKeySequence(Qt::CTRL | Qt::Key_A));
        // Ctrl+A selected nothing while the Edit menu was off.
        QCOMPARE(selectedKeys(d), QString());
    }

    void contextMenuOffersTheEditCommands()
    {
        ListTestWindow w;
        QVERIFY(fillAndShow(w));
        Desktop &d = *w.desktop;
        QWidget *viewport = d.ListView1->viewport();
        selectRows(d, QStringLiteral("10000"));

        // Runs open, which asks for the context menu; chooses chosen in the
        // menu and returns the menu's items, or nothing when no menu came.
        const auto openMenu = [&](const std::function<void()> &open, const QString &chosen) {
            QStringList items;
            // The menu runs inside open(), and open() returns only after the menu is gone. A 10 ms
            // timer therefore does the work from within: it waits for the popup and records each
            // item's object name, with "-" for a separator. It then clicks chosen, or closes the
            // menu.
            QTimer poll;
            connect(&poll, &QTimer::timeout, &poll, [&] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                poll.stop();
                for (QAction *a : menu->actions()) {
                    items << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
                    // The menu bar's own items, not copies of them: what
                    // locks those locks these.
                    if (!a->isSeparator() && a != d.findChild<QAction *>(a->objectName()))
                        items << QStringLiteral("(a copy)");
                }
                if (QAction *action = d.findChild<QAction *>(chosen))
                    QTest::mouseClick(menu, Qt::LeftButton, {},
                                      menu->actionGeometry(action).center());
                else
                    menu->close();
            });
            poll.start(10);
            open();
            return items.join(QLatin1Char(' '));
        };
        // Returns a call that sends a mouse context-menu request at a point of the list's
        // viewport, straight to the viewport.
        const auto rightClickAt = [&](QPoint at) {
            return [&, at] {
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
                QApplication::sendEvent(viewport, &event);
            };
        };
        // Aims at the centre of a row's third column, which lies on that row.
        const auto rightClickOnRow = [&](int row) {
            return rightClickAt(d.ListView1->visualRect(w.model().index(row, 2)).center());
        };
        // A keyboard request. The cases below set a current row before using it; with no current
        // row it brings no menu.
        const auto menuKey = [&] {
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                    d.ListView1->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(d.ListView1, &event);
        };

        // A right-click on a row outside the selection makes it the selection.
        QCOMPARE(openMenu(rightClickOnRow(2), QStringLiteral("mnuDelete")),
                 QStringLiteral(
                     "mnuToggle mnuFetch mnuDelete mnuMarkSuggested mnuTrustSender - mnuSelectAll "
                     "mnuFind"));
        // The third row lay outside the selection of the first row. It became the selection alone,
        // and Delete marked it: MMMMM to MMUMM.
        QCOMPARE(markString(w.model()), QStringLiteral("MMUMM"));
        QCOMPARE(selectedKeys(d), QStringLiteral("S3"));
        verifyCounters(d);
        // On a selected row the selection stays.
        selectRows(d, QStringLiteral("11100"));
        // The second row is inside the selection of the first three, so Toggle flips all three:
        // MMU becomes UUM.
        openMenu(rightClickOnRow(1), QStringLiteral("mnuToggle"));
        QCOMPARE(markString(w.model()), QStringLiteral("UUMMM"));
        openMenu(rightClickOnRow(0), QStringLiteral("mnuSelectAll"));
        QCOMPARE(selectedKeys(d), QStringLiteral("S1 S2 S3 S4 S5"));
        // From the keyboard, over the current row.
        selectRows(d, QStringLiteral("00001"));
        d.ListView1->selectionModel()->setCurrentIndex(w.model().index(4, 0),
                                                       QItemSelectionModel::NoUpdate);
        // The keyboard menu acts on the selected fifth row: Delete turns UUMMM into UUMMU.
        openMenu(menuKey, QStringLiteral("mnuDelete"));
        QCOMPARE(markString(w.model()), QStringLiteral("UUMMU"));
        verifyCounters(d);

        // Shift+F10 too, as the menu key (which the platform turns into the
        // keyboard's request above).
        d.ListView1->setFocus();
        selectRows(d, QStringLiteral("00010"));
        d.ListView1->selectionModel()->setCurrentIndex(w.model().index(3, 0),
                                                       QItemSelectionModel::NoUpdate);
        // With the fourth row selected and current, Delete from this menu turns UUMMU into UUMUU.
        QCOMPARE(openMenu([&] { QTest::keyClick(d.ListView1, Qt::Key_F10, Qt::ShiftModifier); },
                          QStringLiteral("mnuDelete")),
                 QStringLiteral(
                     "mnuToggle mnuFetch mnuDelete mnuMarkSuggested mnuTrustSender - mnuSelectAll "
                     "mnuFind"));
        QCOMPARE(markString(w.model()), QStringLiteral("UUMUU"));

        // No menu off the rows, nor while the Edit menu is off.
        const QString marks = markString(w.model());
        const QRect last = d.ListView1->visualRect(w.model().index(4, 2));
        // No row lies three row heights below the last one, so no menu opens and the empty string
        // comes back.
        QCOMPARE(openMenu(rightClickAt(last.center() + QPoint(0, 3 * last.height())), QString()),
                 QString());
        // With no current row, the keyboard request opens no menu.
        d.ListView1->selectionModel()->clearCurrentIndex();
        QCOMPARE(openMenu(menuKey, QString()), QString());
        {
            // A running session holds the Edit menu's commands, here too.
            CommandState::SessionGuard session(d);
            QCOMPARE(openMenu(rightClickOnRow(3), QString()), QString());
            QCOMPARE(openMenu(menuKey, QString()), QString());
        }
        d.mnuEdit->menuAction()->setEnabled(false);
        QCOMPARE(openMenu(rightClickOnRow(3), QString()), QString());
        // None of the refused requests changed a mark.
        QCOMPARE(markString(w.model()), marks);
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
        // Sender ascending runs alice (S2), Bob and bob (S3, S4), carol (S1), dave (S5).
        // Descending reverses that, but S3 stays before S4, since equal texts keep their listed
        // order in both directions.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("ascending");
        // Ties keep their listed order in descending rows too. S2, with no priority, and S5,
        // normal, rank alike and stay S2 then S5 either way.
        QTest::addColumn<QString>("descending");
        // Equal texts (case ignored: Bob/bob) keep their listed order either way.
        QTest::newRow("sender") << 1 << "mnuOrderbySender"
                                << "S2 S3 S4 S1 S5"
                                << "S5 S1 S3 S4 S2";
        // Subject ascending, case ignored: Minutes, of fer, OFFER ends, Offers inside, Special
        // offer. Received is compared in UTC. S2 is earliest. S5 at 12:00 GMT comes before S3,
        // whose 08:00 -0500 is 13:00 UTC. S1 is latest. The unreadable S4 is last in both
        // directions.
        QTest::newRow("subject") << 2 << "mnuOrderbySubject"
                                 << "S2 S5 S3 S4 S1"
                                 << "S1 S4 S3 S5 S2";
        // By the instant, zones counted; the date that cannot be read last.
        QTest::newRow("received") << 3 << "mnuOrderbyDate"
                                  << "S2 S5 S3 S1 S4"
                                  << "S1 S3 S5 S2 S4";
        // urgent, High, (none) and normal alike, non-urgent.
        QTest::newRow("priority") << 4 << "mnuOrderbyPriority"
                                  << "S3 S4 S2 S5 S1"
                                  << "S1 S2 S5 S4 S3";
        // 0K, 9K, 10K, 100K, 1500K by number.
        QTest::newRow("size") << 5 << "mnuOrderbySize"
                              << "S5 S2 S3 S1 S4"
                              << "S4 S1 S3 S2 S5";
        // By score; the row without one last.
        QTest::newRow("junk") << 6 << "mnuOrderbyJunk"
                              << "S2 S5 S3 S1 S4"
                              << "S1 S3 S5 S2 S4";
    }
    void sortOrders()
    {
        QFETCH(int, column);
        QFETCH(QString, menu);
        QFETCH(QString, ascending);
        QFETCH(QString, descending);
        ListTestWindow w;
        QVERIFY(fillAndShow(w));
        Desktop &d = *w.desktop;
        // S4 has no entry and gets -1, meaning no score. Ascending by score gives S2 3, S5 10, S3
        // 50, S1 97, then S4, which stays last descending too.
        const QHash<QString, int> scores{{"S1", 97}, {"S2", 3}, {"S3", 50}, {"S5", 10}};
        w.model().setScorer(
            [&scores](MessageRow &row) { row.junkPercent = scores.value(row.key, -1); });
        // Both calls run before the first sort, so each row holds its score from the map when the
        // Junk column is ordered.
        w.model().rescoreRows();
        w.model().scoreWaitingRows();
        QHeaderView *header = d.ListView1->header();
        // No column is ordered until a sort command runs.
        QCOMPARE(header->sortIndicatorSection(), -1);
        QAction *item = d.findChild<QAction *>(menu);
        QVERIFY(item);
        // Every sort is in the Sort menu, with its access key.
        QVERIFY2(item->text().contains(QLatin1Char('&')), qPrintable(item->text()));
        // Checks the rows' order and the header's indicator. It also checks that the Sort menu has
        // only this item and the matching direction checked.
        const auto verifyOrder = [&](Qt::SortOrder order, const QString &keys) {
            QCOMPARE(rowKeys(w.model()), keys);
            QCOMPARE(header->sortIndicatorSection(), column);
            QCOMPARE(header->sortIndicatorOrder(), order);
            // The Sort menu shows the column and the direction in force.
            QVERIFY(item->isChecked());
            for (QAction *other : d.mnuSort->actions())
                if (other != item && other != d.mnuSortAscending && other != d.mnuSortDescending)
                    QVERIFY2(!other->isChecked(), qPrintable(other->objectName()));
            QCOMPARE(d.mnuSortAscending->isChecked(), order == Qt::AscendingOrder);
            QCOMPARE(d.mnuSortDescending->isChecked(), order == Qt::DescendingOrder);
        };
        // The menu item sorts ascending; chosen again, it turns the order
        // round, and back. The direction items set the direction.
        const std::pair<Qt::SortOrder, QString> byMenu[] = {{Qt::AscendingOrder, ascending},
                                                            {Qt::DescendingOrder, descending},
                                                            {Qt::AscendingOrder, ascending}};
        for (const auto &[order, keys] : byMenu) {
            item->trigger();
            verifyOrder(order, keys);
        }
        d.mnuSortDescending->trigger();
        verifyOrder(Qt::DescendingOrder, descending);
        d.mnuSortAscending->trigger();
        verifyOrder(Qt::AscendingOrder, ascending);
        // Ordering by another column first makes the next header click on this column a fresh
        // ascending sort, not a turn of the present order. The Sender rows use Subject for that.
        d.mnuOrderbySender->trigger();
        if (column == MessageListModel::SenderColumn)
            d.mnuOrderbySubject->trigger();
        // A header click sorts ascending; the next click on the same
        // header turns the order round, and the one after back again.
        const std::pair<Qt::SortOrder, QString> clicks[] = {{Qt::AscendingOrder, ascending},
                                                            {Qt::DescendingOrder, descending},
                                                            {Qt::AscendingOrder, ascending}};
        for (const auto &[order, keys] : clicks) {
            clickHeader(d, column);
            verifyOrder(order, keys);
        }
        // Emptying the list ends its order.
        CommandState::ResetDesktop(d);
        // After ResetDesktop the header shows no sort and no Sort item is checked.
        QCOMPARE(header->sortIndicatorSection(), -1);
        QVERIFY(!item->isChecked() && !d.mnuSortAscending->isChecked() &&
                !d.mnuSortDescending->isChecked());
    }

    // The marks column has no order of its own: a click on its header
    // leaves the rows, and the order shown, as they are.
    void toggleHeaderDoesNotSort()
    {
        ListTestWindow w;
        QVERIFY(fillAndShow(w));
        Desktop &d = *w.desktop;
        QHeaderView *header = d.ListView1->header();
        // A click on the marks column leaves the listed order S1 to S5 and sets no indicator.
        clickHeader(d, MessageListModel::ToggleColumn);
        QCOMPARE(rowKeys(w.model()), QStringLiteral("S1 S2 S3 S4 S5"));
        QCOMPARE(header->sortIndicatorSection(), -1);
        d.mnuOrderbySize->trigger();
        // With Size ascending in force, the same click keeps both the order and the indicator.
        clickHeader(d, MessageListModel::ToggleColumn);
        QCOMPARE(rowKeys(w.model()), QStringLiteral("S5 S2 S3 S1 S4"));
        QCOMPARE(header->sortIndicatorSection(), int(MessageListModel::SizeColumn));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    }

    void headerSortsOnlyWhenTheSortMenuCould()
    {
        ListTestWindow w;
        QVERIFY(fillAndShow(w));
        Desktop &d = *w.desktop;
        // With the Sort menu off, neither the header click nor the menu item sorts. The rows stay
        // in listed order with no indicator.
        d.mnuSort->menuAction()->setEnabled(false); // as while the list is locked
        clickHeader(d, MessageListModel::SizeColumn);
        d.mnuOrderbySize->trigger();
        QCOMPARE(rowKeys(w.model()), QStringLiteral("S1 S2 S3 S4 S5"));
        QCOMPARE(d.ListView1->header()->sortIndicatorSection(), -1);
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
        // Size ascending gives S5 S2 S3 S1 S4. The marks of S2 and S4 move with their rows, giving
        // MUMMU, and the selection reads S5 S2 S1 in the new order.
        d.mnuOrderbySize->trigger();
        QCOMPARE(rowKeys(w.model()), QStringLiteral("S5 S2 S3 S1 S4"));
        QCOMPARE(markString(w.model()), QStringLiteral("MUMMU"));
        QCOMPARE(selectedKeys(d), QStringLiteral("S5 S2 S1"));
        // And back the other way.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // A header click on the column already ordered turns it round: S4 S1 S3 S2 S5, marks
        // UMMUM.
        clickHeader(d, MessageListModel::SizeColumn);
        QCOMPARE(rowKeys(w.model()), QStringLiteral("S4 S1 S3 S2 S5"));
        QCOMPARE(markString(w.model()), QStringLiteral("UMMUM"));
        QCOMPARE(selectedKeys(d), QStringLiteral("S1 S2 S5"));
        // Choosing Order by Size again turns the order back to ascending, S5 S2 S3 S1 S4. The
        // counts stay at 2 to delete and 3 to fetch.
        d.mnuOrderbySize->trigger();
        QCOMPARE(w.model().deleteCount(), qint64(2));
        QCOMPARE(w.model().fetchCount(), qint64(3));
        // The view shows each row's own texts after the move.
        QCOMPARE(w.model().index(0, 2).data().toString(), QStringLiteral("of fer"));
        // And the commands work on the moved selection.
        QTest::mouseClick(d.cmdToggle, Qt::LeftButton);
        // Toggle flips the selected S5, S2 and S1, giving U M M U U in present order, with three
        // rows now marked for deletion.
        QCOMPARE(markString(w.model()), QStringLiteral("UMMUU"));
        QCOMPARE(d.lblDelete->text(), QStringLiteral("Delete 3"));
    }

    void draggedColumnSortsByItsOwnKey()
    {
        ListTestWindow w;
        QVERIFY(fillAndShow(w));
        Desktop &d = *w.desktop;
        QHeaderView *header = d.ListView1->header();
        // Drags Size to the leftmost visual position. The check confirms the header still maps
        // that spot to the Size column.
        header->moveSection(header->visualIndex(MessageListModel::SizeColumn), 0);
        QCOMPARE(header->logicalIndexAt(
                     header->sectionViewportPosition(MessageListModel::SizeColumn) + 2),
                 int(MessageListModel::SizeColumn));
        // Click the leftmost column on screen, which is now "Size".
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionSize(MessageListModel::SizeColumn) / 2, header->height() / 2));
        // The result is size ascending, S5 S2 S3 S1 S4. The click sorted by Size, not by the
        // column that first stood at that spot.
        QCOMPARE(rowKeys(w.model()), QStringLiteral("S5 S2 S3 S1 S4"));
    }

    // What a command selects is what the user sees: Find, the filter lists
    // and a sort make the first selected row current, scrolled into view
    // and shown in the preview, so that Space or Del acts on rows on
    // screen. Find and the lists say in the status line what they did.
    void selectedRowsComeIntoView_data()
    {
        // Each command runs on 200 rows where only S150 and S180, far below the first screen, can
        // match. current is the key expected to be current afterwards.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("senderList"); // "none": no file
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("current"); // the key of the current row; empty: as before
        // Find for "win" matches the subjects "Win 150" and "Win 180", case ignored. S150 comes
        // first and becomes current.
        QTest::newRow("find") << "find" << QStringList{"none"} << "Find: 2 rows selected"
                              << "S150";
        QTest::newRow("find, nothing")
            << "find nothing" << QStringList{"none"} << "Find: 0 rows selected"
            << "";
        // The list matches the whole sender, address included, though the
        // list shows the name.
        QTest::newRow("sender list") << "sender list" << QStringList{"SPAM.example", "nobody"}
                                     << "Sender List: 2 rows selected"
                                     << "S150";
        // Only S150's address contains ann@spam, so one row is selected and the status says "row",
        // not "rows".
        QTest::newRow("sender list, one row")
            << "sender list" << QStringList{"ann@spam"} << "Sender List: 1 row selected"
            << "S150";
        // An empty list file and no file at all give different status texts. Neither changes the
        // current row.
        QTest::newRow("empty sender list")
            << "sender list" << QStringList{} << "Sender List is empty"
            << "";
        QTest::newRow("no sender list")
            << "sender list" << QStringList{"none"} << "No Sender List for profile Home"
            << "";
        // Descending by size puts 180 before 150, so S180 becomes current. The status line keeps
        // "Offline".
        QTest::newRow("sort") << "sort" << QStringList{"none"} << "Offline"
                              << "S180";
    }
    void selectedRowsComeIntoView()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, senderList);
        QFETCH(QString, status);
        QFETCH(QString, current);
        ListTestWindow w;
        w.profiles.CurrentProfile = QStringLiteral("Home");
        w.profiles.settings.PreviewLines = 3;
        // Row n has size n. Only rows 150 and 180 have senders at spam.example and subjects
        // starting "Win".
        for (int n = 1; n <= 200; ++n) {
            const QString sender = n == 150   ? QStringLiteral("Ann <ann@spam.example>")
                                   : n == 180 ? QStringLiteral("Bea <bea@spam.example>")
                                              : QStringLiteral("s%1@x").arg(n);
            w.addRow(sender,
                     n == 150 || n == 180 ? QStringLiteral("Win %1").arg(n)
                                          : QStringLiteral("Subject %1").arg(n),
                     QString::number(n));
        }
        CommandState::showListLoaded(*w.desktop);
        Desktop &d = *w.desktop;
        d.refreshProfileControls();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The sender list is written for profile Home before the command runs. "none" leaves it
        // unwritten, so the no-list case finds no file.
        if (senderList != QStringList{"none"})
            QVERIFY(!WriteFilterList(FilterListPath(QStringLiteral("Home"), kSenderListSuffix),
                                     senderList));
        // The first row is current and in view; the matching rows are not.
        d.ListView1->setCurrentIndex(w.model().index(0, 0));
        QTreeView *list = d.ListView1;
        const QRect viewport = list->viewport()->rect();
        // S150 starts outside the viewport, so the later check that the current row lies inside
        // shows that the list scrolled.
        QVERIFY(!viewport.intersects(list->visualRect(w.model().index(149, 0))));

        ScriptedPrompts prompts;
        if (command.startsWith(QLatin1String("find"))) {
            whenDialogOpens([&](frmSearch &dialog) {
                QTest::keyClicks(dialog.txtSearchText, command == QLatin1String("find")
                                                           ? QStringLiteral("win")
                                                           : QStringLiteral("invoice"));
                QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
            });
            d.mnuFind->trigger();
        } else if (command == QLatin1String("sender list")) {
            d.mnuApplySenderList->trigger();
        } else {
            // Rows 150 and 180 selected, the first row current; Order by
            // Size, descending, puts 180 first.
            selectKeys(d, {QStringLiteral("S150"), QStringLiteral("S180")});
            list->selectionModel()->setCurrentIndex(w.model().index(0, 0),
                                                    QItemSelectionModel::NoUpdate);
            d.mnuOrderbySize->trigger();
            d.mnuSortDescending->trigger();
        }
        // No box is expected for any of these commands. What they did shows in the status line.
        VERIFY_PROMPTS(prompts);
        QCOMPARE(d.lblConnectStatus->text(), status);
        const QModelIndex now = list->currentIndex();
        // With nothing selected, the current row is left where it was, at the top.
        if (current.isEmpty()) {
            QCOMPARE(now.row(), 0); // nothing selected: the current row stays
            return;
        }
        // The current row must be a selected one, lie wholly inside the viewport measured before,
        // and be the row shown in the preview.
        QCOMPARE(w.model().row(now.row()).key, current);
        QVERIFY(list->selectionModel()->isRowSelected(now.row(), {}));
        QVERIFY(viewport.contains(list->visualRect(now)));
        QCOMPARE(d.txtPreview->shownRow(), now.row());
    }

    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sender");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("byEnter");
        // Subject search ignores case: "offer" hits S1, S3 and S4 and replaces the earlier
        // selection of S2 and S5.
        QTest::newRow("subject offer") << "offer" << false << "S1 S3 S4" << false;
        QTest::newRow("outer spaces ignored") << "  OFFER " << false << "S1 S3 S4" << false;
        // "of fer" with its inner space matches only S5's subject.
        QTest::newRow("inner space counts") << "of fer" << false << "S5" << false;
        // With Sender chosen, "BOB" matches both Bob@x and bob@x.
        QTest::newRow("sender column") << "BOB" << true << "S3 S4" << false;
        // A search that matches nothing leaves nothing selected.
        QTest::newRow("nothing matches") << "invoice" << false << "" << false;
        // Spaces only is no search: the selection stays.
        QTest::newRow("spaces only") << "   " << false << "S2 S5" << false;
        // Enter in the text box is OK.
        QTest::newRow("by Enter") << "offer" << false << "S1 S3 S4" << true;
        QTest::newRow("spaces only, by Enter") << "   " << false << "S2 S5" << true;
    }
    void find()
    {
        QFETCH(QString, text);
        QFETCH(bool, sender);
        QFETCH(QString, selected);
        QFETCH(bool, byEnter);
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
            if (byEnter)
                QTest::keyClick(dialog.txtSearchText, Qt::Key_Return);
            else
                QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
            // OK and Enter both close the dialog, whether or not anything matched.
            QVERIFY(!dialog.isVisible());
        });
        QTest::mouseClick(d.cmdFind, Qt::LeftButton);
        QVERIFY(ran);
        QCOMPARE(selectedKeys(d), selected);
        // Find only selects; no mark changes.
        QCOMPARE(markString(w.model()), QStringLiteral("MMMMM"));
    }

    void findCancelKeepsSelectionAndEachOpeningStartsAfresh()
    {
        ListTestWindow w;
        fill(w);
        Desktop &d = *w.desktop;
        selectKeys(d, {QStringLiteral("S2")});
        int openings = 0;
        // The first opening types text, picks Sender and then cancels, so the selection stays S2.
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
            // The second opening shows none of the first one's choices: the text is empty, Subject
            // is chosen and focus is in the text box.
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
