// The sender and subject list editors, through the real dialog offscreen.

#include "FilterListEditor.h"
#include "FilterListFile.h"
#include "FilterListPath.h"
#include "HelpWindow.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// The expected error messages name Home-Sender.dat, so those expectations depend on this profile
// name.
const QString kProfile = QStringLiteral("Home");
// The question asked when an edited list is closed; the Exit and failed-save tests script it.
const QString kSaveQuestion = QStringLiteral("Changes not saved to file.\r\nSave now?");

QString senderPath()
{
    return FilterListPath(kProfile, kSenderListSuffix);
}

// Writes exact bytes, creating the folder first. A failing QVERIFY returns only from this helper.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A missing or unopenable file reads as "<missing>", so it cannot pass for the zero-byte file that
// the cleared-list case expects.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// Counts the key presses that reach a widget other than the one typed in.
class KeyPressCounter : public QObject {
public:
    int count = 0;
    // Returns false so the event is still delivered. Only KeyPress is counted, so a count of zero
    // means the typed-in widget kept every key.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++count;
        return false;
    }
};

// One open editor and its controls.
struct Editor {
    // Owns the dialog. The control pointers below belong to the dialog and are valid only while it
    // lives.
    std::unique_ptr<FilterListEditor> dialog;
    QLineEdit *txtItem = nullptr;
    QListView *lstItem = nullptr;
    QPushButton *cmdClearAll = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdHelp = nullptr;
    QPushButton *cmdExit = nullptr;

    // Controls are found by object name, so renaming them in the editor breaks every test. On a
    // missing control QVERIFY returns from open only, having recorded the failure.
    void open(const FilterListKind &kind = FilterListKind::senderList())
    {
        dialog = std::make_unique<FilterListEditor>(kind, kProfile);
        txtItem = dialog->findChild<QLineEdit *>(QStringLiteral("txtItem"));
        lstItem = dialog->findChild<QListView *>(QStringLiteral("lstItem"));
        cmdClearAll = dialog->findChild<QPushButton *>(QStringLiteral("cmdClearAll"));
        cmdSave = dialog->findChild<QPushButton *>(QStringLiteral("cmdSave"));
        cmdHelp = dialog->findChild<QPushButton *>(QStringLiteral("cmdHelp"));
        cmdExit = dialog->findChild<QPushButton *>(QStringLiteral("cmdExit"));
        QVERIFY(txtItem && lstItem && cmdClearAll && cmdSave && cmdHelp && cmdExit);
        // Waiting until the window is active makes focus checks and key clicks act on a focused
        // window.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    }

    // Display texts of the list's rows in the order shown, which is the sorted order under test.
    QStringList items() const
    {
        QStringList out;
        for (int r = 0; r < lstItem->model()->rowCount(); ++r)
            out << lstItem->model()->index(r, 0).data().toString();
        return out;
    }

    // Row of the first selected index, or -1 when nothing is selected. The list is used with at
    // most one selection.
    int selectedRow() const
    {
        const QModelIndexList selected = lstItem->selectionModel()->selectedIndexes();
        return selected.isEmpty() ? -1 : selected.first().row();
    }

    // ClearAndSelect together with setCurrentIndex leaves exactly this row selected and current,
    // as a user's click would.
    void selectRow(int row)
    {
        lstItem->selectionModel()->setCurrentIndex(lstItem->model()->index(row, 0),
                                                   QItemSelectionModel::ClearAndSelect);
    }

    // Types into the text box and presses Return, the path that adds or finds an item.
    void enter(const QString &text)
    {
        txtItem->setFocus();
        QTest::keyClicks(txtItem, text);
        QTest::keyClick(txtItem, Qt::Key_Return);
    }
};
} // namespace

class TestFilterListEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A fresh TempHome for every test and data row, so list files never carry over between cases.
    void init() { m_home.reset(new TempHome); }

    void loadsSortedWithFocusInText();
    void enterOnExistingItemSelectsIt();
    void enterAddsTextAsTyped_data();
    void enterAddsTextAsTyped();
    void addedItemScrollsToTop();
    void focusOutTrimsFocusInSelects();
    void pastedTextEndsAtLineBreak();
    void takeItemOutForEditing_data();
    void takeItemOutForEditing();
    void addAndRemove_data();
    void addAndRemove();
    void clearAll_data();
    void clearAll();
    void saveWritesSortedList_data();
    void saveWritesSortedList();
    void exitWithChanges_data();
    void exitWithChanges();
    void failedSaveKeepsEditorOpen();
    void unchangedCloseWritesNothing_data();
    void unchangedCloseWritesNothing();
    void unreadableListStillOpens();
    void helpShowsFilterListTopic();

private:
    std::unique_ptr<TempHome> m_home;
};

void TestFilterListEditor::loadsSortedWithFocusInText()
{
    // Input holds a blank line, duplicates, mixed case and leading spaces. The expected list shows
    // all of them kept, in sorted order.
    writeBytes(senderPath(), "pear\r\nApple\r\n\r\napple\r\n  fig\r\npear\r\n");
    ScriptedPrompts prompts;
    Editor e;
    e.open();

    QCOMPARE(e.items(), (QStringList{"", "  fig", "Apple", "apple", "pear", "pear"}));
    QVERIFY(e.txtItem->hasFocus());
    // Loading the file alone must not count as a change.
    QVERIFY(!e.dialog->listChanged());
    VERIFY_PROMPTS(prompts);
}

void TestFilterListEditor::enterOnExistingItemSelectsIt()
{
    writeBytes(senderPath(), "apple\r\nbanana\r\ncherry\r\n");
    ScriptedPrompts prompts;
    Editor e;
    e.open();
    // Watches the dialog and the list. Return typed in the text box must reach neither of them.
    KeyPressCounter others;
    e.dialog->installEventFilter(&others);
    e.lstItem->installEventFilter(&others);
    // Return must not trigger Save.
    QSignalSpy saved(e.cmdSave, &QPushButton::clicked);

    // "BaNaNa" matches the existing "banana" regardless of case. It is selected rather than added,
    // and the box is emptied.
    e.enter(QStringLiteral("BaNaNa"));

    QCOMPARE(e.items(), (QStringList{"apple", "banana", "cherry"}));
    QCOMPARE(e.selectedRow(), 1);
    QCOMPARE(e.txtItem->text(), QString());
    QVERIFY(e.txtItem->hasFocus());
    QVERIFY(!e.dialog->listChanged());
    QCOMPARE(others.count, 0);
    QCOMPARE(saved.count(), 0);
    QVERIFY(e.dialog->isVisible());
    VERIFY_PROMPTS(prompts);
}

void TestFilterListEditor::enterAddsTextAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected");

    // "Banana" falls between apple and cherry, so it lands at row 1 and is selected there.
    QTest::newRow("new item at its sorted place")
        << QStringLiteral("Banana") << QStringList{"apple", "Banana", "cherry"} << 1;
    // Entered at once, the spaces are kept. The leading space sorts the item before the letters.
    QTest::newRow("spaces kept when entered straight away")
        << QStringLiteral("  win ") << QStringList{"  win ", "apple", "cherry"} << 0;
    QTest::newRow("spaces only are an item")
        << QStringLiteral("   ") << QStringList{"   ", "apple", "cherry"} << 0;
    // Empty text adds nothing, selects nothing and leaves the list unchanged.
    QTest::newRow("empty text adds nothing") << QString() << QStringList{"apple", "cherry"} << -1;
}

void TestFilterListEditor::enterAddsTextAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, items);
    QFETCH(int, selected);
    writeBytes(senderPath(), "cherry\r\napple\r\n");
    ScriptedPrompts prompts;
    Editor e;
    e.open();
    KeyPressCounter others;
    e.dialog->installEventFilter(&others);

    e.enter(typed);

    QCOMPARE(e.items(), items);
    QCOMPARE(e.selectedRow(), selected);
    QCOMPARE(e.txtItem->text(), QString());
    QCOMPARE(e.dialog->listChanged(), !typed.isEmpty());
    QCOMPARE(others.count, 0);
    VERIFY_PROMPTS(prompts);
}

void TestFilterListEditor::addedItemScrollsToTop()
{
    QStringList items;
    // Two-digit zero padding, item00 to item59, makes text order equal number order.
    for (int i = 0; i < 60; ++i)
        items << QStringLiteral("item%1").arg(i, 2, 10, QLatin1Char('0'));
    // WriteFilterList returns an empty optional on success, hence the negation.
    QVERIFY(!WriteFilterList(senderPath(), items));
    ScriptedPrompts prompts;
    Editor e;
    e.open();

    // Ignoring case, "ITEM30x" sorts just after item30. Rows 0 to 30 hold item00 to item30, so it
    // lands at row 31.
    e.enter(QStringLiteral("ITEM30x"));

    QCOMPARE(e.selectedRow(), 31);
    // The top-left point of the viewport shows row 31, so the added item was scrolled to the top,
    // not just into view.
    QCOMPARE(e.lstItem->indexAt(QPoint(2, 2)).row(), 31);
    VERIFY_PROMPTS(prompts);
}

void TestFilterListEditor::focusOutTrimsFocusInSelects()
{
    ScriptedPrompts prompts;
    Editor e;
    e.open();
    // Typed without Enter, so the text is still in the box when focus leaves.
    QTest::keyClicks(e.txtItem, QStringLiteral("  win  "));

    // Tab moves focus to cmdAdd. Leaving the box trims the spaces, unlike pressing Enter at once,
    // which keeps them.
    QTest::keyClick(e.txtItem, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdAdd"));
    QCOMPARE(e.txtItem->text(), QStringLiteral("win"));

    e.txtItem->setFocus(Qt::MouseFocusReason);
    // Focusing by mouse selects the whole text. QTRY waits because that can happen after the focus
    // event has been handled.
    QTRY_COMPARE(e.txtItem->selectedText(), QStringLiteral("win"));
    QTest::keyClick(e.txtItem, Qt::Key_Return);
    QCOMPARE(e.items(), QStringList{"win"});
    VERIFY_PROMPTS(prompts);
}

void TestFilterListEditor::pastedTextEndsAtLineBreak()
{
    ScriptedPrompts prompts;
    Editor e;
    e.open();
    // The clipboard holds two CRLF lines with a space before the first break.
    QApplication::clipboard()->setText(QStringLiteral("spam \r\nsecond line\r\n"));

    QTest::keyClick(e.txtItem, Qt::Key_V, Qt::ControlModifier);
    // Only the text before the first line break is pasted. The trailing space is kept.
    QCOMPARE(e.txtItem->text(), QStringLiteral("spam "));
    QTest::keyClick(e.txtItem, Qt::Key_Return);
    QCOMPARE(e.items(), QStringList{"spam "});
    VERIFY_PROMPTS(prompts);
}

void TestFilterListEditor::takeItemOutForEditing_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("selected");

    // modifiers is an int so that -1 can mark the double-click rows.
    const QStringList abc{"a", "b", "c"};
    const int shift = Qt::ShiftModifier;
    // Shift+Delete moves "b" into the box. "c" moves up to row 1 and becomes selected.
    QTest::newRow("middle item: the next is selected")
        << abc << 1 << shift << QStringLiteral("b") << QStringList{"a", "c"} << 1;
    // Removing the last item selects the new last one, "b" at row 1.
    QTest::newRow("last item: the new last is selected")
        << abc << 2 << shift << QStringLiteral("c") << QStringList{"a", "b"} << 1;
    QTest::newRow("only item: nothing left, nothing selected")
        << QStringList{"a"} << 0 << shift << QStringLiteral("a") << QStringList() << -1;
    QTest::newRow("no item selected: nothing happens")
        << abc << -1 << shift << QString() << abc << -1;
    // The extra Ctrl turns the key into something the editor ignores. The selection stays on row
    // 1.
    QTest::newRow("Ctrl+Shift+Delete: nothing happens")
        << abc << 1 << int(Qt::ShiftModifier | Qt::ControlModifier) << QString() << abc << 1;
    // A double-click (modifiers -1) takes out the item clicked, as the
    // list's tooltip says.
    QTest::newRow("double-click on the middle item")
        << abc << 1 << -1 << QStringLiteral("b") << QStringList{"a", "c"} << 1;
    QTest::newRow("double-click on the last item")
        << abc << 2 << -1 << QStringLiteral("c") << QStringList{"a", "b"} << 1;
}

void TestFilterListEditor::takeItemOutForEditing()
{
    QFETCH(QStringList, items);
    QFETCH(int, row);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QStringList, left);
    QFETCH(int, selected);
    QVERIFY(!WriteFilterList(senderPath(), items));
    ScriptedPrompts prompts;
    Editor e;
    e.open();
    // Delete and double-click act only while the list has focus.
    e.lstItem->setFocus();
    if (modifiers < 0) {
        // Row 0 is selected first, so the single click that precedes the double-click really
        // changes the selection to the target row.
        e.selectRow(0);
        const QRect item = e.lstItem->visualRect(e.lstItem->model()->index(row, 0));
        QTest::mouseClick(e.lstItem->viewport(), Qt::LeftButton, {}, item.center());
        QTest::mouseDClick(e.lstItem->viewport(), Qt::LeftButton, {}, item.center());
    } else {
        if (row >= 0)
            e.selectRow(row);
        // The int is converted back into keyboard modifiers; with no row selected the key has
        // nothing to act on.
        QTest::keyClick(e.lstItem, Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
    }

    QCOMPARE(e.txtItem->text(), text);
    QCOMPARE(e.items(), left);
    QCOMPARE(e.selectedRow(), selected);
    // The list counts as changed exactly when an item was taken out.
    QCOMPARE(e.dialog->listChanged(), !text.isEmpty());
    VERIFY_PROMPTS(prompts);
}

// Remove and the Delete key take the selected item away and leave the text
// box as it is; Add does what Enter does. Each is on only while it can act.
void TestFilterListEditor::addAndRemove_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("how"); // "Delete" key or "cmdRemove"
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("selected");
    const QStringList abc{"a", "b", "c"};
    // Plain Delete removes the item like Shift+Delete but leaves the typed text alone. The
    // selection moves the same way.
    QTest::newRow("Delete, middle item") << abc << 1 << "Delete" << QStringList{"a", "c"} << 1;
    QTest::newRow("Delete, last item") << abc << 2 << "Delete" << QStringList{"a", "b"} << 1;
    QTest::newRow("Remove, first item") << abc << 0 << "cmdRemove" << QStringList{"b", "c"} << 0;
    QTest::newRow("Remove, only item")
        << QStringList{"a"} << 0 << "cmdRemove" << QStringList() << -1;
    QTest::newRow("Delete, nothing selected") << abc << -1 << "Delete" << abc << -1;
}

void TestFilterListEditor::addAndRemove()
{
    QFETCH(QStringList, items);
    QFETCH(int, row);
    QFETCH(QString, how);
    QFETCH(QStringList, left);
    QFETCH(int, selected);
    QVERIFY(!WriteFilterList(senderPath(), items));
    ScriptedPrompts prompts;
    Editor e;
    e.open();
    auto *add = e.dialog->findChild<QPushButton *>(QStringLiteral("cmdAdd"));
    auto *remove = e.dialog->findChild<QPushButton *>(QStringLiteral("cmdRemove"));
    QVERIFY(add && remove);
    QCOMPARE(add->text(), QStringLiteral("&Add"));
    QCOMPARE(remove->text(), QStringLiteral("&Remove"));
    // At open the box is empty and nothing is selected, so both buttons start off.
    QVERIFY(!add->isEnabled());
    QVERIFY(!remove->isEnabled());
    QTest::keyClicks(e.txtItem, QStringLiteral("typed"));
    QVERIFY(add->isEnabled());
    if (row >= 0)
        e.selectRow(row);
    // Remove follows the selection, whatever the text box holds.
    QCOMPARE(remove->isEnabled(), row >= 0);
    if (how == QLatin1String("Delete")) {
        e.lstItem->setFocus();
        QTest::keyClick(e.lstItem, Qt::Key_Delete);
    } else {
        QTest::mouseClick(remove, Qt::LeftButton);
    }
    QCOMPARE(e.items(), left);
    QCOMPARE(e.selectedRow(), selected);
    // After a removal, Remove stays on only while a row is still selected.
    QCOMPARE(remove->isEnabled(), selected >= 0);
    QCOMPARE(e.txtItem->text(), QStringLiteral("typed"));
    // Only an actual removal marks the list as changed.
    QCOMPARE(e.dialog->listChanged(), row >= 0);

    // Add puts the text in its sorted place and empties the box, as Enter.
    QTest::mouseClick(add, Qt::LeftButton);
    QVERIFY(e.items().contains(QStringLiteral("typed")));
    QCOMPARE(e.selectedRow(), int(e.items().indexOf(QStringLiteral("typed"))));
    QCOMPARE(e.txtItem->text(), QString());
    // Focus returns to the box, and Add turns off because the box is now empty.
    QVERIFY(e.txtItem->hasFocus());
    QVERIFY(!add->isEnabled());
    QVERIFY(e.dialog->listChanged());
    VERIFY_PROMPTS(prompts);
}

void TestFilterListEditor::clearAll_data()
{
    QTest::addColumn<BoxAnswer>("answer");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("Yes") << BoxAnswer::Yes << QStringList();
    QTest::newRow("No") << BoxAnswer::No << QStringList{"a", "b"};
}

void TestFilterListEditor::clearAll()
{
    QFETCH(BoxAnswer, answer);
    QFETCH(QStringList, items);
    writeBytes(senderPath(), "a\r\nb\r\n");
    ScriptedPrompts prompts;
    // The question is scripted before the editor opens. Clear All asks it, and Yes empties the
    // list while No keeps it.
    prompts.expect(QStringLiteral("Confirm clear all items in the List?"), BoxIcon::Question,
                   BoxButtons::YesNo, QStringLiteral("Clear List"), answer);
    Editor e;
    e.open();

    QTest::mouseClick(e.cmdClearAll, Qt::LeftButton);

    QCOMPARE(e.items(), items);
    QCOMPARE(e.dialog->listChanged(), answer == BoxAnswer::Yes);
    // Clearing only changes the list in the dialog. The file keeps its bytes until saved.
    QCOMPARE(fileBytes(senderPath()), QByteArray("a\r\nb\r\n"));
    VERIFY_PROMPTS(prompts);
}

void TestFilterListEditor::saveWritesSortedList_data()
{
    QTest::addColumn<bool>("subjects");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QByteArray>("after");

    // Save writes items in sorted order, one CRLF per item. The blank item comes first as a bare
    // CRLF, and duplicates stay.
    QTest::newRow("sender list: sorted, duplicates and blanks kept")
        << false << QByteArray("pear\r\nApple\r\n\r\napple\r\npear\r\n") << QStringLiteral("Fig")
        << false << QByteArray("\r\nApple\r\napple\r\nFig\r\npear\r\npear\r\n");
    // The subject list keeps the leading space of " offer", which sorts it before "win".
    QTest::newRow("subject list") << true << QByteArray("win\r\n") << QStringLiteral(" offer")
                                  << false << QByteArray(" offer\r\nwin\r\n");
    // A cleared list is written as an existing zero-byte file. fileBytes would report a missing
    // file as "<missing>".
    QTest::newRow("cleared list: 0 bytes")
        << false << QByteArray("a\r\n") << QString() << true << QByteArray();
}

void TestFilterListEditor::saveWritesSortedList()
{
    QFETCH(bool, subjects);
    QFETCH(QByteArray, before);
    QFETCH(QString, typed);
    QFETCH(bool, clear);
    QFETCH(QByteArray, after);
    const FilterListKind kind =
        subjects ? FilterListKind::subjectList() : FilterListKind::senderList();
    const QString path = FilterListPath(kProfile, kind.suffix);
    // The other kind's file must not be created: each editor writes only its own list.
    const QString other =
        FilterListPath(kProfile, subjects ? kSenderListSuffix : kSubjectListSuffix);
    writeBytes(path, before);
    ScriptedPrompts prompts;
    if (clear)
        prompts.expect(QStringLiteral("Confirm clear all items in the List?"), BoxIcon::Question,
                       BoxButtons::YesNo, QStringLiteral("Clear List"), BoxAnswer::Yes);
    Editor e;
    e.open(kind);
    // Object name and title follow the kind of list.
    QCOMPARE(e.dialog->objectName(),
             subjects ? QStringLiteral("frmSubjectList") : QStringLiteral("frmSenderList"));
    QCOMPARE(e.dialog->windowTitle(),
             subjects ? QStringLiteral("Subject List") : QStringLiteral("Sender List"));
    if (!typed.isEmpty())
        e.enter(typed);
    if (clear)
        QTest::mouseClick(e.cmdClearAll, Qt::LeftButton);

    // A successful Save writes the file, closes the dialog and clears the changed flag.
    QTest::mouseClick(e.cmdSave, Qt::LeftButton);

    QCOMPARE(fileBytes(path), after);
    QVERIFY(!QFileInfo::exists(other));
    QVERIFY(!e.dialog->isVisible());
    QVERIFY(!e.dialog->listChanged());
    VERIFY_PROMPTS(prompts);
}

void TestFilterListEditor::exitWithChanges_data()
{
    QTest::addColumn<BoxAnswer>("answer");
    QTest::addColumn<QByteArray>("after");
    // Answering No discards the added "a" and leaves the file as it was.
    QTest::newRow("No: file untouched") << BoxAnswer::No << QByteArray("b\r\n");
    // Answering Yes writes the list sorted, with "a" before "b".
    QTest::newRow("Yes: file written") << BoxAnswer::Yes << QByteArray("a\r\nb\r\n");
}

void TestFilterListEditor::exitWithChanges()
{
    QFETCH(BoxAnswer, answer);
    QFETCH(QByteArray, after);
    writeBytes(senderPath(), "b\r\n");
    ScriptedPrompts prompts;
    prompts.expect(kSaveQuestion, BoxIcon::Question, BoxButtons::YesNo,
                   QStringLiteral("Save to File"), answer);
    Editor e;
    e.open();
    e.enter(QStringLiteral("a"));

    QTest::mouseClick(e.cmdExit, Qt::LeftButton);

    // Either answer closes the editor and resets its changed state.
    QVERIFY(!e.dialog->isVisible());
    QVERIFY(!e.dialog->listChanged());
    QCOMPARE(fileBytes(senderPath()), after);
    VERIFY_PROMPTS(prompts);
}

void TestFilterListEditor::failedSaveKeepsEditorOpen()
{
    // A file where the data folder should be: no list can be written there.
    writeBytes(m_home->dataDir(), "not a folder");
    // Writing through the blocked folder fails the same way the editor's save will. That gives the
    // exact expected message without hard-coding a platform error.
    const std::optional<FileFailure> failure = WriteFilterList(senderPath(), {"x"});
    QVERIFY(failure);
    const QString failureText = WriteFailureText(*failure, senderPath());
    QVERIFY(failureText.endsWith(QStringLiteral("\r\nOutput to Home-Sender.dat failed.")));

    ScriptedPrompts prompts;
    // Three prompts in order: the error from Save, the question from Exit answered Yes, and the
    // error from that second save.
    prompts.expect(failureText, BoxIcon::Critical, BoxButtons::Ok, QStringLiteral("Error"))
        .expect(kSaveQuestion, BoxIcon::Question, BoxButtons::YesNo, QStringLiteral("Save to File"),
                BoxAnswer::Yes)
        .expect(failureText, BoxIcon::Critical, BoxButtons::Ok, QStringLiteral("Error"));
    Editor e;
    e.open();
    e.enter(QStringLiteral("x"));

    // Save, then Exit answered with Yes: both fail, the editor stays open
    // with the item and its unsaved state.
    QTest::mouseClick(e.cmdSave, Qt::LeftButton);
    QVERIFY(e.dialog->isVisible());
    QTest::mouseClick(e.cmdExit, Qt::LeftButton);
    QVERIFY(e.dialog->isVisible());
    QCOMPARE(e.items(), QStringList{"x"});
    QVERIFY(e.dialog->listChanged());
    VERIFY_PROMPTS(prompts);

    // The user can still leave without saving.
    prompts.expect(kSaveQuestion, BoxIcon::Question, BoxButtons::YesNo,
                   QStringLiteral("Save to File"), BoxAnswer::No);
    // Closing the window asks the same save question as Exit, and answering No lets it close.
    e.dialog->close();
    QVERIFY(!e.dialog->isVisible());
    VERIFY_PROMPTS(prompts);
}

void TestFilterListEditor::unchangedCloseWritesNothing_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("closeBox");
    // Closing through Exit or through the window's close box must both write nothing when nothing
    // changed.
    QTest::newRow("existing list, Exit") << true << false;
    QTest::newRow("existing list, close box") << true << true;
    QTest::newRow("no list, Exit") << false << false;
}

void TestFilterListEditor::unchangedCloseWritesNothing()
{
    QFETCH(bool, exists);
    QFETCH(bool, closeBox);
    if (exists)
        writeBytes(senderPath(), "b\r\na\r\n");
    // The modified time is kept so that a rewrite with identical bytes would still be caught.
    const QDateTime modified = QFileInfo(senderPath()).lastModified();
    ScriptedPrompts prompts;
    Editor e;
    e.open();

    if (closeBox)
        e.dialog->close();
    else
        QTest::mouseClick(e.cmdExit, Qt::LeftButton);

    QVERIFY(!e.dialog->isVisible());
    // When no list existed, closing must not create one.
    QCOMPARE(QFileInfo::exists(senderPath()), exists);
    if (exists) {
        QCOMPARE(fileBytes(senderPath()), QByteArray("b\r\na\r\n"));
        QCOMPARE(QFileInfo(senderPath()).lastModified(), modified);
    }
    VERIFY_PROMPTS(prompts);
}

void TestFilterListEditor::unreadableListStillOpens()
{
    if (!QFileInfo(QStringLiteral("/proc/self/mem")).isFile())
        QSKIP("needs /proc/self/mem");
    // Creates the data folder so the link has a folder to go in.
    QDir().mkpath(m_home->dataDir());
    // An ordinary file whose every read fails, whoever runs the test.
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), senderPath()));
    const FilterListRead read = ReadFilterList(senderPath());
    QVERIFY(read.failed());

    ScriptedPrompts prompts;
    // The read error is shown once while the editor opens.
    prompts.expect(ReadFailureText(read.failure, senderPath()), BoxIcon::Critical, BoxButtons::Ok,
                   QStringLiteral("Error"));
    QVERIFY(ReadFailureText(read.failure, senderPath())
                .endsWith(QStringLiteral("\r\nUnable to access Home-Sender.dat.")));
    Editor e;
    e.open();

    // The editor still opens, showing an empty list that is not counted as changed.
    QVERIFY(e.dialog->isVisible());
    QCOMPARE(e.items(), QStringList());
    QVERIFY(!e.dialog->listChanged());
    VERIFY_PROMPTS(prompts);
}

void TestFilterListEditor::helpShowsFilterListTopic()
{
    ScriptedPrompts prompts;
    Editor e;
    e.open(FilterListKind::subjectList());

    QTest::mouseClick(e.cmdHelp, Qt::LeftButton);

    QVERIFY(HelpWindow::instance());
    // Help opens the page HelpWindow::pageFor gives for 9 and leaves the editor open.
    QCOMPARE(HelpWindow::instance()->currentPage(), QUrl(HelpWindow::pageFor(9)));
    QVERIFY(e.dialog->isVisible());
    // Deletes the window the click created before the test ends.
    delete HelpWindow::instance();
    VERIFY_PROMPTS(prompts);
}

QTEST_MAIN(TestFilterListEditor)
#include "tst_filterlisteditor.moc"
