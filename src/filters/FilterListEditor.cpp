/*
 * Builds the sender or subject list editor dialog and handles its edits. The constructor lays out
 * the controls, wires them to the handlers and loads the profile's file into a FilterItemList,
 * which keeps the items sorted. Enter and Add insert the typed text. Delete and Remove drop the
 * selected item, and Shift+Delete or a double-click moves it back into the text box. Each of these
 * sets ListChanged. Saving writes the items to the file. The close box, Exit and Escape all go
 * through closeEvent, which asks whether to save while ListChanged is set.
 */
#include "FilterListEditor.h"

#include "FormControls.h"

#include "FilterItemList.h"
#include "FilterListFile.h"
#include "FilterListPath.h"
#include "HelpWindow.h"
#include "MessageBox.h"
#include "Twips.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

FilterListKind FilterListKind::senderList()
{
    return {QStringLiteral("frmSenderList"), QStringLiteral("Sender List"), kSenderListSuffix,
            QStringLiteral(":/icons/cmdSender.svg")};
}

FilterListKind FilterListKind::subjectList()
{
    return {QStringLiteral("frmSubjectList"), QStringLiteral("Subject List"), kSubjectListSuffix,
            QStringLiteral(":/icons/cmdSubject.svg")};
}

// The item model is parented to the dialog, which owns it.
FilterListEditor::FilterListEditor(const FilterListKind &kind, const QString &profile,
                                   QWidget *parent)
    : QDialog(parent), m_path(FilterListPath(profile, kind.suffix)),
      m_items(new FilterItemList(this))
{
    setObjectName(kind.objectName);
    setWindowTitle(kind.caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);

    // The designed places and sizes are the least each control gets; a
    // larger font makes the controls, and with them the dialog, larger,
    // and the list takes whatever room the user gives the dialog.
    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The picture is drawn 8 pixels smaller in each direction than the least size of its label.
    Picture1->setPixmap(QIcon(kind.picture).pixmap(QSize(twips(1095) - 8, twips(1095) - 8)));
    Picture1->setEnabled(false);
    setLeastSize(Picture1, QSize(twips(1095), twips(1095)));

    txtItem = new QLineEdit(this);
    txtItem->setObjectName(QStringLiteral("txtItem"));
    txtItem->setAccessibleName(QStringLiteral("Filter Text"));
    txtItem->setToolTip(QStringLiteral("Press Enter to insert Item into the List below"));
    setLeastSize(txtItem, QSize(twips(4695), twips(375)));
    // The filter turns Enter into onEnter, selects the text on focus-in and trims the text on
    // focus-out.
    txtItem->installEventFilter(this);

    Label1 =
        new QLabel(QStringLiteral("Type the Filter Text in the box above and press Enter."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    setLeastSize(Label1, QSize(twips(4695), twips(255)));
    Label1->setBuddy(txtItem);

    lstItem = new QListView(this);
    lstItem->setObjectName(QStringLiteral("lstItem"));
    lstItem->setAccessibleName(QStringLiteral("Items"));
    lstItem->setToolTip(QStringLiteral("Double Click to extract item from List for editing"));
    setLeastSize(lstItem, QSize(twips(4695), twips(1815)));
    // The model must be set before lstItem->selectionModel() is connected below, because setModel
    // replaces the selection model.
    lstItem->setModel(m_items);
    lstItem->setSelectionMode(QAbstractItemView::SingleSelection);
    // The items cannot be edited in place; all changes go through the text box.
    lstItem->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstItem->setUniformItemSizes(true);
    lstItem->installEventFilter(this);

    const QSize buttonSize(twips(855), twips(375));
    // What Enter in the text box and the Delete key in the list do, as
    // buttons beside them.
    cmdAdd = makeLayoutButton(this, "cmdAdd", QStringLiteral("&Add"), buttonSize,
                              QStringLiteral("Insert the text above into the List (Enter)"));
    cmdRemove = makeLayoutButton(this, "cmdRemove", QStringLiteral("&Remove"), buttonSize,
                                 QStringLiteral("Remove the chosen item from the List (Delete); "
                                                "Shift+Delete takes it out for editing"));
    cmdClearAll = makeLayoutButton(this, "cmdClearAll", QStringLiteral("Clear All"), buttonSize,
                                   QStringLiteral("Clear all items from List"));
    cmdSave = makeLayoutButton(this, "cmdSave", QStringLiteral("Save"), buttonSize,
                               QStringLiteral("Save List to Disk"));
    cmdHelp = makeLayoutButton(this, "cmdHelp", QStringLiteral("Help"), buttonSize);
    cmdExit = makeLayoutButton(this, "cmdExit", QStringLiteral("Exit"), buttonSize,
                               QStringLiteral("Close the list; asks first whether to save "
                                              "changes"));

    // The picture spans rows 0–2 of the first column. The list's row and the middle column take
    // any extra room. A spacer row separates the bottom button row from the rest.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(twips(120), twips(120), twips(120), twips(120));
    grid->setHorizontalSpacing(twips(105));
    grid->setVerticalSpacing(twips(105));
    grid->addWidget(Picture1, 0, 0, 3, 1);
    grid->addWidget(txtItem, 0, 1);
    grid->addWidget(cmdAdd, 0, 2);
    grid->addWidget(Label1, 1, 1);
    grid->addWidget(lstItem, 2, 1);
    grid->addWidget(cmdRemove, 2, 2, Qt::AlignTop);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);
    grid->addItem(new QSpacerItem(0, twips(120)), 3, 0);
    grid->addLayout(buttonRow({cmdClearAll, cmdSave, cmdHelp, cmdExit}), 4, 0, 1, 3);
    // The dialog opens at its designed size, grown to the layout's size hint if a larger font
    // needs more room.
    resize(QSize(twips(6135), twips(3495)).expandedTo(sizeHint()));

    setTabOrder(txtItem, cmdAdd);
    setTabOrder(cmdAdd, lstItem);
    setTabOrder(lstItem, cmdRemove);
    setTabOrder(cmdRemove, cmdClearAll);
    setTabOrder(cmdClearAll, cmdSave);
    setTabOrder(cmdSave, cmdHelp);
    setTabOrder(cmdHelp, cmdExit);
    txtItem->setFocus();

    connect(txtItem, &QLineEdit::textEdited, this, [this](const QString &text) {
        // A single-line box: pasted text ends at its first line break, so no
        // item holds one (it would come back from the file as two items).
        qsizetype lineBreak = 0;
        // Looks for the first CR or LF. For example, pasting "abc\r\ndef" stops at 3, so the box
        // keeps "abc".
        while (lineBreak < text.size() && text[lineBreak] != QLatin1Char('\r') &&
               text[lineBreak] != QLatin1Char('\n'))
            ++lineBreak;
        // setText does not emit textEdited, so this handler does not run again for its own change.
        if (lineBreak < text.size())
            txtItem->setText(text.left(lineBreak));
    });
    connect(cmdAdd, &QPushButton::clicked, this, &FilterListEditor::onEnter);
    connect(cmdRemove, &QPushButton::clicked, this, &FilterListEditor::onRemove);
    // textChanged, unlike textEdited, also fires for setText and clear, so Add follows every
    // change to the box.
    connect(txtItem, &QLineEdit::textChanged, this, &FilterListEditor::showCommands);
    connect(lstItem->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FilterListEditor::showCommands);
    // Emptying the list clears the selection without a word of it.
    connect(m_items, &QAbstractItemModel::modelReset, this, &FilterListEditor::showCommands);
    connect(cmdClearAll, &QPushButton::clicked, this, &FilterListEditor::onClearAll);
    connect(cmdSave, &QPushButton::clicked, this, &FilterListEditor::onSave);
    connect(cmdHelp, &QPushButton::clicked, this,
            [] { HelpWindow::showTopic(HelpWindow::FilterLists); });
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    // A double-click takes the item out for editing, as Shift+Delete does.
    connect(lstItem, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // The clicked row is selected first, because onTakeOut takes the selected item.
        select(index.row());
        onTakeOut();
    });

    // The final showCommands sets the buttons' starting state even though the text box is still
    // empty.
    load();
    showCommands();
}

void FilterListEditor::load()
{
    // Cleared before reading, so the items as loaded count as saved.
    ListChanged = false;
    const FilterListRead list = ReadFilterList(m_path);
    // The items read so far are shown even when the read failed partway.
    m_items->setItems(list.items);
    if (list.failed())
        ShowReadFailure(parentWidget(), list.failure, m_path);
}

bool FilterListEditor::save()
{
    // WriteFilterList gives a failure only when the write did not succeed.
    if (const auto failure = WriteFilterList(m_path, m_items->items())) {
        ShowWriteFailure(this, *failure, m_path);
        // ListChanged stays set, so closing will ask to save again.
        return false;
    }
    ListChanged = false;
    return true;
}

void FilterListEditor::select(int position)
{
    QItemSelectionModel *selection = lstItem->selectionModel();
    // A negative position, such as -1 from selectionAfterTake, leaves nothing selected, and Remove
    // is then disabled.
    if (position < 0) {
        selection->clear();
        return;
    }
    // The current item and the selection move together, and the old selection is dropped.
    selection->setCurrentIndex(m_items->index(position), QItemSelectionModel::ClearAndSelect);
}

void FilterListEditor::onEnter()
{
    // Taken as typed: spaces around the text count here.
    const QString text = txtItem->text();
    // An empty box does nothing; Add is disabled in that case anyway.
    if (text.isEmpty())
        return;
    int position = m_items->findExact(text);
    // An item equal to the text with case ignored is not added again, and ListChanged keeps its
    // value. For example, entering "spam" when "Spam" is listed just selects "Spam".
    if (position < 0) {
        m_items->add(text);
        // Before the add no item was equal, so the search finds the one just inserted.
        position = m_items->findExact(text);
        lstItem->scrollTo(m_items->index(position), QAbstractItemView::PositionAtTop);
        ListChanged = true;
    }
    // Clearing the box fires textChanged, which disables Add before the new item is selected.
    txtItem->clear();
    txtItem->setFocus();
    select(position);
}

void FilterListEditor::onTakeOut()
{
    // With single selection at most one index is selected; none means there is nothing to take.
    const QModelIndexList selected = lstItem->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    const int position = selected.first().row();
    // The item's text replaces whatever was typed in the box.
    txtItem->setText(m_items->takeAt(position));
    select(FilterItemList::selectionAfterTake(position, m_items->rowCount()));
    ListChanged = true;
}

void FilterListEditor::onRemove()
{
    const QModelIndexList selected = lstItem->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    const int position = selected.first().row();
    m_items->takeAt(position);
    select(FilterItemList::selectionAfterTake(position, m_items->rowCount()));
    ListChanged = true;
}

void FilterListEditor::showCommands()
{
    // The buttons mirror what Enter and Delete would do at this moment.
    cmdAdd->setEnabled(!txtItem->text().isEmpty());
    cmdRemove->setEnabled(lstItem->selectionModel()->hasSelection());
}

void FilterListEditor::onClearAll()
{
    // Any answer other than Yes leaves the items untouched.
    if (showMessageBox(this, QStringLiteral("Confirm clear all items in the List?"),
                       BoxIcon::Question, BoxButtons::YesNo,
                       QStringLiteral("Clear List")) != BoxAnswer::Yes)
        return;
    // The model reset triggers showCommands, because the cleared selection sends no signal of its
    // own.
    m_items->clear();
    // Set even when the list was already empty.
    ListChanged = true;
}

void FilterListEditor::onSave()
{
    // A successful save clears ListChanged, so closing asks nothing. A failed save leaves the
    // dialog open.
    if (save())
        close();
}

bool FilterListEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtItem) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Consumed whatever happens: no beep, no default button.
                onEnter();
                // Returning true stops the key from reaching the line edit and the dialog.
                return true;
            }
            break;
        }
        // The select-all is queued so that it runs after a click has placed the cursor, and is not
        // undone by it.
        case QEvent::FocusIn:
            // Not when the window is merely activated again (after a box).
            // Queued: after the line edit has placed its cursor (a click does).
            if (static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason)
                QMetaObject::invokeMethod(txtItem, &QLineEdit::selectAll, Qt::QueuedConnection);
            break;
        case QEvent::FocusOut: {
            // Only when the focus moves within the program: a message box
            // or a menu popping up leaves the text as typed.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                txtItem->setText(trimSpaces(txtItem->text()));
            break;
        }
        default:
            break;
        }
    } else if (watched == lstItem && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked off so that the keypad Delete key acts like the main one.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // Shift+Delete moves the item into the text box for editing.
        if (key->key() == Qt::Key_Delete && modifiers == Qt::ShiftModifier) {
            onTakeOut();
            return true;
        }
        // Delete with no modifier removes the item outright.
        if (key->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
            onRemove();
            return true;
        }
    }
    // Any other event continues as usual.
    return QDialog::eventFilter(watched, event);
}

void FilterListEditor::keyPressEvent(QKeyEvent *event)
{
    // Escape closes as the close box does, through the closing check.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FilterListEditor::closeEvent(QCloseEvent *event)
{
    // With no unsaved changes the dialog closes without asking.
    if (ListChanged) {
        // Answering No closes the dialog and drops the unsaved changes.
        const BoxAnswer answer = showMessageBox(
            this,
            QStringLiteral("Changes not saved to file.") + kCrLf + QStringLiteral("Save now?"),
            BoxIcon::Question, BoxButtons::YesNo, QStringLiteral("Save to File"));
        // A save that was asked for and failed keeps the dialog and its
        // items, so the changes are not lost.
        if (answer == BoxAnswer::Yes && !save()) {
            // Ignoring the event keeps the dialog open with its items.
            event->ignore();
            return;
        }
    }
    // Cleared on every accepted close, so listChanged() reports false afterwards even when the
    // user chose not to save.
    ListChanged = false;
    QDialog::closeEvent(event);
}
