#include "frmSearch.h"

#include "FormControls.h"

#include "MessageListModel.h"
#include "RowFinder.h"
#include "Twips.h"

#include <QButtonGroup>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

frmSearch::frmSearch(const MessageListModel &model, QItemSelectionModel &selection, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint |
                         Qt::CustomizeWindowHint),
      m_model(model), m_selection(selection)
{
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("Find Text"));
    setFixedSize(twips(4815), twips(2145));

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twipsRect(120, 240, 615, 615));
    Picture1->setPixmap(QIcon(QStringLiteral(":/icons/cmdFind.svg")).pixmap(Picture1->size()));
    Picture1->setEnabled(false);

    Label1 = new QLabel(QStringLiteral("Search for"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The labels reach to the fields beside them, so that their captions
    // are not cut off in a font wider than the one the layout was made for.
    Label1->setGeometry(twipsRect(840, 240, 945, 255));
    Label2 = new QLabel(QStringLiteral("Search in"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(twipsRect(840, 720, 945, 255));

    txtSearchText = new QLineEdit(this);
    txtSearchText->setObjectName(QStringLiteral("txtSearchText"));
    txtSearchText->setGeometry(twipsRect(1800, 240, 2895, 285));
    Label1->setBuddy(txtSearchText);

    optSender = new QRadioButton(QStringLiteral("Sender Column"), this);
    optSender->setObjectName(QStringLiteral("optSender"));
    optSender->setGeometry(twipsRect(1800, 720, 2055, 255));
    optSubject = new QRadioButton(QStringLiteral("Subject Column"), this);
    optSubject->setObjectName(QStringLiteral("optSubject"));
    optSubject->setGeometry(twipsRect(1800, 1080, 2055, 255));
    auto *group = new QButtonGroup(this);
    group->addButton(optSender);
    group->addButton(optSubject);
    optSubject->setChecked(true);

    cmdOK = makeButton(this, "cmdOK", QStringLiteral("OK"), twipsRect(2640, 1560, 975, 375));
    cmdCancel =
        makeButton(this, "cmdCancel", QStringLiteral("Cancel"), twipsRect(3720, 1560, 975, 375));

    setTabOrder(txtSearchText, optSender);
    setTabOrder(optSender, optSubject);
    setTabOrder(optSubject, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    txtSearchText->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &frmSearch::onOK);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (owner) {
        const QRect o = owner->geometry();
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
    }
}

void frmSearch::onOK()
{
    const QString item = txtSearchText->text().trimmed();
    if (item.isEmpty()) {
        accept();
        return;
    }
    const int column =
        optSender->isChecked() ? MessageListModel::SenderColumn : MessageListModel::SubjectColumn;
    RowFinder::selectOnly(m_selection, RowFinder::rowsContaining(m_model, column, item));
    accept();
}
