/*
 * Builds the Find Text dialog over a message list and, on OK, selects the rows whose chosen column
 * contains the typed text. The constructor lays the controls out on a grid and connects OK, Enter
 * in the text box and Cancel. onOK asks RowFinder for the matching rows of the model, passes them
 * to selectOnly on the selection model, and counts them into m_found for foundRows. The model and
 * the selection are held by reference, so both must outlive the dialog.
 */
#include "frmSearch.h"

#include "FormControls.h"

#include "MessageListModel.h"
#include "RowFinder.h"
#include "Twips.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

frmSearch::frmSearch(const MessageListModel &model, QItemSelectionModel &selection, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_model(model), m_selection(selection)
{
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("Find Text"));

    // The designed places and sizes are the least each control gets; a
    // larger font makes the controls, and with them the dialog, larger.
    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFixedSize(twips(615), twips(615));
    Picture1->setPixmap(QIcon(QStringLiteral(":/icons/cmdFind.svg")).pixmap(Picture1->size()));
    Picture1->setEnabled(false);

    Label1 = new QLabel(QStringLiteral("Search for"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    setLeastSize(Label1, QSize(twips(855), twips(255)));
    Label2 = new QLabel(QStringLiteral("Search in"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    setLeastSize(Label2, QSize(twips(855), twips(255)));

    txtSearchText = new QLineEdit(this);
    txtSearchText->setObjectName(QStringLiteral("txtSearchText"));
    setLeastSize(txtSearchText, QSize(twips(2895), twips(285)));
    Label1->setBuddy(txtSearchText);

    optSender = new QRadioButton(QStringLiteral("Sender Column"), this);
    optSender->setObjectName(QStringLiteral("optSender"));
    setLeastSize(optSender, QSize(twips(2055), twips(255)));
    optSubject = new QRadioButton(QStringLiteral("Subject Column"), this);
    optSubject->setObjectName(QStringLiteral("optSubject"));
    setLeastSize(optSubject, QSize(twips(2055), twips(255)));
    // The group makes the two options exclusive, so once Subject is checked exactly one column
    // stays chosen.
    auto *group = new QButtonGroup(this);
    group->addButton(optSender);
    group->addButton(optSubject);
    optSubject->setChecked(true);

    const QSize buttonSize(twips(975), twips(375));
    cmdOK = makeLayoutButton(this, "cmdOK", QStringLiteral("OK"), buttonSize);
    cmdCancel = makeLayoutButton(this, "cmdCancel", QStringLiteral("Cancel"), buttonSize);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(twips(120), twips(240), twips(120), twips(210));
    grid->setHorizontalSpacing(twips(105));
    grid->setVerticalSpacing(twips(105));
    // The picture spans rows 0 to 2 in column 0. Column 2 takes all extra width, and the empty row
    // 3 takes all extra height, which keeps the buttons in row 4 at the bottom.
    grid->addWidget(Picture1, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(Label1, 0, 1);
    grid->addWidget(txtSearchText, 0, 2);
    grid->addWidget(Label2, 1, 1);
    grid->addWidget(optSender, 1, 2);
    grid->addWidget(optSubject, 2, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);
    grid->addLayout(buttonRow({cmdOK, cmdCancel}), 4, 0, 1, 3);

    setTabOrder(txtSearchText, optSender);
    setTabOrder(optSender, optSubject);
    setTabOrder(optSubject, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    txtSearchText->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &frmSearch::onOK);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the text box searches, as OK does.
    connect(txtSearchText, &QLineEdit::returnPressed, this, &frmSearch::onOK);

    // Each dimension is the larger of the designed size and what the controls ask for, so a larger
    // font does not clip them.
    resize(QSize(twips(4815), twips(2145)).expandedTo(sizeHint()));
    centreOver(this, owner);
}

void frmSearch::onOK()
{
    const QString item = txtSearchText->text().trimmed();
    // A text that is empty or only blanks accepts without touching the selection, and m_found
    // stays at -1.
    if (item.isEmpty()) {
        accept();
        return;
    }
    const int column =
        optSender->isChecked() ? MessageListModel::SenderColumn : MessageListModel::SubjectColumn;
    const QItemSelection found = RowFinder::rowsContaining(m_model, column, item);
    RowFinder::selectOnly(m_selection, found);
    // It is reset before counting so that a search with no match reports 0 rather than -1. Each
    // range is a run of rows: rows 2 to 4 and row 7 give 3 + 1 = 4.
    m_found = 0;
    for (const QItemSelectionRange &range : found)
        m_found += range.height();
    accept();
}
