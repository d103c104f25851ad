#include "frmAbout.h"

#include "Twips.h"

#include <QLabel>
#include <QPushButton>

frmAbout::frmAbout(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Trawlet"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(twips(6015), twips(3465));

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setPixmap(QIcon(QStringLiteral(":/icons/trawlet.svg")).pixmap(96, 96));
    picture->setGeometry(twipsRect(240, 240, 1695, 1695));
    picture->setAccessibleName(QStringLiteral("Trawlet"));

    auto *lblPrgNam = new QLabel(QStringLiteral("Trawlet 3.1"), this);
    lblPrgNam->setObjectName(QStringLiteral("lblPrgNam"));
    QFont font = lblPrgNam->font();
    font.setPointSize(18);
    font.setBold(true);
    lblPrgNam->setFont(font);
    lblPrgNam->setAlignment(Qt::AlignCenter);
    lblPrgNam->setGeometry(twipsRect(2040, 360, 3735, 615));

    auto *lblText = new QLabel(QStringLiteral("Look at the headers waiting in your POP3 mailbox\n"
                                              "and delete unwanted mail on the server\n"
                                              "before your e-mail client downloads the rest."),
                               this);
    lblText->setObjectName(QStringLiteral("lblDescription"));
    lblText->setAlignment(Qt::AlignCenter);
    lblText->setWordWrap(true);
    lblText->setGeometry(twipsRect(2040, 1080, 3735, 1335));

    auto *cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setAccessibleName(QStringLiteral("OK"));
    cmdOK->setGeometry(twipsRect(4440, 2760, 1335, 435));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    // Centred over the main window.
    if (owner) {
        const QRect o = owner->frameGeometry();
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
    }
}
