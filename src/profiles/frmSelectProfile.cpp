#include "frmSelectProfile.h"

#include "FilterListPath.h"
#include "FormControls.h"
#include "HelpWindow.h"
#include "JunkDatabaseFile.h"
#include "MessageBox.h"
#include "ProfileContext.h"
#include "ProfileName.h"
#include "Registry.h"
#include "TrustedSenders.h"
#include "Twips.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

namespace {
const QString kDeleteTitle = QStringLiteral("Delete Profile");

QString firstStartText(bool canImport)
{
    return QStringLiteral("A profile holds the settings of one mailbox: its server, your user ID "
                          "and password. There is none yet. Type a name for your first profile, "
                          "such as Home, and press New to enter its settings%1")
        .arg(canImport ? QStringLiteral(", or bring your accounts over from Thunderbird, mpop "
                                        "or fetchmail.")
                       : QStringLiteral("."));
}

} // namespace

frmSelectProfile::frmSelectProfile(ProfileContext &context, QWidget *parent)
    : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("frmSelectProfile"));
    setWindowTitle(QStringLiteral("Select Profile"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setWindowIcon(QIcon(QStringLiteral(":/icons/trawlet.svg")));

    cboProfile = new QComboBox(this);
    cboProfile->setObjectName(QStringLiteral("cboProfile"));
    cboProfile->setAccessibleName(QStringLiteral("Profile"));
    cboProfile->setEditable(true);
    cboProfile->setInsertPolicy(QComboBox::NoInsert);
    // The name is what the user typed: no completion that changes the text,
    // and no case folding when the box loses the focus (the combo box folds
    // case only as its completer does).
    cboProfile->setCompleter(nullptr);
    // What the store reads back as "Last Profile".
    cboProfile->lineEdit()->setMaxLength(ProfileStore::kMaxValueLength);
    cboProfile->setModel(&m_context.names());
    cboProfile->setMinimumSize(twips(2775), twips(315));
    cboProfile->lineEdit()->setPlaceholderText(QStringLiteral("Profile name"));
    cboProfile->installEventFilter(this);
    cboProfile->lineEdit()->installEventFilter(this);
    cmdNew = makeButton(this, "cmdNew", QStringLiteral("New"), twipsRect(3120, 240, 855, 315));
    cmdOK = makeButton(this, "cmdOK", QStringLiteral("OK"), twipsRect(240, 840, 855, 375));
    cmdCancel =
        makeButton(this, "cmdCancel", QStringLiteral("Cancel"), twipsRect(1200, 840, 855, 375));
    cmdHelp = makeButton(this, "cmdHelp", QStringLiteral("Help"), twipsRect(2160, 840, 855, 375));
    cmdDelete =
        makeButton(this, "cmdDelete", QStringLiteral("Delete"), twipsRect(3120, 840, 855, 375));

    fraFirstStart = new QWidget(this);
    fraFirstStart->setObjectName(QStringLiteral("fraFirstStart"));
    lblFirstStart = new QLabel(firstStartText(false), fraFirstStart);
    lblFirstStart->setObjectName(QStringLiteral("lblFirstStart"));
    lblFirstStart->setWordWrap(true);
    lblFirstStart->setBuddy(cboProfile);
    cmdImport = makeLayoutButton(fraFirstStart, "cmdImport", QStringLiteral("&Import Accounts..."),
                                 QSize(twips(1815), twips(375)));
    cmdImport->hide(); // until there is something to import with
    auto *firstStart = new QVBoxLayout(fraFirstStart);
    firstStart->setContentsMargins(0, 0, 0, 0);
    firstStart->addWidget(lblFirstStart);
    firstStart->addWidget(cmdImport, 0, Qt::AlignLeft);
    fraFirstStart->hide();

    // The designed places, as a grid whose cells grow with the font.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(twips(240), twips(240), twips(240), twips(225));
    grid->setHorizontalSpacing(twips(105));
    grid->setVerticalSpacing(twips(285));
    grid->addWidget(fraFirstStart, 0, 0, 1, 4);
    grid->addWidget(cboProfile, 1, 0, 1, 3);
    grid->addWidget(cmdNew, 1, 3);
    QPushButton *row[] = {cmdOK, cmdCancel, cmdHelp, cmdDelete};
    for (int column = 0; column < 4; ++column)
        grid->addWidget(row[column], 2, column);
    for (QPushButton *button : {cmdNew, cmdOK, cmdCancel, cmdHelp, cmdDelete})
        button->setMinimumSize(button->size());
    grid->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, cmdHelp);
    setTabOrder(cmdHelp, cmdDelete);
    setTabOrder(cmdDelete, cboProfile);
    setTabOrder(cboProfile, cmdNew);

    connect(cmdOK, &QPushButton::clicked, this, &frmSelectProfile::onOK);
    connect(cmdNew, &QPushButton::clicked, this, &frmSelectProfile::onNew);
    connect(cmdDelete, &QPushButton::clicked, this, &frmSelectProfile::onDelete);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSelectProfile::onCancel);
    connect(cmdImport, &QPushButton::clicked, this, &frmSelectProfile::onImport);
    connect(cmdHelp, &QPushButton::clicked, this,
            [] { HelpWindow::showTopic(HelpWindow::ProfileSelection); });

    load();
    // The text comes and goes with the last profile.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_context.names(), signal, this, &frmSelectProfile::showFirstStart);
    connect(&m_context.names(), &QAbstractItemModel::modelReset, this,
            &frmSelectProfile::showFirstStart);
    showFirstStart();
}

bool frmSelectProfile::firstStart() const
{
    return m_context.names().rowCount() == 0;
}

void frmSelectProfile::setAccountImporter(std::function<QStringList(QWidget *)> importer)
{
    m_importAccounts = std::move(importer);
    cmdImport->setVisible(bool(m_importAccounts));
    lblFirstStart->setText(firstStartText(bool(m_importAccounts)));
}

void frmSelectProfile::onImport()
{
    if (!m_importAccounts)
        return;
    const QStringList made = m_importAccounts(this);
    if (made.isEmpty())
        return;
    // The first profile made is the one to open.
    cboProfile->setCurrentIndex(exactIndex(made.first()));
    cboProfile->setEditText(made.first());
    cmdOK->setFocus();
}

void frmSelectProfile::showFirstStart()
{
    fraFirstStart->setVisible(firstStart());
}

void frmSelectProfile::load()
{
    m_context.settings.clear();
    ProfileStore &store = m_context.store();
    if (store.openProductKey() != RegResult::Success) {
        showMessageBox(this, QStringLiteral("Unable to access Trawlet setting"));
        return;
    }
    QString last;
    if (store.readLastProfile(&last) == RegResult::Success)
        cboProfile->setEditText(last);
    for (const QString &name : store.profileNames())
        m_context.appendName(name);
    // The list opens on the profile shown. Appending to the model may
    // have changed the combo's current text.
    cboProfile->setCurrentIndex(exactIndex(last));
    cboProfile->setEditText(last);
}

void frmSelectProfile::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // With no profile to choose, the name of the first one is what is
    // asked for.
    if (firstStart())
        cboProfile->setFocus();
    else
        cmdOK->setFocus();
}

bool frmSelectProfile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cboProfile && event->type() == QEvent::FocusOut)
        cboProfile->setEditText(cboProfile->currentText().trimmed());
    if ((watched == cboProfile || watched == cboProfile->lineEdit()) &&
        event->type() == QEvent::KeyPress) {
        // Enter in the name box chooses the name, as OK does; with none
        // to choose from it makes the profile, as New does.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (firstStart())
                onNew();
            else
                onOK();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString frmSelectProfile::trimmedName()
{
    const QString name = cboProfile->currentText().trimmed();
    cboProfile->setEditText(name);
    return name;
}

int frmSelectProfile::exactIndex(const QString &name) const
{
    const QStringList names = m_context.names().stringList();
    for (int i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return i;
    }
    return -1;
}

void frmSelectProfile::onOK()
{
    const QString name = trimmedName();
    if (name.isEmpty() && firstStart()) {
        // Nothing typed and nothing to choose: the text above says what to do.
        cboProfile->setFocus();
        return;
    }
    if (name.isEmpty() || exactIndex(name) < 0) {
        cboProfile->setFocus();
        showMessageBox(this, QStringLiteral("Invalid Profile"), BoxIcon::Information,
                       BoxButtons::Ok, QStringLiteral("Select Profile"));
        return;
    }
    if (const QString problem = ProfileName::problem(name); !problem.isEmpty()) {
        cboProfile->setFocus();
        showMessageBox(this, problem, BoxIcon::Information, BoxButtons::Ok,
                       QStringLiteral("Select Profile"));
        return;
    }
    m_context.NewProfile = false;
    m_context.choose(name);
    m_done = true;
    Q_EMIT profileChosen(name);
    hide();
    deleteLater();
}

void frmSelectProfile::onNew()
{
    const QString name = trimmedName();
    const QString title = QStringLiteral("New Profile");
    if (name.isEmpty() && firstStart()) {
        cboProfile->setFocus();
        return;
    }
    if (name.isEmpty()) {
        showMessageBox(this, QStringLiteral("Please enter Profile Name"), BoxIcon::Critical,
                       BoxButtons::Ok, title);
        return;
    }
    if (m_context.names().stringList().contains(name, Qt::CaseInsensitive)) {
        showMessageBox(this, QStringLiteral("This profile already exists"), BoxIcon::Critical,
                       BoxButtons::Ok, title);
        return;
    }
    if (const QString problem = ProfileName::problem(name); !problem.isEmpty()) {
        showMessageBox(this, problem, BoxIcon::Critical, BoxButtons::Ok, title);
        return;
    }
    m_context.NewProfile = true;
    m_context.CurrentProfile = name;
    if (m_openSettings)
        m_openSettings(this);
    // Saved: OK, or Enter, opens it.
    if (exactIndex(name) >= 0)
        cmdOK->setFocus();
}

void frmSelectProfile::onDelete()
{
    const QString name = trimmedName();
    m_context.CurrentProfile = name;
    if (name.isEmpty())
        return;
    // Enter must never delete a profile: No is the default.
    if (showMessageBox(this,
                       QStringLiteral("Confirm Delete ") + name + kCrLf +
                           QStringLiteral("Its password and its sender and subject lists are "
                                          "deleted with it."),
                       BoxIcon::None, BoxButtons::YesNoDefaultNo, kDeleteTitle) != BoxAnswer::Yes)
        return;
    const int index = exactIndex(name);
    if (index < 0) {
        cboProfile->setFocus();
        showMessageBox(this, QStringLiteral("Invalid Profile"), BoxIcon::Information,
                       BoxButtons::Ok, kDeleteTitle);
        return;
    }
    // Where its password is kept, read before its key goes.
    ProfileSettings stored;
    m_context.store().LoadProfile(name, &stored);
    // The name leaves the lists only once its key is gone: a profile that
    // could not be deleted stays listed and named in the box.
    if (m_context.store().deleteProfile(name) != RegResult::Success) {
        showMessageBox(this, QStringLiteral("Profile cannot be deleted"), BoxIcon::Critical,
                       BoxButtons::Ok, kDeleteTitle);
        return;
    }
    m_context.oauthAccounts().forget(name);
    if (const KeyringResult gone = m_context.passwords().forget(name, stored); !gone.ok())
        showMessageBox(this,
                       QStringLiteral("The profile's password stays in the desktop keyring: ") +
                           gone.reason() + kCrLf +
                           QStringLiteral("Its entry is named \"%1\".")
                               .arg(PasswordKeeper::entryFor(name, stored).label()),
                       BoxIcon::Information, BoxButtons::Ok, kDeleteTitle);
    // Removing the shown row moves the box to another name; it keeps this
    // one until the deletion is complete.
    m_context.names().removeRows(index, 1);
    cboProfile->setCurrentIndex(-1);
    cboProfile->setEditText(name);
    Q_EMIT profileDeleted(name);
    // A name that would leave the data folder (imported from another store)
    // names no filter list of this program: only its key is deleted.
    const bool hasListFiles = ProfileName::problem(name).isEmpty();
    for (const QString &suffix : {kSenderListSuffix, kSubjectListSuffix}) {
        const QString path = FilterListPath(name, suffix);
        if (!hasListFiles || (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()))
            continue;
        errno = 0;
        if (!QFile::remove(path)) {
            const int err = errno ? errno : EACCES;
            showMessageBox(
                this,
                QStringLiteral("%1: %2").arg(err).arg(QString::fromLocal8Bit(std::strerror(err))),
                BoxIcon::Critical, BoxButtons::Ok, kDeleteTitle);
            return;
        }
    }
    // What its junk filter learned, and the messages it deleted, go too.
    if (!JunkDatabaseFile::remove(name))
        showMessageBox(this,
                       QStringLiteral("The junk filter database of the profile could not be "
                                      "deleted: %1")
                           .arg(JunkDatabaseFile::path(name)),
                       BoxIcon::Critical, BoxButtons::Ok, kDeleteTitle);
    // And its trusted senders, so that a new profile of that name starts
    // trusting nobody.
    if (!TrustedSenders::deleteFiles(name))
        showMessageBox(this,
                       QStringLiteral("The trusted senders of the profile could not be deleted: %1")
                           .arg(TrustedSenders::path(name)),
                       BoxIcon::Critical, BoxButtons::Ok, kDeleteTitle);
    cboProfile->setEditText(QString());
    showMessageBox(this, QStringLiteral("Profile deleted"), BoxIcon::Information, BoxButtons::Ok,
                   kDeleteTitle);
}

void frmSelectProfile::onCancel()
{
    m_done = true;
    Q_EMIT cancelled();
}

void frmSelectProfile::reject()
{
    // Esc: the dialog has no cancel button, so Esc does nothing. Cancel and
    // the close box (closeEvent) end the program.
}

void frmSelectProfile::closeEvent(QCloseEvent *event)
{
    if (!m_done)
        onCancel();
    event->accept();
}
