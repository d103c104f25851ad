/*
 * Builds the Watching dialog over a WatchingChoices, which reads the current options and the
 * autostart state when it is made. The check boxes start from those values, and OK hands their
 * states to keep(). OK then signals any options that changed and closes only when nothing failed.
 * Cancel and Esc close without writing anything. The dialog is window-modal with a fixed size, and
 * it centres itself over its owner when first shown.
 */
#include "frmWatching.h"

#include "FormControls.h"
#include "MessageBox.h"
#include "ProfileStore.h"
#include "Twips.h"
#include "WatchingChoices.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

frmWatching::frmWatching(ProfileStore &store, bool trayAvailable, QWidget *owner,
                         const QString &program)
    : QDialog(owner),
      m_choices(std::make_unique<WatchingChoices>(
          store, program.isEmpty() ? QCoreApplication::applicationFilePath() : program))
{
    setObjectName(QStringLiteral("frmWatching"));
    setWindowTitle(QStringLiteral("Watching"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // Blocks input only to the owner's window, not to the whole program.
    setWindowModality(Qt::WindowModal);

    // Read once here; the line is not refreshed while the dialog is open.
    lblWatched = new QLabel(WatchingChoices::watchedLine(store), this);
    lblWatched->setObjectName(QStringLiteral("lblWatched"));
    // Profile names are shown as they are, never read as markup.
    lblWatched->setTextFormat(Qt::PlainText);
    lblWatched->setWordWrap(true);
    lblWatched->setMinimumWidth(twips(5400));

    chkWatchNotices =
        new QCheckBox(QStringLiteral("Show a desktop &notice when new mail arrives"), this);
    chkWatchNotices->setObjectName(QStringLiteral("chkWatchNotices"));
    chkWatchNotices->setToolTip(
        QStringLiteral("A check that finds new mail in a watched mailbox says so in a desktop "
                       "notice"));
    chkCloseToTray = new QCheckBox(
        QStringLiteral("&Keep Trawlet running in the system tray when its window is closed"), this);
    chkCloseToTray->setObjectName(QStringLiteral("chkCloseToTray"));
    chkCloseToTray->setToolTip(
        QStringLiteral("Closing the window leaves Trawlet in the system tray, still watching; "
                       "File \u203a Exit ends it"));
    lblNoTray = new QLabel(QStringLiteral("No system tray is available on this desktop."), this);
    lblNoTray->setObjectName(QStringLiteral("lblNoTray"));
    lblNoTray->setWordWrap(true);
    chkAutostart =
        new QCheckBox(QStringLiteral("&Start Trawlet in the background when I log in"), this);
    chkAutostart->setObjectName(QStringLiteral("chkAutostart"));
    chkAutostart->setToolTip(
        QStringLiteral("At login Trawlet starts without its window and watches the mailboxes"));

    const QSize buttonSize(twips(1095), twips(375));
    cmdOK = makeLayoutButton(this, "cmdOK", QStringLiteral("OK"), buttonSize);
    cmdCancel = makeLayoutButton(this, "cmdCancel", QStringLiteral("Cancel"), buttonSize);
    // Enter keeps the choices and closes, as OK does; Esc is Cancel.
    cmdOK->setDefault(true);

    // The note stands under the option's caption, not its box.
    const int indent =
        style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, chkCloseToTray) +
        style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, chkCloseToTray);
    auto *note = new QHBoxLayout;
    // The left margin is the box's width plus the caption's spacing: for example, 16 and 4 put the
    // note 20 pixels in.
    note->setContentsMargins(indent, 0, 0, 0);
    note->addWidget(lblNoTray);

    auto *whole = new QVBoxLayout(this);
    whole->setContentsMargins(twips(240), twips(240), twips(240), twips(195));
    whole->setSpacing(twips(105));
    whole->addWidget(lblWatched);
    whole->addSpacing(twips(120));
    whole->addWidget(chkWatchNotices);
    whole->addWidget(chkCloseToTray);
    whole->addLayout(note);
    whole->addWidget(chkAutostart);
    whole->addSpacing(twips(120));
    whole->addLayout(buttonRow({cmdOK, cmdCancel}));
    // The dialog is held at the layout's size hint, so a hidden lblNoTray takes no room and the
    // user cannot resize the dialog.
    whole->setSizeConstraint(QLayout::SetFixedSize);

    // The labels take no focus: Tab runs through the three options, then OK, then Cancel.
    setTabOrder(chkWatchNotices, chkCloseToTray);
    setTabOrder(chkCloseToTray, chkAutostart);
    setTabOrder(chkAutostart, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    chkWatchNotices->setChecked(m_choices->options().notices);
    chkCloseToTray->setChecked(m_choices->options().closeToTray);
    // Without a tray the choice is kept as it stands, and cannot be made.
    chkCloseToTray->setEnabled(trayAvailable);
    lblNoTray->setVisible(!trayAvailable);
    // Screen readers also hear why the option cannot be changed.
    if (!trayAvailable)
        chkCloseToTray->setAccessibleDescription(lblNoTray->text());
    chkAutostart->setChecked(m_choices->autostart());
    chkWatchNotices->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &frmWatching::onOK);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

frmWatching::~frmWatching() = default;

void frmWatching::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Centred only when the owner's window is on screen; otherwise the dialog keeps the place
        // the system gives it.
        if (parentWidget() && parentWidget()->window()->isVisible())
            centreOver(this, parentWidget());
    }
}

void frmWatching::onOK()
{
    WatchOptions options;
    options.notices = chkWatchNotices->isChecked();
    options.closeToTray = chkCloseToTray->isChecked();
    // keep() tries both the options and the autostart entry, even when one of them fails.
    const WatchingChoices::Kept kept = m_choices->keep(options, chkAutostart->isChecked());
    if (kept.optionsChanged)
        Q_EMIT watchOptionsChanged(m_choices->options());
    if (!kept.problems.isEmpty()) {
        // The choices stay shown: the user may mend the cause and press OK
        // again, or leave with Cancel.
        showMessageBox(this, kept.problems.join(kCrLf), BoxIcon::Critical, BoxButtons::Ok,
                       windowTitle());
        return;
    }
    // Reached only when every choice was written.
    accept();
}
