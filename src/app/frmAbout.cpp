/*
 * Builds the about box: the icon at the left, and the name, the description and OK stacked at the
 * right, all in sizes that twips() converts. Each part gets a least size, so the layout cannot
 * shrink it below its designed size. OK accepts and closes the box.
 */
#include "frmAbout.h"

#include "FormControls.h"
#include "Twips.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

frmAbout::frmAbout(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Trawlet"));
    // Only a title bar is asked for, so the window manager adds no minimise, maximise or close
    // button; OK or Esc closes the box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setPixmap(QIcon(QStringLiteral(":/icons/trawlet.svg")).pixmap(96, 96));
    picture->setAlignment(Qt::AlignCenter);
    picture->setAccessibleName(QStringLiteral("Trawlet"));
    setLeastSize(picture, QSize(twips(1695), twips(1695)));

    auto *lblPrgNam = new QLabel(QStringLiteral("Trawlet 3.1"), this);
    lblPrgNam->setObjectName(QStringLiteral("lblPrgNam"));
    QFont font = lblPrgNam->font();
    font.setPointSize(18);
    font.setBold(true);
    lblPrgNam->setFont(font);
    lblPrgNam->setAlignment(Qt::AlignCenter);
    setLeastSize(lblPrgNam, QSize(twips(3735), twips(615)));

    // Broken into lines here; a larger font makes the box larger, never
    // wraps the lines anew or cuts them off.
    auto *lblText = new QLabel(QStringLiteral("Look at the headers waiting in your POP3 mailbox\n"
                                              "and delete unwanted mail on the server\n"
                                              "before your e-mail client downloads the rest."),
                               this);
    lblText->setObjectName(QStringLiteral("lblDescription"));
    lblText->setAlignment(Qt::AlignCenter);
    setLeastSize(lblText, QSize(twips(3735), twips(1335)));

    auto *cmdOK =
        makeLayoutButton(this, "cmdOK", QStringLiteral("OK"), QSize(twips(1335), twips(435)));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *text = new QVBoxLayout;
    text->setSpacing(twips(105));
    text->addWidget(lblPrgNam);
    text->addWidget(lblText);
    // The stretch pushes the button row to the bottom when the box is taller than the text needs.
    text->addStretch(1);
    text->addLayout(buttonRow({cmdOK}));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(twips(240), twips(240), twips(240), twips(240));
    row->setSpacing(twips(105));
    row->addWidget(picture, 0, Qt::AlignTop);
    row->addLayout(text, 1);
    // The designed size, grown to the layout's size hint when a larger font needs more room than
    // that.
    resize(QSize(twips(6015), twips(3465)).expandedTo(sizeHint()));

    // Centred over the main window.
    centreOver(this, owner);
}
