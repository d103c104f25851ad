/*
 * Shows a DeletedMessagesModel made over the profile's junk data. The find box reloads the model
 * with its text, and reload() then makes the first row current. showChosen() runs on each change
 * of the current row and on each model reset or data change, so the preview and the Not Junk
 * button follow the chosen entry. Not Junk and Undo call the model and report what they did in a
 * label beside the buttons. The window widens itself once, when it is first shown.
 */
#include "frmDeletedMessages.h"

#include "CrLf.h"
#include "DeletedMessagesModel.h"
#include "ElidedLabelText.h"
#include "FormControls.h"
#include "MessageBox.h"
#include "Twips.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>

frmDeletedMessages::frmDeletedMessages(ProfileJunk &junk, QWidget *owner)
    : QDialog(owner), m_model(new DeletedMessagesModel(junk, this))
{
    setObjectName(QStringLiteral("frmDeletedMessages"));
    setWindowTitle(QStringLiteral("Deleted Messages"));

    lblFind = new QLabel(QStringLiteral("F&ind:"), this);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    txtFind = new QLineEdit(this);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->setAccessibleName(QStringLiteral("Find"));
    txtFind->setClearButtonEnabled(true);
    txtFind->setToolTip(QStringLiteral("Shows the messages whose sender, subject or first "
                                       "lines hold this text"));
    lblFind->setBuddy(txtFind);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    lstDeleted = new QTreeView(this);
    lstDeleted->setObjectName(QStringLiteral("lstDeleted"));
    lstDeleted->setAccessibleName(QStringLiteral("Deleted messages"));
    lstDeleted->setModel(m_model);
    lstDeleted->setRootIsDecorated(false);
    lstDeleted->setItemsExpandable(false);
    lstDeleted->setUniformRowHeights(true);
    lstDeleted->setAllColumnsShowFocus(true);
    lstDeleted->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstDeleted->setSelectionMode(QAbstractItemView::SingleSelection);
    lstDeleted->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only the subject column stretches; reload() sizes the others to their contents.
    lstDeleted->header()->setStretchLastSection(false);
    lstDeleted->header()->setSectionResizeMode(DeletedMessagesModel::SubjectColumn,
                                               QHeaderView::Stretch);
    lstDeleted->setMinimumSize(twips(7500), twips(2400));

    txtPreview = new QPlainTextEdit(this);
    txtPreview->setObjectName(QStringLiteral("txtPreview"));
    txtPreview->setAccessibleName(QStringLiteral("First lines"));
    txtPreview->setReadOnly(true);
    txtPreview->setMinimumHeight(twips(900));

    cmdNotJunk = makeLayoutButton(this, "cmdNotJunk", QStringLiteral("&Not Junk"),
                                  QSize(twips(1095), twips(375)),
                                  QStringLiteral("Learn that the chosen message was not junk"));
    cmdClose =
        makeLayoutButton(this, "cmdClose", QStringLiteral("Close"), QSize(twips(1095), twips(375)));
    lblNotJunkDone = new QLabel(this);
    lblNotJunkDone->setObjectName(QStringLiteral("lblNotJunkDone"));
    // With an ignored horizontal policy the note's text never widens the button row or the window:
    // it gets only the room the layout gives it.
    lblNotJunkDone->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_done = new ElidedLabelText(lblNotJunkDone);
    cmdUndoNotJunk = makeLayoutButton(this, "cmdUndoNotJunk", QStringLiteral("&Undo"),
                                      QSize(twips(1095), twips(375)),
                                      QStringLiteral("Take back the latest \"Not Junk\""));
    // Stays hidden until a Not Junk succeeds; an undo hides it again.
    cmdUndoNotJunk->hide();

    auto *findRow = new QHBoxLayout;
    findRow->addWidget(lblFind);
    findRow->addWidget(txtFind, 1);
    findRow->addWidget(lblCount);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splDeleted"));
    // Neither the list nor the preview can be dragged down to nothing.
    split->setChildrenCollapsible(false);
    split->addWidget(lstDeleted);
    split->addWidget(txtPreview);
    // Extra height goes three parts to the list and one part to the preview.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto *whole = new QVBoxLayout(this);
    whole->addLayout(findRow);
    whole->addWidget(split, 1);
    auto *buttons = buttonRow({cmdNotJunk, cmdClose});
    // What Not Junk did, at the left, takes the room the row's stretch had.
    buttons->setStretch(0, 0);
    buttons->insertWidget(0, lblNotJunkDone, 1);
    // Undo stands right after the note, before the row's own buttons.
    buttons->insertWidget(1, cmdUndoNotJunk);
    whole->addLayout(buttons);

    connect(txtFind, &QLineEdit::textChanged, this, &frmDeletedMessages::reload);
    connect(lstDeleted->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &frmDeletedMessages::showChosen);
    // A reset or a change in the shown entries refreshes the preview and Not Junk even when the
    // current row stays where it was.
    connect(m_model, &QAbstractItemModel::modelReset, this, &frmDeletedMessages::showChosen);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &frmDeletedMessages::showChosen);
    connect(cmdNotJunk, &QPushButton::clicked, this, &frmDeletedMessages::onNotJunk);
    connect(cmdUndoNotJunk, &QPushButton::clicked, this, &frmDeletedMessages::onUndoNotJunk);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);

    // Fills the list before the window is shown.
    reload();
    txtFind->setFocus();
}

namespace {
// A deleted message as the window names it: its subject, else its sender.
QString shownAs(const JunkDeletedEntry &entry)
{
    const QString name = entry.subject.isEmpty() ? entry.sender : entry.subject;
    // simplified() folds line breaks and runs of spaces into single spaces, so the name fits on
    // the note's one line.
    return QStringLiteral("\u201c%1\u201d").arg(name.simplified());
}
} // namespace

void frmDeletedMessages::reload()
{
    // load() returns false when the list cannot be read; the count and the current row below still
    // follow whatever rows the model then has.
    if (!m_model->load(txtFind->text()))
        showMessageBox(this, QStringLiteral("The list of deleted messages could not be read."),
                       BoxIcon::Critical, BoxButtons::Ok, windowTitle());
    // For example, one row gives "1 message" and none gives "0 messages".
    lblCount->setText(m_model->rowCount() == 1
                          ? QStringLiteral("1 message")
                          : QStringLiteral("%1 messages").arg(m_model->rowCount()));
    // With no rows nothing is made current, and the reset has already cleared the preview.
    if (m_model->rowCount() > 0)
        lstDeleted->setCurrentIndex(m_model->index(0, 0));
    // Done on every reload, because the find text changes what these columns hold.
    for (int c = 0; c < DeletedMessagesModel::ColumnCount; ++c)
        if (c != DeletedMessagesModel::SubjectColumn)
            lstDeleted->resizeColumnToContents(c);
}

void frmDeletedMessages::showChosen()
{
    const QModelIndex current = lstDeleted->currentIndex();
    const bool chosen = current.isValid();
    txtPreview->setPlainText(chosen ? m_model->entry(current.row()).preview : QString());
    // An entry already learned as not junk keeps the button disabled, so the same message is not
    // learned twice.
    cmdNotJunk->setEnabled(chosen && !m_model->entry(current.row()).notJunk);
}

void frmDeletedMessages::onNotJunk()
{
    const QModelIndex current = lstDeleted->currentIndex();
    // Nothing to do when no row is current.
    if (!current.isValid())
        return;
    if (const JunkProblem problem = m_model->notJunk(current.row()); problem.failed()) {
        showMessageBox(this,
                       QStringLiteral("What was learned about this message could not be "
                                      "changed.") +
                           kCrLf + problem.messageText(),
                       BoxIcon::Critical, BoxButtons::Ok, windowTitle());
        return;
    }
    // Set only after a success, and an undo does not clear it again.
    m_learningChanged = true;
    // When lastNotJunk() gives null, neither the note nor Undo is shown.
    if (const JunkDeletedEntry *said = m_model->lastNotJunk()) {
        m_done->setText(QStringLiteral("Learned as not junk: ") + shownAs(*said));
        cmdUndoNotJunk->show();
    }
}

void frmDeletedMessages::onUndoNotJunk()
{
    const JunkDeletedEntry *said = m_model->lastNotJunk();
    if (!said)
        return;
    // Taken before the undo, so the note does not read through the pointer after the model has
    // changed.
    const QString what = shownAs(*said);
    if (const JunkProblem problem = m_model->takeBackNotJunk(); problem.failed()) {
        showMessageBox(this,
                       QStringLiteral("\"Not Junk\" could not be taken back.") + kCrLf +
                           problem.messageText(),
                       BoxIcon::Critical, BoxButtons::Ok, windowTitle());
        return;
    }
    m_done->setText(QStringLiteral("\"Not Junk\" taken back: ") + what);
    // The focus goes back to the list, not on to whatever follows.
    if (cmdUndoNotJunk->hasFocus())
        lstDeleted->setFocus();
    // Hidden only after the focus has moved, because hiding a focused button passes the focus on
    // to the next widget.
    cmdUndoNotJunk->hide();
    // Re-enables Not Junk for the entry that the undo restored.
    showChosen();
}

void frmDeletedMessages::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only on the first showing, when the list has real widths; a later showing keeps the width
    // the user gave the window.
    if (!m_shownOnce) {
        m_shownOnce = true;
        fitColumns();
    }
}

void frmDeletedMessages::fitColumns()
{
    // Every column as wide as its contents, the subject at least as wide
    // as designed, and the window as wide as the list then is.
    QHeaderView *header = lstDeleted->header();
    const QAbstractItemView *view = lstDeleted;
    int columns = 0;
    for (int c = 0; c < DeletedMessagesModel::ColumnCount; ++c)
        columns += c == DeletedMessagesModel::SubjectColumn
                       ? std::clamp(view->sizeHintForColumn(c), twips(3000), twips(6000))
                       : header->sectionSize(c);
    // Both frame edges and the vertical scroll bar are added, so the columns still fit when that
    // bar is shown.
    const int list = columns + 2 * lstDeleted->frameWidth() +
                     lstDeleted->verticalScrollBar()->sizeHint().width();
    // The window grows by what the list lacks: for a window 800 wide, a list 600 wide and a need
    // of 700, the new width is 900.
    int width = this->width() + list - lstDeleted->width();
    if (const QScreen *shown = screen())
        width = std::min(width, shown->availableGeometry().width() * 9 / 10);
    // The window never shrinks here.
    if (width <= this->width())
        return;
    resize(width, height());
    // Wider now: over the middle of the main window again.
    if (parentWidget() && parentWidget()->window()->isVisible())
        centreOver(this, parentWidget());
}
