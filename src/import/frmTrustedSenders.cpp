/*
 * Edits one profile's list of trusted senders and adds senders from address books. The constructor
 * loads the list from TrustedSenders::path(profile) into m_senders, and every change goes through
 * it: an entry typed and confirmed with Enter, a removal with Delete or the button, or the new
 * addresses of the standard address books or a chosen vCard file. Each change sets m_changed; save
 * writes m_senders back and clears the flag. closeEvent asks before closing while changes are
 * unsaved. An event filter on the text box and the list turns Enter and Delete into those actions,
 * and Escape goes through close so that the same check runs.
 */
#include "frmTrustedSenders.h"

#include "FormControls.h"

#include "CrLf.h"
#include "HelpWindow.h"
#include "MessageBox.h"
#include "Twips.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

const QString kTitle = QStringLiteral("Trusted Senders");

// AddressBook shows as "address book" and any other origin as "you".
QString originText(TrustOrigin origin)
{
    return origin == TrustOrigin::AddressBook ? QStringLiteral("address book")
                                              : QStringLiteral("you");
}

// The environment variable wins when it is set and not empty; otherwise home plus the usual path,
// e.g. an unset XDG_CACHE_HOME and home /home/u give /home/u/.cache.
QString standardFolder(const char *variable, const QString &home, const char *otherwise)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? home + QLatin1String(otherwise) : value;
}

} // namespace

AddressBookPlaces AddressBookPlaces::standard()
{
    AddressBookPlaces places;
    places.home = QDir::homePath();
    places.dataHome = standardFolder("XDG_DATA_HOME", places.home, "/.local/share");
    places.cacheHome = standardFolder("XDG_CACHE_HOME", places.home, "/.cache");
    return places;
}

frmTrustedSenders::frmTrustedSenders(const QString &profile, const AddressBookPlaces &places,
                                     QWidget *parent)
    : QDialog(parent), m_path(TrustedSenders::path(profile)), m_places(places)
{
    setObjectName(QStringLiteral("frmTrustedSenders"));
    setWindowTitle(kTitle + QStringLiteral(" - ") + profile);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);

    txtItem = new QLineEdit(this);
    txtItem->setObjectName(QStringLiteral("txtItem"));
    txtItem->setAccessibleName(QStringLiteral("Trusted sender"));
    txtItem->setToolTip(QStringLiteral("Press Enter to trust the address or domain"));
    setLeastSize(txtItem, QSize(twips(4695), twips(375)));
    // Enter in this box is caught by eventFilter and goes to onEnter, never on to the dialog.
    txtItem->installEventFilter(this);

    Label1 = new QLabel(QStringLiteral("Type an address (ann@example.org) or a whole domain "
                                       "(example.org) and press Enter. Mail from a trusted "
                                       "sender is never suggested as junk."),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);

    lstItem = new QTreeWidget(this);
    lstItem->setObjectName(QStringLiteral("lstItem"));
    lstItem->setAccessibleName(QStringLiteral("Trusted senders"));
    lstItem->setToolTip(QStringLiteral("Delete takes the selected sender out"));
    lstItem->setHeaderLabels({QStringLiteral("Trusted sender"), QStringLiteral("From")});
    lstItem->setRootIsDecorated(false);
    lstItem->setUniformRowHeights(true);
    lstItem->setSelectionMode(QAbstractItemView::SingleSelection);
    lstItem->setAllColumnsShowFocus(true);
    lstItem->header()->setStretchLastSection(false);
    lstItem->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstItem->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    setLeastSize(lstItem, QSize(twips(4695), twips(2400)));
    // Delete on the list is caught by eventFilter and goes to onRemove.
    lstItem->installEventFilter(this);

    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    const QSize buttonSize(twips(1095), twips(375));
    cmdAddressBooks = makeLayoutButton(
        this, "cmdAddressBooks", QStringLiteral("&Address Books"), buttonSize,
        QStringLiteral("Trust the senders of Thunderbird's and Evolution's address books that are "
                       "new here"));
    cmdVCardFile = makeLayoutButton(this, "cmdVCardFile", QStringLiteral("&vCard File..."),
                                    buttonSize, QStringLiteral("Trust the senders of a .vcf file"));
    cmdRemove = makeLayoutButton(this, "cmdRemove", QStringLiteral("&Remove"), buttonSize,
                                 QStringLiteral("Take the selected sender out (Delete)"));
    cmdSave = makeLayoutButton(this, "cmdSave", QStringLiteral("Save"), buttonSize,
                               QStringLiteral("Save the list and close"));
    cmdHelp = makeLayoutButton(this, "cmdHelp", QStringLiteral("Help"), buttonSize);
    cmdExit = makeLayoutButton(this, "cmdExit", QStringLiteral("Exit"), buttonSize,
                               QStringLiteral("Close the list; asks first whether to save "
                                              "changes"));

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(twips(120), twips(120), twips(120), twips(120));
    grid->setHorizontalSpacing(twips(105));
    grid->setVerticalSpacing(twips(105));
    grid->addWidget(txtItem, 0, 0);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(lstItem, 2, 0);
    grid->addWidget(lblCount, 3, 0);
    grid->setRowStretch(2, 1);
    auto *side = new QVBoxLayout;
    for (QPushButton *b : {cmdAddressBooks, cmdVCardFile, cmdRemove})
        side->addWidget(b);
    side->addStretch(1);
    grid->addLayout(side, 2, 1);
    grid->addLayout(buttonRow({cmdSave, cmdHelp, cmdExit}), 4, 0, 1, 2);
    resize(QSize(twips(7200), twips(5400)).expandedTo(sizeHint()));

    setTabOrder(txtItem, lstItem);
    setTabOrder(lstItem, cmdAddressBooks);
    setTabOrder(cmdAddressBooks, cmdVCardFile);
    setTabOrder(cmdVCardFile, cmdRemove);
    setTabOrder(cmdRemove, cmdSave);
    setTabOrder(cmdSave, cmdHelp);
    setTabOrder(cmdHelp, cmdExit);

    connect(cmdAddressBooks, &QPushButton::clicked, this, &frmTrustedSenders::onAddressBooks);
    connect(cmdVCardFile, &QPushButton::clicked, this, &frmTrustedSenders::onVCardFile);
    connect(cmdRemove, &QPushButton::clicked, this, &frmTrustedSenders::onRemove);
    // Closes only when the write worked; closeEvent then finds m_changed false and asks nothing.
    connect(cmdSave, &QPushButton::clicked, this, [this] {
        if (save())
            close();
    });
    connect(cmdHelp, &QPushButton::clicked, this,
            [] { HelpWindow::showTopic(HelpWindow::ImportAndTrust); });
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    connect(lstItem, &QTreeWidget::currentItemChanged, this,
            [this] { cmdRemove->setEnabled(lstItem->currentItem() != nullptr); });

    const TrustedSendersRead read = m_senders.load(m_path);
    // Reported over parent, as this dialog is not yet shown; the list then shows whatever
    // m_senders holds.
    if (read.failed())
        showMessageBox(parent, read.problem, BoxIcon::Critical, BoxButtons::Ok, kTitle);
    fill();
    txtItem->setFocus();
}

// Rebuilds the list from m_senders in its own order and makes the row whose entry equals select
// current; when none matches, no row is current and Remove is disabled.
void frmTrustedSenders::fill(const QString &select)
{
    lstItem->clear();
    QList<QTreeWidgetItem *> items;
    QTreeWidgetItem *selected = nullptr;
    for (const TrustedSender &sender : m_senders.senders()) {
        // Items are built without a parent and added in one call rather than one by one.
        auto *item = new QTreeWidgetItem({sender.entry, originText(sender.origin)});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (sender.entry == select)
            selected = item;
        items << item;
    }
    lstItem->addTopLevelItems(items);
    if (selected) {
        lstItem->setCurrentItem(selected);
        lstItem->scrollToItem(selected);
    }
    cmdRemove->setEnabled(lstItem->currentItem() != nullptr);
    lblCount->setText(m_senders.count() == 1
                          ? QStringLiteral("1 trusted sender")
                          : QStringLiteral("%1 trusted senders").arg(m_senders.count()));
}

void frmTrustedSenders::onEnter()
{
    const QString text = txtItem->text().trimmed();
    if (text.isEmpty())
        return;
    // An empty result from normalEntry means the text is neither an address nor a domain; the text
    // is kept and selected so it can be corrected.
    const QString entry = TrustedSenders::normalEntry(text);
    if (entry.isEmpty()) {
        showMessageBox(this, QStringLiteral("\"%1\" is neither an address nor a domain.").arg(text),
                       BoxIcon::Information, BoxButtons::Ok, kTitle);
        txtItem->setFocus();
        txtItem->selectAll();
        return;
    }
    // An entry already listed is not added again and does not set m_changed, but it is still
    // cleared from the box and selected in the list.
    if (!m_senders.contains(entry)) {
        // A false result is reported as the list being full at kMaxEntries; the typed text stays
        // in the box.
        if (!m_senders.addByUser(entry)) {
            showMessageBox(this,
                           QStringLiteral("The list holds %1 senders, as many as it can.")
                               .arg(TrustedSenders::kMaxEntries),
                           BoxIcon::Information, BoxButtons::Ok, kTitle);
            return;
        }
        m_changed = true;
    }
    txtItem->clear();
    fill(entry);
    txtItem->setFocus();
}

void frmTrustedSenders::onRemove()
{
    QTreeWidgetItem *item = lstItem->currentItem();
    if (!item)
        return;
    const int row = lstItem->indexOfTopLevelItem(item);
    // Column 0 holds sender.entry exactly as fill wrote it, so it names the entry to remove.
    m_senders.remove(item->text(0));
    delete item;
    m_changed = true;
    // The one that followed it, else the new last one.
    const int count = lstItem->topLevelItemCount();
    if (count > 0)
        lstItem->setCurrentItem(lstItem->topLevelItem(std::min(row, count - 1)));
    cmdRemove->setEnabled(count > 0);
    lblCount->setText(m_senders.count() == 1
                          ? QStringLiteral("1 trusted sender")
                          : QStringLiteral("%1 trusted senders").arg(m_senders.count()));
    lstItem->setFocus();
}

void frmTrustedSenders::trustNew(const AddressBookRead &read, const QString &where)
{
    // Only addresses that m_senders takes as new count, and the list is refilled only when some
    // were added.
    const int added = m_senders.addFromAddressBook(read.addresses);
    if (added > 0) {
        m_changed = true;
        fill();
    }
    QStringList lines;
    // One of three lines is chosen: nothing found at all, found but nothing new, or how many were
    // added; any problems are appended after it.
    if (read.books.isEmpty() && read.problems.isEmpty())
        lines << QStringLiteral("No address book of Thunderbird or Evolution was found.");
    else if (added == 0 && !read.books.isEmpty())
        lines << QStringLiteral("Nothing new in %1: every address there is trusted already or "
                                "was taken out by you.")
                     .arg(where);
    else if (added > 0)
        lines << (added == 1
                      ? QStringLiteral("Trusted 1 new sender from %1. Save keeps it.").arg(where)
                      : QStringLiteral("Trusted %1 new senders from %2. Save keeps them.")
                            .arg(added)
                            .arg(where));
    if (!read.problems.isEmpty())
        lines << QStringLiteral("Not read: ") + read.problems.join(QStringLiteral("; "));
    // The icon is critical whenever something could not be read, even if senders were added.
    showMessageBox(this, lines.join(kCrLf),
                   read.problems.isEmpty() ? BoxIcon::Information : BoxIcon::Critical,
                   BoxButtons::Ok, kTitle);
}

void frmTrustedSenders::onAddressBooks()
{
    // Reads from the folders that standard() fixed when the places were built.
    trustNew(AddressBooks::everything(m_places.home, m_places.dataHome, m_places.cacheHome),
             QStringLiteral("your address books"));
}

void frmTrustedSenders::onVCardFile()
{
    QFileDialog dialog(this, QStringLiteral("Trust the Senders of a vCard File"));
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        {QStringLiteral("vCard files (*.vcf *.vcard)"), QStringLiteral("All files (*)")});
    dialog.setDirectory(m_places.home);
    // Cancel, or no file chosen, leaves the list as it is.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    // The file name alone, without its folder, names the source in the message.
    trustNew(AddressBooks::vcardFile(path), QFileInfo(path).fileName());
}

bool frmTrustedSenders::save()
{
    // A failure carries a number and a description shown with the path, and m_changed stays set,
    // so a later close asks again.
    if (const auto failure = m_senders.save(m_path)) {
        showMessageBox(
            this,
            QStringLiteral("Error %1: %2").arg(failure->number).arg(failure->description) + kCrLf +
                QStringLiteral("Output to %1 failed.").arg(m_path),
            BoxIcon::Critical, BoxButtons::Ok, QStringLiteral("Error"));
        return false;
    }
    m_changed = false;
    m_saved = true;
    return true;
}

bool frmTrustedSenders::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is dropped so that keypad Delete counts as plain Delete; Enter in the
        // text box is taken whatever the modifiers.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (watched == txtItem && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            onEnter();
            return true;
        }
        if (watched == lstItem && key->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
            onRemove();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmTrustedSenders::keyPressEvent(QKeyEvent *event)
{
    // Escape closes as the close box does, through the closing check.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // close raises a close event, so closeEvent's question about unsaved changes runs;
        // QDialog's own Escape would reject without raising one.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmTrustedSenders::closeEvent(QCloseEvent *event)
{
    if (m_changed) {
        // No closes with the changes unsaved; Yes saves, and a failed save cancels the close,
        // keeping the dialog and its changes open.
        const BoxAnswer answer = showMessageBox(
            this,
            QStringLiteral("Changes not saved to file.") + kCrLf + QStringLiteral("Save now?"),
            BoxIcon::Question, BoxButtons::YesNo, QStringLiteral("Save to File"));
        if (answer == BoxAnswer::Yes && !save()) {
            event->ignore();
            return;
        }
    }
    // Cleared before closing, so no later close event of this dialog asks again about the same
    // changes.
    m_changed = false;
    QDialog::closeEvent(event);
}
