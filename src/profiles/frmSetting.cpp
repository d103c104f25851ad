#include "frmSetting.h"

#include "ExecutableFilesProxy.h"
#include "FormControls.h"

#include "FileDialogFilter.h"
#include "HelpWindow.h"
#include "MailClientRegistry.h"
#include "MessageBox.h"
#include "ProfileContext.h"
#include "ProgramStarter.h"
#include "RemoteAccess.h"
#include "SettingsCheck.h"
#include "TransportSecurity.h"
#include "Twips.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSortFilterProxyModel>

#include <algorithm>

namespace {
const QString kBrowseTitle = QStringLiteral("Select Email Client Program");
const QString kProgramFilter = QStringLiteral("Program (*.com, *.exe, *.bat)|*.exe;*.com;*.bat");
// Programs on Linux rarely carry an extension: they are files with the
// executable bit.
const QString kExecutableCaption = QStringLiteral("Programs (executable files)");
const QString kExecutableFilter = kExecutableCaption + QStringLiteral(" (*)");
const QString kProgramFolder = QStringLiteral("/usr/bin");
const QString kNoClientNote = QStringLiteral("No mail client is registered");
// The trusted certificate's row, shown only when the profile has one.
constexpr int kTrustRowTop = 2520;
constexpr int kTrustRowHeight = 405;

QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption, QRect rect)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLineEdit *makeTextBox(QWidget *parent, const char *name, QLabel *label, QRect rect)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(label->text());
    box->setGeometry(rect);
    // What the store can read back (255 characters and the terminator).
    box->setMaxLength(ProfileStore::kMaxValueLength);
    label->setBuddy(box);
    return box;
}

void replaceText(QLineEdit *box, const QString &text)
{
    // Only a real change counts as one.
    if (box->text() != text)
        box->setText(text);
}

} // namespace

frmSetting::frmSetting(ProfileContext &context, PhonebookSource phonebook, QWidget *owner)
    : QDialog(owner), m_context(context)
{
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(QStringLiteral("Profile Setting"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // Only the owner is blocked, so the help window stays usable.
    setWindowModality(Qt::WindowModal);
    setFixedSize(twips(6735), twips(3810));

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twipsRect(120, 240, 1575, 3375));
    Picture1->setAlignment(Qt::AlignCenter);
    Picture1->setPixmap(QIcon(QStringLiteral(":/icons/trawlet.svg")).pixmap(twips(1440)));

    Frame1 = new QGroupBox(QStringLiteral("Email Setting"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twipsRect(1800, 120, 4815, 2295));

    Label1 = makeLabel(Frame1, "Label1", QStringLiteral("POP3 Mail Server"),
                       twipsRect(240, 360, 1335, 255));
    txtEmailHost = makeTextBox(Frame1, "txtEmailHost", Label1, twipsRect(1680, 360, 2895, 285));
    // The security and the port go together: the one sets the other's
    // standard value.
    lblSecurity = makeLabel(Frame1, "lblSecurity", QStringLiteral("Security"),
                            twipsRect(240, 720, 1335, 255));
    cboSecurity = new QComboBox(Frame1);
    cboSecurity->setObjectName(QStringLiteral("cboSecurity"));
    cboSecurity->setAccessibleName(lblSecurity->text());
    cboSecurity->setGeometry(twipsRect(1680, 705, 1455, 315));
    cboSecurity->addItems(transportSecurityTexts());
    lblSecurity->setBuddy(cboSecurity);
    lblPort = makeLabel(Frame1, "lblPort", QStringLiteral("Port"), twipsRect(3555, 720, 285, 255));
    txtPort = makeTextBox(Frame1, "txtPort", lblPort, twipsRect(3840, 720, 735, 285));
    txtPort->setMaxLength(5);
    txtPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), txtPort));
    Label5 = makeLabel(Frame1, "Label5", QStringLiteral("Email User ID"),
                       twipsRect(240, 1080, 1335, 255));
    txtEmailUserId =
        makeTextBox(Frame1, "txtEmailUserId", Label5, twipsRect(1680, 1080, 2895, 285));
    Label6 = makeLabel(Frame1, "Label6", QStringLiteral("Email Password"),
                       twipsRect(240, 1440, 1335, 255));
    txtEmailPassword =
        makeTextBox(Frame1, "txtEmailPassword", Label6, twipsRect(1680, 1440, 2895, 285));
    txtEmailPassword->setEchoMode(QLineEdit::Password);
    Label7 = makeLabel(Frame1, "Label7", QStringLiteral("Client Program"),
                       twipsRect(240, 1800, 1335, 255));
    txtEmailClient =
        makeTextBox(Frame1, "txtEmailClient", Label7, twipsRect(1680, 1800, 1815, 285));
    cmdClientList =
        makeButton(Frame1, "cmdClientList", QStringLiteral("..."), twipsRect(3495, 1800, 255, 285));
    cmdClientList->setAccessibleName(QStringLiteral("Installed mail clients"));
    cmdBrowse =
        makeButton(Frame1, "cmdBrowse", QStringLiteral("Browse"), twipsRect(3840, 1800, 735, 285));

    lblTrustedCertificate =
        makeLabel(this, "lblTrustedCertificate", QStringLiteral("Trusted certificate"),
                  twipsRect(2040, kTrustRowTop, 1455, 255));
    txtTrustedCertificate = new QLineEdit(this);
    txtTrustedCertificate->setObjectName(QStringLiteral("txtTrustedCertificate"));
    txtTrustedCertificate->setAccessibleName(lblTrustedCertificate->text());
    txtTrustedCertificate->setGeometry(twipsRect(3480, kTrustRowTop, 1935, 285));
    // Shown to be compared and copied, never typed: a fingerprint is only
    // ever trusted from the certificate the server presented.
    txtTrustedCertificate->setReadOnly(true);
    txtTrustedCertificate->setPlaceholderText(QStringLiteral("none"));
    lblTrustedCertificate->setBuddy(txtTrustedCertificate);
    cmdForget = makeButton(this, "cmdForget", QStringLiteral("Forget"),
                           twipsRect(5520, kTrustRowTop, 1095, 285));
    cmdForget->setAccessibleName(QStringLiteral("Forget the trusted certificate"));
    for (QWidget *w :
         std::initializer_list<QWidget *>{lblTrustedCertificate, txtTrustedCertificate, cmdForget})
        w->hide();

    Label4 = makeLabel(this, "Label4", QStringLiteral("Dialup Connection"),
                       twipsRect(2040, 2640, 1455, 255));
    cboConnection = new QComboBox(this);
    cboConnection->setObjectName(QStringLiteral("cboConnection"));
    cboConnection->setAccessibleName(Label4->text());
    cboConnection->setGeometry(twipsRect(3480, 2640, 2895, 315));
    cboConnection->setEditable(true);
    cboConnection->setInsertPolicy(QComboBox::NoInsert);
    // An entry is chosen from the list, never typed.
    cboConnection->lineEdit()->setReadOnly(true);
    cboConnection->installEventFilter(this);
    cboConnection->lineEdit()->installEventFilter(this);
    Label4->setBuddy(cboConnection);

    cmdOK = makeButton(this, "cmdOK", QStringLiteral("OK"), twipsRect(3120, 3240, 1095, 375));
    cmdCancel =
        makeButton(this, "cmdCancel", QStringLiteral("Cancel"), twipsRect(4320, 3240, 1095, 375));
    cmdHelp = makeButton(this, "cmdHelp", QStringLiteral("Help"), twipsRect(5520, 3240, 1095, 375));

    lstEmailClient = new QListWidget(this);
    lstEmailClient->setObjectName(QStringLiteral("lstEmailClient"));
    lstEmailClient->setAccessibleName(QStringLiteral("Installed mail clients"));
    lstEmailClient->setGeometry(twipsRect(3480, 2210, 2055, 840));
    lstEmailClient->installEventFilter(this);
    lstEmailClient->hide();
    lstEmailClient->raise();

    fitLabels();

    setTabOrder(txtEmailHost, cboSecurity);
    setTabOrder(cboSecurity, txtPort);
    setTabOrder(txtPort, txtEmailUserId);
    setTabOrder(txtEmailUserId, txtEmailPassword);
    setTabOrder(txtEmailPassword, txtEmailClient);
    setTabOrder(txtEmailClient, cmdClientList);
    setTabOrder(cmdClientList, cmdBrowse);
    setTabOrder(cmdBrowse, txtTrustedCertificate);
    setTabOrder(txtTrustedCertificate, cmdForget);
    setTabOrder(cmdForget, cboConnection);
    setTabOrder(cboConnection, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, cmdHelp);

    for (QLineEdit *box :
         {txtEmailHost, txtEmailUserId, txtEmailPassword, txtEmailClient, txtPort}) {
        connect(box, &QLineEdit::textChanged, this, &frmSetting::markChanged);
        box->installEventFilter(this);
    }
    connect(cboConnection, &QComboBox::activated, this, &frmSetting::markChanged);
    connect(cboSecurity, &QComboBox::currentIndexChanged, this, &frmSetting::onSecurityChanged);
    connect(cmdForget, &QPushButton::clicked, this, &frmSetting::onForget);
    connect(cmdOK, &QPushButton::clicked, this, &frmSetting::onOK);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSetting::reject);
    connect(cmdHelp, &QPushButton::clicked, this,
            [] { HelpWindow::showTopic(HelpWindow::Settings); });
    connect(cmdClientList, &QPushButton::clicked, this, &frmSetting::onClientList);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmSetting::onBrowse);
    connect(lstEmailClient, &QListWidget::itemClicked, this, &frmSetting::onClientChosen);

    load(phonebook);
}

frmSetting::~frmSetting() = default;

void frmSetting::fitLabels()
{
    // The places are designed for the design font; a larger desktop font
    // must not cut the captions short, so the boxes move right instead.
    const auto shortBy = [](const QLabel *label) {
        return label->fontMetrics().horizontalAdvance(label->text()) + 2 - label->width();
    };
    int extra = 0;
    for (const QLabel *label :
         {Label1, lblSecurity, Label5, Label6, Label7, Label4, lblTrustedCertificate})
        extra = std::max(extra, shortBy(label));
    if (extra > 0) {
        for (QWidget *w : Frame1->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (qobject_cast<QLabel *>(w) && w != lblPort)
                w->resize(w->width() + extra, w->height());
            else
                w->move(w->x() + extra, w->y());
        }
        Frame1->resize(Frame1->width() + extra, Frame1->height());
        for (QLabel *label : {Label4, lblTrustedCertificate})
            label->resize(label->width() + extra, label->height());
        for (QWidget *w :
             std::initializer_list<QWidget *>{cboConnection, lstEmailClient, txtTrustedCertificate,
                                              cmdForget, cmdOK, cmdCancel, cmdHelp})
            w->move(w->x() + extra, w->y());
        setFixedSize(width() + extra, height());
    }
    // The port's caption takes its room from the security box.
    if (const int portShort = shortBy(lblPort); portShort > 0) {
        lblPort->setGeometry(lblPort->x() - portShort, lblPort->y(), lblPort->width() + portShort,
                             lblPort->height());
        cboSecurity->resize(cboSecurity->width() - portShort, cboSecurity->height());
    }
}

void frmSetting::showTrustedCertificateRow()
{
    if (lblTrustedCertificate->isVisibleTo(this))
        return;
    const int room = twips(kTrustRowHeight);
    for (QWidget *w :
         std::initializer_list<QWidget *>{Label4, cboConnection, cmdOK, cmdCancel, cmdHelp})
        w->move(w->x(), w->y() + room);
    Picture1->resize(Picture1->width(), Picture1->height() + room);
    setFixedSize(width(), height() + room);
    for (QWidget *w :
         std::initializer_list<QWidget *>{lblTrustedCertificate, txtTrustedCertificate, cmdForget})
        w->show();
}

void frmSetting::load(const PhonebookSource &phonebook)
{
    setWindowTitle(QStringLiteral("Profile Setting - ") + m_context.CurrentProfile);
    loadClientList();
    const ProfileSettings &s = m_context.settings;
    cboConnection->setEditText(s.DialupConnection);
    txtEmailHost->setText(s.EmailHost);
    txtEmailUserId->setText(s.EmailUserId);
    txtEmailPassword->setText(s.EmailPassword);
    txtEmailClient->setText(s.EmailClient);
    txtPort->setText(s.Port);
    // A profile being made starts secure and trusts no certificate, also
    // when it starts from the values of the profile in use.
    const bool newProfile = m_context.NewProfile || s.EmailHost.isEmpty();
    const TransportSecurity security =
        newProfile ? TransportSecurity::SslTls : s.transportSecurity();
    cboSecurity->setCurrentIndex(cboSecurity->findText(transportSecurityText(security)));
    onSecurityChanged();
    if (!newProfile && s.hasTrustedCertificate()) {
        m_trustedCertificate = s.TrustedCertificate;
        m_trustedCertificateHost = s.TrustedCertificateHost;
        txtTrustedCertificate->setText(m_trustedCertificate);
        txtTrustedCertificate->setCursorPosition(0);
        txtTrustedCertificate->setToolTip(
            QStringLiteral("SHA-256 fingerprint of the certificate trusted for ") +
            m_trustedCertificateHost);
        showTrustedCertificateRow();
    }
    txtEmailHost->setFocus();

    QStringList names;
    const long result = phonebook ? phonebook(&names) : long(RasError::CannotOpenPhonebook);
    if (result != 0) {
        showMessageBox(this, QStringLiteral("RemoteAccess Phonebook Empty"), BoxIcon::Information,
                       BoxButtons::Ok, QStringLiteral("Phone List"));
    } else {
        names.sort(Qt::CaseInsensitive);
        cboConnection->addItems(names);
        // Adding items selects the first one; the stored entry stays shown,
        // also when the phonebook no longer has it.
        cboConnection->setCurrentIndex(cboConnection->findText(
            s.DialupConnection, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        cboConnection->setEditText(s.DialupConnection);
    }
    m_listChanged = false;
}

void frmSetting::loadClientList()
{
    m_mailClients = std::make_unique<MailClientRegistry>();
    const QString key = MailClientRegistry::kClientsKey;
    if (m_mailClients->openKey(key) != RegResult::Success) {
        noteWhenNoClient();
        return;
    }
    for (int index = 0;; ++index) {
        QString name;
        if (m_mailClients->enumKey(key, index, &name, 2000) != RegResult::Success)
            break;
        lstEmailClient->addItem(name);
    }
    noteWhenNoClient();
}

void frmSetting::noteWhenNoClient()
{
    if (lstEmailClient->count() > 0)
        return;
    // One line that says so, which cannot be chosen.
    auto *note = new QListWidgetItem(kNoClientNote, lstEmailClient);
    note->setFlags(Qt::NoItemFlags);
}

void frmSetting::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        centreOverOwner();
    }
    // Activate: filling the fields counted as changes.
    m_listChanged = false;
}

void frmSetting::centreOverOwner()
{
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible())
        return;
    const QRect area = owner->frameGeometry();
    move(area.left() + (area.width() - frameGeometry().width()) / 2,
         area.top() + (area.height() - frameGeometry().height()) / 2);
}

bool frmSetting::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Another window coming up is not the user leaving the field.
        const bool leftField =
            reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        if (leftField && watched == txtEmailHost)
            replaceText(txtEmailHost, txtEmailHost->text().toLower().trimmed());
        else if (leftField && watched == txtEmailUserId)
            replaceText(txtEmailUserId, txtEmailUserId->text().toLower().trimmed());
        else if (leftField && watched == txtEmailPassword)
            replaceText(txtEmailPassword, trimSpaces(txtEmailPassword->text()));
        else if (leftField && watched == txtPort)
            replaceText(txtPort, txtPort->text().trimmed());
        else if (leftField && watched == lstEmailClient)
            lstEmailClient->hide();
    } else if (event->type() == QEvent::FocusIn && watched == txtEmailClient) {
        txtEmailClient->selectAll();
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (watched == cboConnection || watched == cboConnection->lineEdit()) {
            if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
                // The one edit allowed: no dial-up entry at all.
                if (!cboConnection->currentText().isEmpty()) {
                    cboConnection->setCurrentIndex(-1);
                    cboConnection->setEditText(QString());
                    markChanged();
                }
                return true;
            }
            if (!key->text().isEmpty() && key->text().at(0).isPrint())
                return true;
        } else if (watched == lstEmailClient &&
                   (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (QListWidgetItem *item = lstEmailClient->currentItem())
                onClientChosen(item);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QLineEdit *frmSetting::fieldBox(int field) const
{
    switch (field) {
    case SettingsProblem::EmailHost:
        return txtEmailHost;
    case SettingsProblem::EmailUserId:
        return txtEmailUserId;
    case SettingsProblem::EmailPassword:
        return txtEmailPassword;
    case SettingsProblem::Port:
        return txtPort;
    default:
        return nullptr;
    }
}

bool frmSetting::saveSettings()
{
    // Values this dialog does not show are kept as they are.
    ProfileSettings entered = m_context.settings;
    entered.DialupConnection = cboConnection->currentText();
    entered.EmailHost = txtEmailHost->text();
    entered.EmailUserId = txtEmailUserId->text();
    entered.EmailPassword = txtEmailPassword->text();
    entered.EmailClient = txtEmailClient->text();
    entered.Port = txtPort->text();
    entered.Security = cboSecurity->currentText();
    entered.TrustedCertificate = m_trustedCertificate;
    entered.TrustedCertificateHost = m_trustedCertificateHost;
    // Trusted for the server as it was: a new server name is another host.
    entered.dropTrustForOtherHost();
    ProfileStore &store = m_context.store();
    if (const auto problem = checkSettings(entered, store.scrambler())) {
        if (QLineEdit *box = fieldBox(problem->field))
            box->setFocus();
        else
            cboConnection->setFocus();
        showMessageBox(this, problem->text, BoxIcon::Information, BoxButtons::Ok, problem->title);
        return false;
    }
    m_context.settings = entered;
    m_trustedCertificate = entered.TrustedCertificate;
    m_trustedCertificateHost = entered.TrustedCertificateHost;
    if (store.saveProfile(m_context.CurrentProfile, entered) != RegResult::Success) {
        showMessageBox(this, QStringLiteral("Unable to save setting for Trawlet 3.1"));
    } else if (m_context.NewProfile) {
        m_context.appendName(m_context.CurrentProfile);
    }
    m_listChanged = false;
    return true;
}

void frmSetting::onSecurityChanged()
{
    // Shown, never filled in: a port the user typed stays as typed.
    txtPort->setPlaceholderText(
        QString::number(defaultPort(parseTransportSecurity(cboSecurity->currentText()))));
    markChanged();
}

void frmSetting::onForget()
{
    m_trustedCertificate.clear();
    m_trustedCertificateHost.clear();
    txtTrustedCertificate->clear();
    txtTrustedCertificate->setToolTip(QString());
    cboConnection->setFocus(); // the button is about to be disabled
    cmdForget->setEnabled(false);
    markChanged();
}

void frmSetting::onOK()
{
    if (saveSettings())
        QDialog::accept();
}

bool frmSetting::queryUnload()
{
    if (!m_listChanged)
        return true;
    const BoxAnswer answer = showMessageBox(
        this, QStringLiteral("Changes not saved.") + kCrLf + QStringLiteral("Save now?"),
        BoxIcon::Question, BoxButtons::YesNo, QStringLiteral("Save Setting"));
    // A save that was asked for and failed its checks keeps the dialog and
    // its edits, so that the user can mend them or close again with No.
    if (answer == BoxAnswer::Yes && !saveSettings())
        return false;
    m_listChanged = false;
    return true;
}

void frmSetting::reject()
{
    // Cancel, Esc and the close box.
    if (queryUnload())
        QDialog::reject();
}

void frmSetting::onClientList()
{
    // Wide enough for its longest line, within the dialog.
    const int margin = twips(120);
    const int needed = lstEmailClient->sizeHintForColumn(0) + 2 * lstEmailClient->frameWidth() +
                       lstEmailClient->verticalScrollBar()->sizeHint().width();
    if (needed > lstEmailClient->width()) {
        const int width = qMin(needed, this->width() - 2 * margin);
        lstEmailClient->setGeometry(qMin(lstEmailClient->x(), this->width() - margin - width),
                                    lstEmailClient->y(), width, lstEmailClient->height());
    }
    lstEmailClient->show();
    lstEmailClient->raise();
    lstEmailClient->setFocus();
}

void frmSetting::onClientChosen(QListWidgetItem *item)
{
    if (!item || !(item->flags() & Qt::ItemIsEnabled)) // the note that there is none
        return;
    const QString name = item->text();
    const QString key = MailClientRegistry::kClientsKey + QLatin1Char('\\') + name +
                        QLatin1Char('\\') + MailClientRegistry::kCommandSubkey;
    QString command;
    long result = m_mailClients->openKey(key);
    if (result == RegResult::Success)
        result = m_mailClients->queryValue(key, QString(), &command, ProfileStore::kValueBuffer);
    if (result != RegResult::Success) {
        showMessageBox(this,
                       QStringLiteral("Unable to retrieve path for ") + name + QLatin1Char('.'),
                       BoxIcon::Critical, BoxButtons::Ok, QStringLiteral("Email Client"));
        txtEmailClient->clear();
    } else {
        txtEmailClient->setText(command);
    }
    txtEmailClient->setFocus();
    lstEmailClient->hide();
}

void frmSetting::onBrowse()
{
    QFileDialog dialog(this, kBrowseTitle);
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    auto *proxy = new ExecutableFilesProxy;
    dialog.setProxyModel(proxy); // the dialog takes it
    dialog.setNameFilters(qtNameFilters(kProgramFilter) << kExecutableFilter);
    // The dialog names the chosen filter by its caption alone, the patterns
    // hidden; either form may come.
    connect(&dialog, &QFileDialog::filterSelected, proxy, [proxy](const QString &filter) {
        proxy->setExecutablesOnly(filter == kExecutableCaption || filter == kExecutableFilter);
    });
    // Programs are files with the executable bit, most of them in /usr/bin:
    // the search starts there with that filter chosen, or where the current
    // program lies.
    dialog.selectNameFilter(kExecutableFilter);
    proxy->setExecutablesOnly(true);
    dialog.setDirectory(kProgramFolder);
    const QStringList current = QProcess::splitCommand(txtEmailClient->text());
    if (!current.isEmpty()) {
        const QFileInfo info(current.first());
        if (info.isAbsolute()) {
            dialog.setDirectory(info.absolutePath());
            dialog.selectFile(info.fileName());
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Quoted when the path holds blanks, so that it starts as one program.
    const QString commandLine = ProgramStarter::joinCommandLine({dialog.selectedFiles().first()});
    if (commandLine.size() > ProfileStore::kMaxValueLength) {
        // Cut short it would name another file.
        showMessageBox(this,
                       QStringLiteral("The path of the chosen program is longer than %1 "
                                      "characters and cannot be stored.")
                           .arg(ProfileStore::kMaxValueLength),
                       BoxIcon::Critical, BoxButtons::Ok, QStringLiteral("Email Client"));
        return;
    }
    txtEmailClient->setText(commandLine);
}
