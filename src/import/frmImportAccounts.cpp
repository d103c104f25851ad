/*
 * Shows the accounts that AccountImport found in a checkable list and makes profiles of the
 * checked ones. fill asks AccountImport::plan for one ImportRow per found account and stores each
 * row's index in its item, so showNote and onImport can map items back to m_rows. showNote follows
 * the current item, and updateImport enables Import only while some row is checked. onImport
 * passes the checked rows to AccountImport::importRows and adds the names made to m_created, then
 * closes, or refills the list when some could not be made. importAccounts runs the whole dialog
 * modally and returns those names.
 */
#include "frmImportAccounts.h"

#include "FormControls.h"

#include "CrLf.h"
#include "HelpWindow.h"
#include "MessageBox.h"
#include "ProfileContext.h"
#include "Twips.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Puts the count before the right noun: 1 gives "1 profile", 3 gives "3 profiles" and 0 gives "0
// profiles".
QString countText(int n, const char *one, const char *many)
{
    return n == 1 ? QStringLiteral("1 ") + QLatin1String(one)
                  : QString::number(n) + QLatin1Char(' ') + QLatin1String(many);
}

} // namespace

frmImportAccounts::frmImportAccounts(ProfileContext &context, const FoundAccounts &found,
                                     QWidget *parent)
    : QDialog(parent), m_context(context), m_found(found)
{
    setObjectName(QStringLiteral("frmImportAccounts"));
    setWindowTitle(QStringLiteral("Import Accounts"));
    // CustomizeWindowHint keeps only the title and the close button among the window's
    // decorations.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);

    lblIntro = new QLabel(this);
    lblIntro->setObjectName(QStringLiteral("lblIntro"));
    lblIntro->setWordWrap(true);

    lstAccounts = new QTreeWidget(this);
    lstAccounts->setObjectName(QStringLiteral("lstAccounts"));
    lstAccounts->setAccessibleName(QStringLiteral("Accounts found"));
    lstAccounts->setHeaderLabels({QStringLiteral("Account"), QStringLiteral("Server"),
                                  QStringLiteral("User"), QStringLiteral("Security"),
                                  QStringLiteral("Found in"), QStringLiteral("New profile")});
    lstAccounts->setRootIsDecorated(false);
    lstAccounts->setUniformRowHeights(true);
    lstAccounts->setSelectionMode(QAbstractItemView::SingleSelection);
    lstAccounts->setAllColumnsShowFocus(true);
    lstAccounts->setToolTip(QStringLiteral("Space checks or unchecks the account"));
    // The buddy lets the &A in the intro text move focus to the list; that text carries the & only
    // when some account was found.
    lblIntro->setBuddy(lstAccounts);

    lblNote = new QLabel(this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    // Plain text, so any markup characters in a note or a problem are shown as written.
    lblNote->setTextFormat(Qt::PlainText);

    chkTrustAddressBooks = new QCheckBox(
        QStringLiteral("&Trust the senders in the address books of each Thunderbird profile"),
        this);
    chkTrustAddressBooks->setObjectName(QStringLiteral("chkTrustAddressBooks"));
    chkTrustAddressBooks->setChecked(true);

    lblProblems = new QLabel(this);
    lblProblems->setObjectName(QStringLiteral("lblProblems"));
    lblProblems->setWordWrap(true);
    lblProblems->setTextFormat(Qt::PlainText);

    const QSize buttonSize(twips(1095), twips(375));
    cmdImport = makeLayoutButton(this, "cmdImport", QStringLiteral("&Import"), buttonSize,
                                 QStringLiteral("Make a profile of each checked account"));
    cmdImport->setDefault(true); // Enter in the list imports
    cmdCancel = makeLayoutButton(this, "cmdCancel", QStringLiteral("Cancel"), buttonSize);
    cmdHelp = makeLayoutButton(this, "cmdHelp", QStringLiteral("Help"), buttonSize);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(twips(120), twips(120), twips(120), twips(120));
    layout->setSpacing(twips(105));
    layout->addWidget(lblIntro);
    layout->addWidget(lstAccounts, 1);
    layout->addWidget(lblNote);
    layout->addWidget(chkTrustAddressBooks);
    layout->addWidget(lblProblems);
    layout->addLayout(buttonRow({cmdImport, cmdCancel, cmdHelp}));

    setTabOrder(lstAccounts, chkTrustAddressBooks);
    setTabOrder(chkTrustAddressBooks, cmdImport);
    setTabOrder(cmdImport, cmdCancel);
    setTabOrder(cmdCancel, cmdHelp);

    // itemChanged also fires when a check box is toggled, which is what keeps the Import button in
    // step with the checks.
    connect(lstAccounts, &QTreeWidget::currentItemChanged, this, &frmImportAccounts::showNote);
    connect(lstAccounts, &QTreeWidget::itemChanged, this, &frmImportAccounts::updateImport);
    connect(cmdImport, &QPushButton::clicked, this, &frmImportAccounts::onImport);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdHelp, &QPushButton::clicked, this,
            [] { HelpWindow::showTopic(HelpWindow::ImportAndTrust); });

    fill();
    lstAccounts->setFocus();
}

void frmImportAccounts::fill()
{
    // Rebuilt from the profile store on every fill, including the refill after a failed import.
    m_rows = AccountImport::plan(m_found.accounts, m_context.store());
    // Blocks itemChanged while items and their check states are set, so updateImport is not called
    // once per row; fill calls it once itself below.
    const QSignalBlocker blocker(lstAccounts);
    lstAccounts->clear();
    bool anyThunderbird = false;
    const QBrush dim = palette().brush(QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < m_rows.size(); ++i) {
        const ImportRow &row = m_rows[i];
        const FoundAccount &a = row.account;
        QString profile = row.profileName;
        // A skip reason takes precedence over an existing profile; otherwise the existing
        // profile's name replaces the planned name.
        if (!a.canImport())
            profile = QStringLiteral("skipped: ") + a.skipped;
        else if (!row.existingProfile.isEmpty())
            profile = QStringLiteral("already set up as ") + row.existingProfile;
        // Host and port as host:port, or the host alone when no port text is set.
        const QString server =
            a.settings.EmailHost +
            (a.settings.Port.isEmpty() ? QString() : QLatin1Char(':') + a.settings.Port);
        auto *item = new QTreeWidgetItem(
            lstAccounts, {a.account, server, a.settings.EmailUserId,
                          a.canImport() ? a.settings.Security : QString(), a.sourceText, profile});
        // The row's index in m_rows, kept in the first column, is how showNote and onImport find
        // the row behind an item.
        item->setData(AccountColumn, Qt::UserRole, i);
        if (!a.note.isEmpty())
            item->setToolTip(AccountColumn, a.note);
        if (row.offered()) {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // offeredUnchecked lets an offered account start unchecked; every other offered
            // account starts checked.
            item->setCheckState(AccountColumn, a.offeredUnchecked ? Qt::Unchecked : Qt::Checked);
            // Only offered rows that come from a Thunderbird profile folder make the address-book
            // check box worth showing.
            anyThunderbird = anyThunderbird || !a.thunderbirdProfileDir.isEmpty();
        } else {
            // Listed, so that the user sees why; reachable, so that the
            // reason is read out, but never checked.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            for (int c = 0; c < lstAccounts->columnCount(); ++c)
                item->setForeground(c, dim);
        }
    }
    for (int c = 0; c < lstAccounts->columnCount(); ++c)
        lstAccounts->resizeColumnToContents(c);
    if (m_rows.isEmpty())
        lblIntro->setText(QStringLiteral("No mail accounts were found in Thunderbird, mpop or "
                                         "fetchmail."));
    else
        lblIntro->setText(
            QStringLiteral("&Accounts found in Thunderbird, mpop and fetchmail. Each checked one "
                           "becomes a new profile; existing profiles stay as they are. Passwords "
                           "are not brought over: you type each one in the profile's settings."));
    // When hidden, onImport passes false for trusting, whatever the box's check state.
    chkTrustAddressBooks->setVisible(anyThunderbird);
    lblProblems->setText(m_found.problems.join(QLatin1Char('\n')));
    lblProblems->setVisible(!m_found.problems.isEmpty());
    // Makes the first row current so the note label shows its note at once.
    if (lstAccounts->topLevelItemCount() > 0)
        lstAccounts->setCurrentItem(lstAccounts->topLevelItem(0));
    showNote();
    updateImport();

    // Wide enough for the columns and high enough for the rows, within
    // the screen.
    int width = 0;
    for (int c = 0; c < lstAccounts->columnCount(); ++c)
        width += lstAccounts->columnWidth(c);
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1200, 800);
    // Room for at least four rows, even for an empty or short list.
    const int rows = std::max(lstAccounts->topLevelItemCount(), 4);
    // A row is a line of text and a little: the list's own hint counts
    // the check box's margins twice before the list is shown.
    const int rowHeight = lstAccounts->fontMetrics().lineSpacing() + 2;
    // Header, rows, both frame edges and a horizontal scroll bar, capped at half the screen
    // height; e.g. 10 rows of 18 px, a 24 px header, 2 px frames and a 16 px bar give 24 + 180 + 4
    // + 16 = 224.
    lstAccounts->setMinimumHeight(std::min(
        lstAccounts->header()->sizeHint().height() + rows * rowHeight +
            2 * lstAccounts->frameWidth() + lstAccounts->horizontalScrollBar()->sizeHint().height(),
        available.height() / 2));
    // Width is the sum of the column widths plus a margin, capped at nine tenths of the screen
    // width; a height of 0 lets expandedTo take the layout's own height hint.
    resize(
        QSize(std::min(width + twips(600), available.width() * 9 / 10), 0).expandedTo(sizeHint()));
}

void frmImportAccounts::showNote()
{
    const QTreeWidgetItem *item = lstAccounts->currentItem();
    QString text;
    if (item) {
        // QList::value gives a default ImportRow for an index out of range instead of failing.
        const ImportRow &row = m_rows.value(item->data(AccountColumn, Qt::UserRole).toInt());
        text = row.account.note;
        // A skip reason or an existing profile replaces the account's own note.
        if (!row.account.canImport())
            text = QStringLiteral("Not a POP3 account Trawlet can read: ") + row.account.skipped;
        else if (!row.existingProfile.isEmpty())
            text = QStringLiteral("The profile \"%1\" already reads this mailbox.")
                       .arg(row.existingProfile);
    }
    lblNote->setText(text);
    lblNote->setVisible(!text.isEmpty());
}

void frmImportAccounts::updateImport()
{
    bool any = false;
    for (int i = 0; i < lstAccounts->topLevelItemCount(); ++i)
        any = any || lstAccounts->topLevelItem(i)->checkState(AccountColumn) == Qt::Checked;
    cmdImport->setEnabled(any);
}

void frmImportAccounts::onImport()
{
    QList<ImportRow> chosen;
    for (int i = 0; i < lstAccounts->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstAccounts->topLevelItem(i);
        // Rows that were never made checkable carry no check state, so they read as unchecked and
        // are not taken.
        if (item->checkState(AccountColumn) == Qt::Checked)
            chosen << m_rows.value(item->data(AccountColumn, Qt::UserRole).toInt());
    }
    // Nothing checked: nothing is imported and no message is shown.
    if (chosen.isEmpty())
        return;
    const ImportOutcome outcome = AccountImport::importRows(
        chosen, m_context, chkTrustAddressBooks->isVisible() && chkTrustAddressBooks->isChecked());
    // Appended rather than replaced, so profiles made over several tries after failures all reach
    // created().
    m_created += outcome.created;
    QStringList lines;
    if (!outcome.created.isEmpty()) {
        lines << QStringLiteral("Made %1: %2.")
                     .arg(countText(int(outcome.created.size()), "profile", "profiles"),
                          outcome.created.join(QStringLiteral(", ")))
              << QStringLiteral("Type each one's password in Setting › Profile before you use "
                                "it: passwords are not brought over.");
    }
    if (outcome.trustedSenders > 0)
        lines << QStringLiteral("Trusted %1 from Thunderbird's address books.")
                     .arg(countText(outcome.trustedSenders, "sender", "senders"));
    if (!outcome.problems.isEmpty())
        lines << QStringLiteral("Not read: ") + outcome.problems.join(QStringLiteral("; "));
    if (!outcome.failed.isEmpty()) {
        // What could not be written stays listed, to be tried again.
        lines << QStringLiteral("Not made: ") + outcome.failed.join(QStringLiteral("; "));
        // Any failure gives a critical box that lists the successes too, and the dialog stays
        // open, refilled against the store as it now is.
        showMessageBox(this, lines.join(kCrLf), BoxIcon::Critical, BoxButtons::Ok,
                       QStringLiteral("Import Accounts"));
        fill();
        return;
    }
    showMessageBox(this, lines.join(kCrLf), BoxIcon::Information, BoxButtons::Ok,
                   QStringLiteral("Import Accounts"));
    // The dialog closes only when every chosen row was made.
    accept();
}

QStringList frmImportAccounts::importAccounts(ProfileContext &context, QWidget *parent)
{
    // Accounts are searched for in the standard places before the window opens; the window keeps
    // its own copy of what was found.
    const FoundAccounts found =
        AccountImport::find(ImportPlaces::standard(), ClientPrograms::installed());
    frmImportAccounts window(context, found, parent);
    centreOver(&window, parent);
    window.exec();
    // Includes profiles made before a later Cancel, since m_created grows on each Import.
    return window.created();
}
