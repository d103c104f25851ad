/*
 * Builds and runs the settings dialog for the profile that ProfileContext names as current. The
 * constructor creates every control with a least size, layOut places them in nested layouts, and
 * load fills them from m_context.settings, the store and the phonebook callback. Every edit
 * reaches markChanged through the signals wired in the constructor, and the flag that queryUnload
 * reads is cleared again at the end of load and on each show, because filling the fields counts as
 * edits too. OK runs saveSettings, which closes the dialog only after the password checks pass;
 * Cancel, Esc and the close box go through reject and queryUnload, which offer to save first.
 */
#include "frmSetting.h"

#include "ExecutableFilesProxy.h"
#include "FormControls.h"

#include "FileDialogFilter.h"
#include "HelpWindow.h"
#include "KeyringPrompt.h"
#include "MailClientRegistry.h"
#include "MessageBox.h"
#include "PasswordEdit.h"
#include "ProfileContext.h"
#include "ProgramStarter.h"
#include "RemoteAccess.h"
#include "SettingsCheck.h"
#include "SignInMethod.h"
#include "TransportSecurity.h"
#include "TrustedSenders.h"
#include "Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFocusEvent>
#include <QGridLayout>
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
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Window title of the file dialog that onBrowse opens.
const QString kBrowseTitle = QStringLiteral("Select Email Client Program");
// Caption and patterns joined by a bar; onBrowse passes it through qtNameFilters before the dialog
// gets it.
const QString kProgramFilter = QStringLiteral("Program (*.com, *.exe, *.bat)|*.exe;*.com;*.bat");
// Programs on Linux rarely carry an extension: they are files with the
// executable bit.
const QString kExecutableCaption = QStringLiteral("Programs (executable files)");
// The dialog may report this filter either in this full form or by kExecutableCaption alone, and
// the filterSelected handler in onBrowse accepts both.
const QString kExecutableFilter = kExecutableCaption + QStringLiteral(" (*)");
// Where onBrowse starts, unless the current client command begins with an absolute path.
const QString kProgramFolder = QStringLiteral("/usr/bin");
// Text of the item that noteWhenNoClient adds; onClientChosen ignores that item because it has no
// flags.
const QString kNoClientNote = QStringLiteral("No mail client is registered");

// Only the rectangle's size is used: layOut places the label later, so the x and y in every
// twipsRect passed here have no effect.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption, QRect rect)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    // The designed size is the least: a larger font makes it grow.
    label->setMinimumSize(rect.size());
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// As with makeLabel, only the size of rect counts. captionField pairs the label with the box, and
// the length cap keeps every value within what ProfileStore can hold.
QLineEdit *makeTextBox(QWidget *parent, const char *name, QLabel *label, QRect rect)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setMinimumSize(rect.size());
    // What the store can read back (255 characters and the terminator).
    box->setMaxLength(ProfileStore::kMaxValueLength);
    captionField(label, box);
    return box;
}

// The width a line edit needs to show five digits whole: its frame and
// margins, and the widest digit five times.
int fiveDigitsWidth(const QLineEdit *box)
{
    // The widest of the ten digits stands for each of the five, so any five-digit port fits
    // whatever the font's digit widths are.
    const QFontMetrics metrics(box->font());
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
    const QMargins margins = box->textMargins();
    // QLineEdit keeps 2 pixels on either side of its text, room for the
    // cursor after it, and room for glyphs that reach beyond their advance.
    const int bearings =
        std::max(0, -metrics.minLeftBearing()) + std::max(0, -metrics.minRightBearing());
    // Example: widest digit 8 px, no text margins and no negative bearings gives 5*8 + 1 + 0 + 4 =
    // 45 px of text; the style then adds its frame to that width.
    const QSize text(5 * digit + 1 + bearings + 2 * 2 + margins.left() + margins.right(),
                     metrics.height());
    // Built as QLineEdit builds the option for its own size hint, so that sizeFromContents adds
    // the same frame the box really draws.
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    return box->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, box).width();
}

// When the text is already the same, setText is not called at all, so leaving an unaltered field
// does not pass through the box's textChanged connection to markChanged.
void replaceText(QLineEdit *box, const QString &text)
{
    // Only a real change counts as one.
    if (box->text() != text)
        box->setText(text);
}

} // namespace

// The phonebook callback is used only once, by load at the end of construction, to list the
// dial-up connections.
frmSetting::frmSetting(ProfileContext &context, PhonebookSource phonebook, QWidget *owner)
    : QDialog(owner), m_context(context)
{
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(QStringLiteral("Profile Setting"));
    // Fixed size without a maximize box; layOut also fixes the size to what the layout needs.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // Only the owner is blocked, so the help window stays usable.
    setWindowModality(Qt::WindowModal);

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAlignment(Qt::AlignCenter);
    Picture1->setPixmap(QIcon(QStringLiteral(":/icons/trawlet.svg")).pixmap(twips(1440)));
    Picture1->setFixedWidth(twips(1575));

    Frame1 = new QGroupBox(QStringLiteral("Email Setting"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));

    Label1 = makeLabel(Frame1, "Label1", QStringLiteral("POP3 Mail &Server"),
                       twipsRect(240, 360, 1335, 255));
    txtEmailHost = makeTextBox(Frame1, "txtEmailHost", Label1, twipsRect(1680, 360, 2895, 285));
    // The security and the port go together: the one sets the other's
    // standard value.
    lblSecurity = makeLabel(Frame1, "lblSecurity", QStringLiteral("Securit&y"),
                            twipsRect(240, 720, 1335, 255));
    cboSecurity = new QComboBox(Frame1);
    cboSecurity->setObjectName(QStringLiteral("cboSecurity"));
    cboSecurity->setMinimumSize(twips(1455), twips(315));
    // load and onSecurityChanged find and read the current entry by its text, so these texts must
    // be the ones transportSecurityText produces and parseTransportSecurity reads.
    cboSecurity->addItems(transportSecurityTexts());
    captionField(lblSecurity, cboSecurity);
    // Why not to choose "None", in one line beside the choice while it is
    // chosen.
    lblSecurityNote =
        new QLabel(QStringLiteral("Not encrypted: others can read the password."), Frame1);
    lblSecurityNote->setObjectName(QStringLiteral("lblSecurityNote"));
    lblSecurityNote->setToolTip(QStringLiteral(
        "Without encryption the password and the messages' headers cross the network as "
        "they are, and the stronger sign-in methods can be struck from the server's list. "
        "Choose SSL/TLS, or STARTTLS where the server offers it."));
    // onSecurityChanged shows the note only while "None" is chosen.
    lblSecurityNote->hide();
    lblPort = makeLabel(Frame1, "lblPort", QStringLiteral("P&ort"), twipsRect(3555, 720, 285, 255));
    txtPort = makeTextBox(Frame1, "txtPort", lblPort, twipsRect(3840, 720, 735, 285));
    txtPort->setMaxLength(5);
    // The pattern lets digits and blanks through; the blanks are trimmed when the field is left
    // and again when it is saved.
    txtPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), txtPort));
    // Five digits, whole, in the font in use.
    txtPort->setFixedWidth(std::max(twips(735), fiveDigitsWidth(txtPort)));
    Label5 = makeLabel(Frame1, "Label5", QStringLiteral("Email &User ID"),
                       twipsRect(240, 1080, 1335, 255));
    txtEmailUserId =
        makeTextBox(Frame1, "txtEmailUserId", Label5, twipsRect(1680, 1080, 2895, 285));
    Label6 = makeLabel(Frame1, "Label6", QStringLiteral("Email &Password"),
                       twipsRect(240, 1440, 1335, 255));
    txtEmailPassword =
        makeTextBox(Frame1, "txtEmailPassword", Label6, twipsRect(1680, 1440, 2895, 285));
    txtEmailPassword->setEchoMode(QLineEdit::Password);
    // Where the password is kept, in one line under it.
    lblPasswordStore = new QLabel(Frame1);
    lblPasswordStore->setObjectName(QStringLiteral("lblPasswordStore"));
    lblPasswordStore->setWordWrap(true);
    lblAuthentication = makeLabel(Frame1, "lblAuthentication", QStringLiteral("&Authentication"),
                                  twipsRect(240, 1800, 1335, 255));
    cboAuthentication = new QComboBox(Frame1);
    cboAuthentication->setObjectName(QStringLiteral("cboAuthentication"));
    cboAuthentication->setMinimumSize(twips(1455), twips(315));
    // showOAuthFields and showPasswordStore read this combo's current text through
    // parseSignInMethod, so its texts must be the ones that function reads.
    cboAuthentication->addItems(signInMethodTexts());
    cboAuthentication->setToolTip(
        QStringLiteral("Automatic: the strongest sign-in method the server offers"));
    captionField(lblAuthentication, cboAuthentication);
    // The provider and the three endpoint fields are hidden or shown by showOAuthFields; their
    // rectangles all repeat the authentication row because only their sizes are used.
    lblOAuthProvider = makeLabel(Frame1, "lblOAuthProvider", QStringLiteral("Pro&vider"),
                                 twipsRect(240, 1800, 1335, 255));
    cboOAuthProvider = new QComboBox(Frame1);
    cboOAuthProvider->setObjectName(QStringLiteral("cboOAuthProvider"));
    cboOAuthProvider->addItems(oauthProviderTexts());
    captionField(lblOAuthProvider, cboOAuthProvider);
    lblOAuthAuthorizationUrl =
        makeLabel(Frame1, "lblOAuthAuthorizationUrl", QStringLiteral("Authori&zation URL"),
                  twipsRect(240, 1800, 1335, 255));
    txtOAuthAuthorizationUrl =
        makeTextBox(Frame1, "txtOAuthAuthorizationUrl", lblOAuthAuthorizationUrl,
                    twipsRect(1680, 1800, 2895, 285));
    lblOAuthTokenUrl = makeLabel(Frame1, "lblOAuthTokenUrl", QStringLiteral("To&ken URL"),
                                 twipsRect(240, 1800, 1335, 255));
    txtOAuthTokenUrl =
        makeTextBox(Frame1, "txtOAuthTokenUrl", lblOAuthTokenUrl, twipsRect(1680, 1800, 2895, 285));
    lblOAuthScope = makeLabel(Frame1, "lblOAuthScope", QStringLiteral("Scop&e"),
                              twipsRect(240, 1800, 1335, 255));
    txtOAuthScope =
        makeTextBox(Frame1, "txtOAuthScope", lblOAuthScope, twipsRect(1680, 1800, 2895, 285));
    Label7 = makeLabel(Frame1, "Label7", QStringLiteral("&Client Program"),
                       twipsRect(240, 1800, 1335, 255));
    txtEmailClient =
        makeTextBox(Frame1, "txtEmailClient", Label7, twipsRect(1680, 1800, 1815, 285));
    // Opens lstEmailClient, which floats below the client box, instead of a separate window.
    cmdClientList =
        makeButton(Frame1, "cmdClientList", QStringLiteral("..."), twipsRect(3495, 1800, 255, 285));
    cmdClientList->setAccessibleName(QStringLiteral("Installed mail clients"));
    // As narrow as its caption allows, not a command button's usual width.
    const int buttonPadding = 2 * (style()->pixelMetric(QStyle::PM_ButtonMargin) +
                                   style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
    // Whichever is wider: the designed 255 twips, or the caption "..." plus the style's button
    // margins and frame on both sides.
    cmdClientList->setFixedWidth(
        std::max(twips(255), cmdClientList->fontMetrics().horizontalAdvance(cmdClientList->text()) +
                                 buttonPadding));
    cmdBrowse =
        makeButton(Frame1, "cmdBrowse", QStringLiteral("Browse"), twipsRect(3840, 1800, 735, 285));
    lblPreviewLines = makeLabel(Frame1, "lblPreviewLines", QStringLiteral("Preview &Lines"),
                                twipsRect(240, 2160, 1335, 255));
    txtPreviewLines = new QSpinBox(Frame1);
    txtPreviewLines->setObjectName(QStringLiteral("txtPreviewLines"));
    txtPreviewLines->setToolTip(QStringLiteral(
        "Lines of each message's text fetched with its header for the preview pane"));
    // At 0 the special value text takes the place of "0 lines", since QSpinBox shows
    // specialValueText at its minimum.
    txtPreviewLines->setRange(0, ProfileSettings::kMaxPreviewLines);
    txtPreviewLines->setSuffix(QStringLiteral(" lines"));
    txtPreviewLines->setSpecialValueText(QStringLiteral("Headers only"));
    captionField(lblPreviewLines, txtPreviewLines);
    // The junk filter's options and watching each in a group of their own,
    // below the account's: read, and reached by Tab, one group after the
    // other.
    fraJunk = new QGroupBox(QStringLiteral("Junk Filter"), this);
    fraJunk->setObjectName(QStringLiteral("fraJunk"));
    fraWatch = new QGroupBox(QStringLiteral("Watching"), this);
    fraWatch->setObjectName(QStringLiteral("fraWatch"));
    lblJunkThreshold = makeLabel(fraJunk, "lblJunkThreshold", QStringLiteral("&Junk Threshold"),
                                 twipsRect(240, 2520, 1335, 255));
    txtJunkThreshold = new QSpinBox(fraJunk);
    txtJunkThreshold->setObjectName(QStringLiteral("txtJunkThreshold"));
    txtJunkThreshold->setToolTip(
        QStringLiteral("Messages scoring at least this much are suggested as junk"));
    // From 1 to 100 percent; 0 cannot be entered, so a threshold of 0 never reaches saveSettings
    // from here.
    txtJunkThreshold->setRange(1, 100);
    txtJunkThreshold->setSuffix(QStringLiteral(" %"));
    captionField(lblJunkThreshold, txtJunkThreshold);
    cmdForgetLearning =
        makeButton(fraJunk, "cmdForgetLearning", QStringLiteral("Forget What Was Learned"),
                   twipsRect(2520, 2520, 2055, 285));
    // setLearningForgetter shows it only once a callback is set and the profile is not being made.
    cmdForgetLearning->hide();
    chkLearnFromDecisions =
        new QCheckBox(QStringLiteral("Lear&n junk from what I delete and keep"), fraJunk);
    chkLearnFromDecisions->setObjectName(QStringLiteral("chkLearnFromDecisions"));
    chkLearnFromDecisions->setToolTip(
        QStringLiteral("After each completed deletion, the deleted messages are learned as "
                       "junk and the others listed as good"));
    lblAuthServId = makeLabel(fraJunk, "lblAuthServId",
                              QStringLiteral("Authentication-&Results ID"),
                              twipsRect(240, 3240, 1335, 255));
    txtAuthServId = new QLineEdit(fraJunk);
    txtAuthServId->setObjectName(QStringLiteral("txtAuthServId"));
    txtAuthServId->setToolTip(QStringLiteral(
        "The name under which your mail server writes Authentication-Results, such as "
        "mx.example.net. Only its word confirms a trusted sender; empty: learned from the mail "
        "you keep"));
    // Not among the boxes passed to the event filter, so leaving it does not trim it; saveSettings
    // runs simplified on its text instead.
    txtAuthServId->setMaxLength(ProfileStore::kMaxValueLength);
    captionField(lblAuthServId, txtAuthServId);
    chkWatch = new QCheckBox(QStringLiteral("Check for ne&w mail every"), fraWatch);
    chkWatch->setObjectName(QStringLiteral("chkWatch"));
    const QString watchTip =
        QStringLiteral("While Trawlet runs, this mailbox is checked in the background and new "
                       "mail is shown in a desktop notice; never more often than the server "
                       "allows. Nothing is deleted.");
    chkWatch->setToolTip(watchTip);
    txtWatchInterval = new QSpinBox(fraWatch);
    txtWatchInterval->setObjectName(QStringLiteral("txtWatchInterval"));
    // The spin box has no label of its own, so screen readers get the check box's caption,
    // stripped of its mnemonic by withoutMnemonic.
    txtWatchInterval->setAccessibleName(withoutMnemonic(chkWatch->text()));
    txtWatchInterval->setToolTip(watchTip);
    txtWatchInterval->setRange(ProfileSettings::kMinWatchInterval,
                               ProfileSettings::kMaxWatchInterval);
    txtWatchInterval->setSuffix(QStringLiteral(" minutes"));

    lblTrustedCertificate =
        makeLabel(this, "lblTrustedCertificate", QStringLiteral("&Trusted certificate"),
                  twipsRect(2040, 2520, 1455, 255));
    txtTrustedCertificate = new QLineEdit(this);
    txtTrustedCertificate->setObjectName(QStringLiteral("txtTrustedCertificate"));
    txtTrustedCertificate->setMinimumSize(twips(1935), twips(285));
    // Shown to be compared and copied, never typed: a fingerprint is only
    // ever trusted from the certificate the server presented.
    txtTrustedCertificate->setReadOnly(true);
    txtTrustedCertificate->setPlaceholderText(QStringLiteral("none"));
    captionField(lblTrustedCertificate, txtTrustedCertificate);
    cmdForget =
        makeButton(this, "cmdForget", QStringLiteral("Forget"), twipsRect(5520, 2520, 1095, 285));
    cmdForget->setAccessibleName(QStringLiteral("Forget the trusted certificate"));
    // load shows this row only for a profile the store holds that already trusts a certificate.
    for (QWidget *w :
         std::initializer_list<QWidget *>{lblTrustedCertificate, txtTrustedCertificate, cmdForget})
        w->hide();

    Label4 = makeLabel(this, "Label4", QStringLiteral("&Dialup Connection"),
                       twipsRect(2040, 2640, 1455, 255));
    cboConnection = new QComboBox(this);
    cboConnection->setObjectName(QStringLiteral("cboConnection"));
    cboConnection->setMinimumSize(twips(2895), twips(315));
    // Editable only so that load can show a stored connection name that is not in the list; the
    // line edit is read-only, and the event filters allow just Backspace and Delete.
    cboConnection->setEditable(true);
    cboConnection->setInsertPolicy(QComboBox::NoInsert);
    // An entry is chosen from the list, never typed.
    cboConnection->lineEdit()->setReadOnly(true);
    cboConnection->installEventFilter(this);
    cboConnection->lineEdit()->installEventFilter(this);
    captionField(Label4, cboConnection);
    // Said in the dialog, not in a box: most computers have no dial-up
    // connection at all.
    lblConnectionNote = new QLabel(QStringLiteral("No dial-up connections found."), this);
    lblConnectionNote->setObjectName(QStringLiteral("lblConnectionNote"));
    lblConnectionNote->setToolTip(
        QStringLiteral("Mobile broadband, PPPoE and Bluetooth dial-up connections are offered."));
    // load shows it when no names came back and the phonebook reported either success or that it
    // could not be opened.
    lblConnectionNote->hide();

    cmdOK = makeButton(this, "cmdOK", QStringLiteral("OK"), twipsRect(3120, 3240, 1095, 375));
    cmdCancel =
        makeButton(this, "cmdCancel", QStringLiteral("Cancel"), twipsRect(4320, 3240, 1095, 375));
    cmdHelp = makeButton(this, "cmdHelp", QStringLiteral("Help"), twipsRect(5520, 3240, 1095, 375));
    // Enter in a field saves and closes, as OK does; Esc is Cancel.
    cmdOK->setDefault(true);
    for (QGroupBox *box : {Frame1, fraJunk, fraWatch})
        new GroupBoxPassesEnter(box);

    // Floats over the dialog below the client box when asked for.
    lstEmailClient = new QListWidget(this);
    lstEmailClient->setObjectName(QStringLiteral("lstEmailClient"));
    lstEmailClient->setAccessibleName(QStringLiteral("Installed mail clients"));
    // The filter hides the list when it loses focus, and lets Enter choose an item and Esc close
    // the list.
    lstEmailClient->installEventFilter(this);
    lstEmailClient->hide();

    // Runs after every control exists, because layOut reads the size of each push button it finds
    // among the children.
    layOut();

    // The tab order follows the layout from top to bottom, one group after the other; hidden
    // widgets, such as the OAuth fields, are skipped by Qt's focus chain.
    setTabOrder(txtEmailHost, cboSecurity);
    setTabOrder(cboSecurity, txtPort);
    setTabOrder(txtPort, txtEmailUserId);
    setTabOrder(txtEmailUserId, txtEmailPassword);
    setTabOrder(txtEmailPassword, cboAuthentication);
    setTabOrder(cboAuthentication, cboOAuthProvider);
    setTabOrder(cboOAuthProvider, txtOAuthAuthorizationUrl);
    setTabOrder(txtOAuthAuthorizationUrl, txtOAuthTokenUrl);
    setTabOrder(txtOAuthTokenUrl, txtOAuthScope);
    setTabOrder(txtOAuthScope, txtEmailClient);
    setTabOrder(txtEmailClient, cmdClientList);
    setTabOrder(cmdClientList, cmdBrowse);
    setTabOrder(cmdBrowse, txtPreviewLines);
    setTabOrder(txtPreviewLines, txtJunkThreshold);
    setTabOrder(txtJunkThreshold, cmdForgetLearning);
    setTabOrder(cmdForgetLearning, chkLearnFromDecisions);
    setTabOrder(chkLearnFromDecisions, txtAuthServId);
    setTabOrder(txtAuthServId, chkWatch);
    setTabOrder(chkWatch, txtWatchInterval);
    setTabOrder(txtWatchInterval, txtTrustedCertificate);
    setTabOrder(txtTrustedCertificate, cmdForget);
    setTabOrder(cmdForget, cboConnection);
    setTabOrder(cboConnection, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, cmdHelp);

    // Each box marks the dialog changed, and each is filtered: leaving it normalizes its text in
    // leaveField, and entering the client box selects all of its text.
    for (QLineEdit *box : {txtEmailHost, txtEmailUserId, txtEmailPassword, txtEmailClient, txtPort,
                           txtOAuthAuthorizationUrl, txtOAuthTokenUrl, txtOAuthScope}) {
        connect(box, &QLineEdit::textChanged, this, &frmSetting::markChanged);
        box->installEventFilter(this);
    }
    // activated fires only on a choice the user makes, so the addItems and setCurrentIndex calls
    // in load do not count as edits.
    connect(cboConnection, &QComboBox::activated, this, &frmSetting::markChanged);
    connect(txtPreviewLines, &QSpinBox::valueChanged, this, &frmSetting::markChanged);
    connect(txtJunkThreshold, &QSpinBox::valueChanged, this, &frmSetting::markChanged);
    connect(chkLearnFromDecisions, &QCheckBox::toggled, this, &frmSetting::markChanged);
    connect(txtAuthServId, &QLineEdit::textChanged, this, &frmSetting::markChanged);
    // The interval can be set only while watching is switched on; load sets the same enabled state
    // directly.
    connect(chkWatch, &QCheckBox::toggled, this, [this](bool on) {
        txtWatchInterval->setEnabled(on);
        markChanged();
    });
    connect(txtWatchInterval, &QSpinBox::valueChanged, this, &frmSetting::markChanged);
    connect(cmdForgetLearning, &QPushButton::clicked, this, &frmSetting::onForgetLearning);
    // onSecurityChanged calls markChanged itself, after updating the port's placeholder and the
    // security note.
    connect(cboSecurity, &QComboBox::currentIndexChanged, this, &frmSetting::onSecurityChanged);
    // currentIndexChanged also fires from the setCurrentIndex call in load; the flag those calls
    // set is cleared at the end of load and in showEvent.
    connect(cboAuthentication, &QComboBox::currentIndexChanged, this, [this] {
        markChanged();
        showOAuthFields();
    });
    // activated rather than currentIndexChanged, so that load choosing the stored provider does
    // not overwrite the host, port and security with the provider's built-in values.
    connect(cboOAuthProvider, &QComboBox::activated, this, [this] {
        markChanged();
        onOAuthProviderChosen();
    });
    connect(cmdForget, &QPushButton::clicked, this, &frmSetting::onForget);
    connect(cmdOK, &QPushButton::clicked, this, &frmSetting::onOK);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSetting::reject);
    connect(cmdHelp, &QPushButton::clicked, this,
            [] { HelpWindow::showTopic(HelpWindow::Settings); });
    connect(cmdClientList, &QPushButton::clicked, this, &frmSetting::onClientList);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmSetting::onBrowse);
    connect(lstEmailClient, &QListWidget::itemClicked, this, &frmSetting::onClientChosen);

    // Runs after the connections are made, so filling the fields already updates the visible
    // state, such as the port's placeholder.
    load(phonebook);
}

frmSetting::~frmSetting() = default;

// Forgetting what was learned applies only to a profile that exists in the store, so the button
// stays hidden for a new one even when a callback is given.
void frmSetting::setLearningForgetter(std::function<bool()> forget)
{
    m_forgetLearning = std::move(forget);
    cmdForgetLearning->setVisible(m_forgetLearning && !m_context.NewProfile);
}

void frmSetting::onForgetLearning()
{
    if (!m_forgetLearning)
        return;
    // Enter must never forget: No is the default.
    if (showMessageBox(this,
                       QStringLiteral("Forget everything the junk filter of the profile %1 has "
                                      "learned?")
                               .arg(m_context.CurrentProfile) +
                           kCrLf +
                           QStringLiteral("Scores show again once enough junk and good messages "
                                          "are learned. The list of deleted messages stays."),
                       BoxIcon::Question, BoxButtons::YesNoDefaultNo,
                       QStringLiteral("Forget What Was Learned")) != BoxAnswer::Yes)
        return;
    // The callback reports failure by returning false; a failure keeps the dialog open and shows
    // only a box.
    if (!m_forgetLearning())
        showMessageBox(this, QStringLiteral("What was learned could not be forgotten."),
                       BoxIcon::Critical, BoxButtons::Ok,
                       QStringLiteral("Forget What Was Learned"));
}

// The grid in Frame1 has four columns: caption, field, second caption, second field. Rows are
// counted with row++, so adding a row in the middle means adding it at that point in this
// sequence.
void frmSetting::layOut()
{
    // The designed places as layouts: the twips are the least sizes, and
    // every control grows to what its caption needs in the font in use.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setMinimumSize(button->size().expandedTo(button->minimumSize()));

    auto *fields = new QGridLayout(Frame1);
    fields->setContentsMargins(twips(240), twips(240), twips(240), twips(180));
    fields->setHorizontalSpacing(twips(105));
    fields->setVerticalSpacing(twips(75));
    int row = 0;
    fields->addWidget(Label1, row, 0);
    // The host spans columns 1 to 3, the whole width that security, the port caption and the port
    // share on the next row.
    fields->addWidget(txtEmailHost, row++, 1, 1, 3);
    fields->addWidget(lblSecurity, row, 0);
    fields->addWidget(cboSecurity, row, 1);
    fields->addWidget(lblPort, row, 2, Qt::AlignRight);
    fields->addWidget(txtPort, row++, 3);
    // The note's row exists even while the note is hidden, and it spans all three field columns
    // under the security and port row.
    fields->addWidget(lblSecurityNote, row++, 1, 1, 3);
    fields->addWidget(Label5, row, 0);
    fields->addWidget(txtEmailUserId, row++, 1, 1, 3);
    fields->addWidget(Label6, row, 0);
    fields->addWidget(txtEmailPassword, row++, 1, 1, 3);
    fields->addWidget(lblPasswordStore, row++, 1, 1, 3);
    fields->addWidget(lblAuthentication, row, 0);
    fields->addWidget(cboAuthentication, row, 1);
    fields->addWidget(lblOAuthProvider, row, 2, Qt::AlignRight);
    fields->addWidget(cboOAuthProvider, row++, 3);
    auto *endpoints = new QGridLayout;
    endpoints->setContentsMargins(0, 0, 0, 0);
    endpoints->setHorizontalSpacing(twips(105));
    endpoints->addWidget(lblOAuthAuthorizationUrl, 0, 0);
    endpoints->addWidget(txtOAuthAuthorizationUrl, 0, 1);
    endpoints->addWidget(lblOAuthTokenUrl, 1, 0);
    endpoints->addWidget(txtOAuthTokenUrl, 1, 1);
    endpoints->addWidget(lblOAuthScope, 2, 0);
    endpoints->addWidget(txtOAuthScope, 2, 1);
    // The endpoint rows sit in a nested grid of their own that spans all four columns, so their
    // captions line up with each other rather than with column 0 of the outer grid.
    fields->addLayout(endpoints, row++, 0, 1, 4);
    fields->addWidget(Label7, row, 0);
    auto *client = new QHBoxLayout;
    client->setSpacing(twips(90));
    client->addWidget(txtEmailClient, 1);
    client->addWidget(cmdClientList);
    client->addWidget(cmdBrowse);
    fields->addLayout(client, row++, 1, 1, 3);
    fields->addWidget(lblPreviewLines, row, 0);
    fields->addWidget(txtPreviewLines, row++, 1);
    fields->setColumnStretch(1, 1);

    // The junk filter's fields stand in line with the account's.
    int captionWidth = 0;
    for (QLabel *label : {Label1, lblSecurity, Label5, Label6, lblAuthentication, Label7,
                          lblPreviewLines, lblJunkThreshold, lblAuthServId})
        captionWidth = std::max({captionWidth, label->minimumWidth(), label->sizeHint().width()});
    fields->setColumnMinimumWidth(0, captionWidth);
    auto *junk = new QGridLayout(fraJunk);
    junk->setContentsMargins(twips(240), twips(240), twips(240), twips(180));
    junk->setHorizontalSpacing(twips(105));
    junk->setVerticalSpacing(twips(75));
    junk->setColumnMinimumWidth(0, captionWidth);
    junk->addWidget(lblJunkThreshold, 0, 0);
    junk->addWidget(txtJunkThreshold, 0, 1);
    junk->addWidget(cmdForgetLearning, 0, 2, Qt::AlignRight);
    junk->addWidget(chkLearnFromDecisions, 1, 1, 1, 2);
    // What confirms a trusted sender belongs with the junk filter too.
    junk->addWidget(lblAuthServId, 2, 0);
    junk->addWidget(txtAuthServId, 2, 1, 1, 2);
    junk->setColumnStretch(2, 1);
    auto *watch = new QHBoxLayout(fraWatch);
    watch->setContentsMargins(twips(240), twips(240), twips(240), twips(180));
    watch->setSpacing(twips(105));
    watch->addWidget(chkWatch);
    watch->addWidget(txtWatchInterval);
    watch->addStretch(1);

    // The certificate and dial-up rows sit outside any group box, indented by 240 twips on the
    // left to match the groups' content margins.
    auto *below = new QGridLayout;
    below->setContentsMargins(twips(240), 0, 0, 0);
    below->setHorizontalSpacing(twips(105));
    below->setVerticalSpacing(twips(75));
    below->addWidget(lblTrustedCertificate, 0, 0);
    below->addWidget(txtTrustedCertificate, 0, 1);
    below->addWidget(cmdForget, 0, 2);
    below->addWidget(Label4, 1, 0);
    below->addWidget(cboConnection, 1, 1, 1, 2, Qt::AlignLeft);
    below->addWidget(lblConnectionNote, 2, 1, 1, 2);
    below->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(twips(105));
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdHelp);

    auto *right = new QVBoxLayout;
    right->setSpacing(twips(225));
    right->addWidget(Frame1);
    right->addWidget(fraJunk);
    right->addWidget(fraWatch);
    right->addLayout(below);
    right->addStretch(1);
    right->addLayout(buttons);

    auto *whole = new QHBoxLayout(this);
    whole->setContentsMargins(twips(120), twips(120), twips(120), twips(195));
    whole->setSpacing(twips(105));
    whole->addWidget(Picture1);
    whole->addLayout(right);
    // The dialog takes exactly the layout's size and cannot be resized; showing the certificate
    // row or a note makes it grow by that row.
    whole->setSizeConstraint(QLayout::SetFixedSize);
}

// Shows the label, the fingerprint box and the Forget button together; they were hidden together
// in the constructor.
void frmSetting::showTrustedCertificateRow()
{
    for (QWidget *w :
         std::initializer_list<QWidget *>{lblTrustedCertificate, txtTrustedCertificate, cmdForget})
        w->show();
}

// The order matters: the client list is filled first, the keyring is asked before PasswordEdit is
// made from the same settings, and the flags that mark edits are cleared last.
void frmSetting::load(const PhonebookSource &phonebook)
{
    setWindowTitle(QStringLiteral("Profile Setting - ") + m_context.CurrentProfile);
    loadClientList();
    const ProfileSettings &s = m_context.settings;
    cboConnection->setEditText(s.DialupConnection);
    txtEmailHost->setText(s.EmailHost);
    txtEmailUserId->setText(s.EmailUserId);
    // When PasswordEdit::wantsKeyring says so, the keyring is asked over the owner window, before
    // this dialog is shown.
    if (PasswordEdit::wantsKeyring(s, m_context.NewProfile))
        fetchKeyringPassword(parentWidget(), m_context.CurrentProfile,
                             [this] { return m_context.fetchPassword(); });
    m_password = std::make_unique<PasswordEdit>(m_context.passwords(), m_context.CurrentProfile, s,
                                                m_context.NewProfile);
    txtEmailPassword->setText(s.EmailPassword);
    // An unread keyring password leaves the box empty, so the placeholder says where the password
    // is kept instead.
    if (m_password->state() == PasswordEdit::State::Unread)
        txtEmailPassword->setPlaceholderText(QStringLiteral("kept in the desktop keyring"));
    showPasswordStore();
    txtEmailClient->setText(s.EmailClient);
    txtPort->setText(s.Port);
    txtPreviewLines->setValue(s.PreviewLines);
    txtJunkThreshold->setValue(s.JunkThreshold);
    chkLearnFromDecisions->setChecked(s.LearnFromDecisions);
    showAuthServId(s.AuthServId);
    // A profile being made starts secure and trusts no certificate, also
    // when it starts from the values of the profile in use; one the store
    // holds shows what it keeps.
    ProfileSettings stored;
    // A profile counts as new when the context says so or when the store has no copy of it; the
    // copy read into stored is used only for that test.
    const bool newProfile = m_context.NewProfile ||
                            !m_context.store().readStoredProfile(m_context.CurrentProfile, &stored);
    const TransportSecurity security =
        newProfile ? TransportSecurity::SslTls : s.transportSecurity();
    // findText gives -1 when the text is missing, and setCurrentIndex(-1) then leaves the combo
    // with no entry chosen.
    cboSecurity->setCurrentIndex(cboSecurity->findText(transportSecurityText(security)));
    cboAuthentication->setCurrentIndex(cboAuthentication->findText(signInMethodText(
        newProfile ? SignInMethod::Automatic : parseSignInMethod(s.Authentication))));
    // Watching is switched on for each profile on purpose, never taken
    // over from the profile in use.
    chkWatch->setChecked(!newProfile && s.Watch);
    txtWatchInterval->setValue(newProfile ? ProfileSettings::kDefaultWatchInterval
                                          : s.WatchInterval);
    txtWatchInterval->setEnabled(chkWatch->isChecked());
    // The provider is taken from the settings even for a new profile; only the security, sign-in
    // method, watching and certificate start fresh.
    cboOAuthProvider->setCurrentIndex(
        cboOAuthProvider->findText(oauthProviderText(s.oauthProvider())));
    txtOAuthAuthorizationUrl->setText(s.OAuthAuthorizationUrl);
    txtOAuthTokenUrl->setText(s.OAuthTokenUrl);
    txtOAuthScope->setText(s.OAuthScope);
    showOAuthFields();
    // Called directly because setCurrentIndex signals only when the index actually changes; if the
    // chosen entry is already the first one, the placeholder and note would otherwise never be
    // set.
    onSecurityChanged();
    if (!newProfile && s.hasTrustedCertificate()) {
        m_trustedCertificate = s.TrustedCertificate;
        m_trustedCertificateHost = s.TrustedCertificateHost;
        txtTrustedCertificate->setText(m_trustedCertificate);
        // Puts the cursor at the start, so the beginning of a long fingerprint is what shows in
        // the box.
        txtTrustedCertificate->setCursorPosition(0);
        txtTrustedCertificate->setToolTip(
            QStringLiteral("SHA-256 fingerprint of the certificate trusted for ") +
            m_trustedCertificateHost);
        showTrustedCertificateRow();
    }
    txtEmailHost->setFocus();

    QStringList names;
    // A null callback is treated as a phonebook that could not be opened: no box, only the note.
    const long result = phonebook ? phonebook(&names) : long(RasError::CannotOpenPhonebook);
    // No dial-up service, or one without connections, is the usual case:
    // the empty list says so itself. A service that failed to list its
    // connections is worth a box.
    lblConnectionNote->setVisible(names.isEmpty() &&
                                  (result == 0 || result == RasError::CannotOpenPhonebook));
    // Any result other than 0 and CannotOpenPhonebook gets a box, and no names are added to the
    // list.
    if (result != 0 && result != RasError::CannotOpenPhonebook) {
        showMessageBox(this, QStringLiteral("RemoteAccess Phonebook Empty"), BoxIcon::Information,
                       BoxButtons::Ok, QStringLiteral("Phone List"));
    } else if (result == 0) {
        names.sort(Qt::CaseInsensitive);
        cboConnection->addItems(names);
        // Adding items selects the first one; the stored entry stays shown,
        // also when the phonebook no longer has it.
        cboConnection->setCurrentIndex(cboConnection->findText(
            s.DialupConnection, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        cboConnection->setEditText(s.DialupConnection);
    }
    // Every change made while filling the fields is forgotten, so only later edits make
    // queryUnload ask.
    m_listChanged = false;
}

// The registry object is kept in m_mailClients, because onClientChosen reads the chosen client's
// command through it. Subkeys are read in order until enumKey returns anything but Success.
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

// Also called when the clients key cannot be opened, so the list always holds at least one line.
void frmSetting::noteWhenNoClient()
{
    if (lstEmailClient->count() > 0)
        return;
    // One line that says so, which cannot be chosen.
    auto *note = new QListWidgetItem(kNoClientNote, lstEmailClient);
    // Without ItemIsEnabled the line cannot be chosen, and onClientChosen returns at once for it.
    note->setFlags(Qt::NoItemFlags);
}

// Centring happens only on the first show; later shows keep the dialog where the user moved it.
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

// Example: an owner frame 800 px wide at x = 100 and a dialog frame 500 px wide give x = 100 +
// (800 - 500) / 2 = 250.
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
        if (leftField)
            leaveField(watched);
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
                // Backspace and Delete are always swallowed, even when the entry is already empty,
                // so the read-only line edit never sees them.
                return true;
            }
            // Other printable keys are swallowed too, so typing never picks an entry; arrow keys,
            // Tab and Enter still pass.
            if (!key->text().isEmpty() && key->text().at(0).isPrint())
                return true;
        } else if (watched == lstEmailClient &&
                   (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Swallowed so that Enter chooses the item rather than pressing the default OK button.
            if (QListWidgetItem *item = lstEmailClient->currentItem())
                onClientChosen(item);
            return true;
        } else if (watched == lstEmailClient && key->key() == Qt::Key_Escape) {
            // Esc closes the list it is pressed in, not the dialog.
            txtEmailClient->setFocus();
            lstEmailClient->hide();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Host and user ID are made lower case and trimmed, the password goes through trimSpaces, and the
// port is trimmed. Any other object passed in, including a null focus widget, changes nothing.
void frmSetting::leaveField(QObject *field)
{
    if (field == txtEmailHost)
        replaceText(txtEmailHost, txtEmailHost->text().toLower().trimmed());
    else if (field == txtEmailUserId)
        replaceText(txtEmailUserId, txtEmailUserId->text().toLower().trimmed());
    else if (field == txtEmailPassword)
        replaceText(txtEmailPassword, trimSpaces(txtEmailPassword->text()));
    else if (field == txtPort)
        replaceText(txtPort, txtPort->text().trimmed());
    else if (field == lstEmailClient)
        lstEmailClient->hide();
}

// Maps the field a check reports to the box that shows it; saveSettings puts the focus on
// cboConnection for fields that have no box here.
QLineEdit *frmSetting::fieldBox(int field) const
{
    switch (field) {
    case ProfileProblem::EmailHost:
        return txtEmailHost;
    case ProfileProblem::EmailUserId:
        return txtEmailUserId;
    case ProfileProblem::EmailPassword:
        return txtEmailPassword;
    case ProfileProblem::Port:
        return txtPort;
    case ProfileProblem::EmailClient:
        return txtEmailClient;
    case ProfileProblem::OAuthAuthorizationUrl:
        return txtOAuthAuthorizationUrl;
    case ProfileProblem::OAuthTokenUrl:
        return txtOAuthTokenUrl;
    default:
        return nullptr;
    }
}

// The provider row shows for OAuth2; the endpoint rows show only for OAuth2 with the provider
// Other. The password box and its caption are disabled rather than hidden.
void frmSetting::showOAuthFields()
{
    const bool oauth = parseSignInMethod(cboAuthentication->currentText()) == SignInMethod::OAuth2;
    const bool other =
        oauth && parseOAuthProvider(cboOAuthProvider->currentText()) == OAuthProvider::Other;
    lblOAuthProvider->setVisible(oauth);
    cboOAuthProvider->setVisible(oauth);
    for (QWidget *widget :
         {static_cast<QWidget *>(lblOAuthAuthorizationUrl),
          static_cast<QWidget *>(txtOAuthAuthorizationUrl),
          static_cast<QWidget *>(lblOAuthTokenUrl), static_cast<QWidget *>(txtOAuthTokenUrl),
          static_cast<QWidget *>(lblOAuthScope), static_cast<QWidget *>(txtOAuthScope)})
        widget->setVisible(other);
    // The password is not used for signing in with a token.
    txtEmailPassword->setEnabled(!oauth);
    Label6->setEnabled(!oauth);
    showPasswordStore();
}

// A built-in provider fills in host, port and security; a provider whose built-in host is empty
// leaves those three fields as they were.
void frmSetting::onOAuthProviderChosen()
{
    const OAuthMailServer server =
        builtInMailServer(parseOAuthProvider(cboOAuthProvider->currentText()));
    if (!server.host.isEmpty()) {
        txtEmailHost->setText(server.host);
        txtPort->setText(server.port);
        cboSecurity->setCurrentIndex(cboSecurity->findText(server.security));
    }
    showOAuthFields();
}

// Returns false, with the dialog left open and the focus on the field at fault, when a check
// fails; it returns true once the settings are taken, even if writing them to the store fails.
bool frmSetting::saveSettings()
{
    // Enter saves from within a field, which it has not left: its text is
    // made what leaving it makes it.
    leaveField(focusWidget());
    // Values this dialog does not show are kept as they are.
    ProfileSettings entered = m_context.settings;
    entered.DialupConnection = cboConnection->currentText();
    entered.EmailHost = txtEmailHost->text();
    entered.EmailUserId = txtEmailUserId->text();
    entered.EmailPassword = txtEmailPassword->text();
    entered.EmailClient = txtEmailClient->text();
    entered.Port = txtPort->text().trimmed();
    entered.Security = cboSecurity->currentText();
    entered.Authentication = cboAuthentication->currentText();
    // The OAuth2 values are the profile's only while it signs in that way.
    if (entered.usesOAuth()) {
        entered.OAuthProvider = cboOAuthProvider->currentText();
        entered.OAuthAuthorizationUrl = txtOAuthAuthorizationUrl->text().trimmed();
        entered.OAuthTokenUrl = txtOAuthTokenUrl->text().trimmed();
        entered.OAuthScope = txtOAuthScope->text().simplified();
    }
    entered.PreviewLines = txtPreviewLines->value();
    entered.JunkThreshold = txtJunkThreshold->value();
    entered.LearnFromDecisions = chkLearnFromDecisions->isChecked();
    entered.AuthServId = txtAuthServId->text().simplified();
    entered.Watch = chkWatch->isChecked();
    entered.WatchInterval = txtWatchInterval->value();
    entered.TrustedCertificate = m_trustedCertificate;
    entered.TrustedCertificateHost = m_trustedCertificateHost;
    // Trusted for the server as it was: a new server name is another host.
    entered.dropTrustForOtherHost();
    ProfileStore &store = m_context.store();
    // check gives a problem only when one is found; its field selects the box that receives the
    // focus.
    if (const auto problem = m_password->check(entered, store.scrambler())) {
        if (QLineEdit *box = fieldBox(problem->field))
            box->setFocus();
        else
            cboConnection->setFocus();
        showMessageBox(this, problem->text, BoxIcon::Information, BoxButtons::Ok, problem->title);
        return false;
    }
    // The keyring entry the store names now, whatever this run holds in
    // memory (a save that failed left the store as it was).
    ProfileSettings former;
    store.readStoredProfile(m_context.CurrentProfile, &former);
    // keep may ask, through askUnlockOnSave, whether to unlock a locked keyring; any note it
    // returns is shown before its problem.
    const PasswordEdit::Kept kept =
        m_password->keep(&entered, store.scrambler(), [this] { return askUnlockOnSave(); });
    if (!kept.note.isEmpty())
        showMessageBox(this, kept.note, BoxIcon::Information, BoxButtons::Ok,
                       QStringLiteral("Desktop Keyring"));
    if (kept.problem) {
        txtEmailPassword->setFocus();
        showMessageBox(this, kept.problem->text, BoxIcon::Information, BoxButtons::Ok,
                       kept.problem->title);
        return false;
    }
    // The context takes the entered settings before the store write, so the run goes on with them
    // even when saveProfile fails.
    m_context.settings = entered;
    showPasswordStore();
    m_trustedCertificate = entered.TrustedCertificate;
    m_trustedCertificateHost = entered.TrustedCertificateHost;
    // Both settle calls get the save result, so they can deal with the keyring entry and the OAuth
    // accounts according to whether the store now holds the new values.
    const bool saved = store.saveProfile(m_context.CurrentProfile, entered) == RegResult::Success;
    m_password->settle(former, entered, saved);
    m_context.oauthAccounts().settle(m_context.CurrentProfile, former, entered, saved);
    if (!saved)
        showMessageBox(this, QStringLiteral("Unable to save setting for Trawlet 3.1"));
    else if (m_context.NewProfile)
        m_context.appendName(m_context.CurrentProfile);
    m_listChanged = false;
    return true;
}

// Yes asks keep to try the keyring again; No keeps the password scrambled in the settings file, as
// the box itself says.
bool frmSetting::askUnlockOnSave()
{
    return showMessageBox(this,
                          QStringLiteral("The desktop keyring is locked.") + kCrLf +
                              QStringLiteral("Unlock it and try again? No keeps the password "
                                             "scrambled in the settings file."),
                          BoxIcon::Question, BoxButtons::YesNo,
                          QStringLiteral("Desktop Keyring")) == BoxAnswer::Yes;
}

// The placeholder shows the server ID learned from the profile's trusted-senders file, which is
// what an empty box stands for.
void frmSetting::showAuthServId(const QString &id)
{
    txtAuthServId->setText(id);
    TrustedSenders learned;
    learned.load(TrustedSenders::path(m_context.CurrentProfile));
    txtAuthServId->setPlaceholderText(learned.learnedServerId().isEmpty()
                                          ? QStringLiteral("learned from the mail you keep")
                                          : QStringLiteral("learned: ") +
                                                learned.learnedServerId());
}

// For OAuth2 there is no password to keep. Otherwise the line says whether it sits in the keyring
// and whether a keyring is available; a new profile never counts as stored in the keyring.
void frmSetting::showPasswordStore()
{
    if (parseSignInMethod(cboAuthentication->currentText()) == SignInMethod::OAuth2) {
        lblPasswordStore->setText(PasswordKeeper::noPasswordText());
        return;
    }
    // A profile being made keeps nothing yet.
    const bool inKeyring = !m_context.NewProfile && m_context.settings.passwordInKeyring();
    lblPasswordStore->setText(
        PasswordKeeper::whereText(inKeyring, m_context.passwords().keyringAvailable()));
}

void frmSetting::onSecurityChanged()
{
    // Shown, never filled in: a port the user typed stays as typed.
    const TransportSecurity security = parseTransportSecurity(cboSecurity->currentText());
    // Example: when a security choice's defaultPort is 995, the placeholder shows 995 while the
    // box is empty, and saveSettings stores the empty text, not 995.
    txtPort->setPlaceholderText(QString::number(defaultPort(security)));
    lblSecurityNote->setVisible(security == TransportSecurity::None);
    markChanged();
}

// Clears only the dialog's copy of the trust; the profile loses it when saveSettings stores the
// empty values.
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

// If the save is refused, the dialog stays open with the user's edits.
void frmSetting::onOK()
{
    if (saveSettings())
        QDialog::accept();
}

// Returns true when the dialog may close: nothing was changed, No was answered, or Yes was
// answered and the save succeeded.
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

// QDialog::reject runs only when queryUnload allows closing, so Esc with unsaved edits asks first.
void frmSetting::reject()
{
    // Cancel, Esc and the close box.
    if (queryUnload())
        QDialog::reject();
}

// Example: a box at x = 300 that is 200 px wide, in a dialog 600 px wide, gives a list as wide as
// the larger of 2055 twips and 200, but at most 300 px.
void frmSetting::placeClientList()
{
    // Below the client box, as wide as it or the designed list, within the
    // dialog.
    const QPoint under = txtEmailClient->mapTo(this, QPoint(0, txtEmailClient->height()));
    const int width =
        std::min(std::max(twips(2055), txtEmailClient->width()), this->width() - under.x());
    const int height = std::min(twips(840), this->height() - under.y());
    lstEmailClient->setGeometry(under.x(), under.y(), width, height);
}

// The list is placed again on each opening, because the dialog and the client box may have grown
// since the last time.
void frmSetting::onClientList()
{
    placeClientList();
    // Wide enough for its longest line (a client's name, or the note that
    // there is none), within the dialog.
    const int needed = lstEmailClient->sizeHintForColumn(0) + 2 * lstEmailClient->frameWidth() +
                       lstEmailClient->verticalScrollBar()->sizeHint().width();
    // Only widens: the list stays at most as wide as the dialog and is moved left just as far as
    // needed to stay inside it.
    if (needed > lstEmailClient->width()) {
        const int width = qMin(needed, this->width());
        lstEmailClient->setGeometry(qMin(lstEmailClient->x(), this->width() - width),
                                    lstEmailClient->y(), width, lstEmailClient->height());
    }
    lstEmailClient->show();
    lstEmailClient->raise();
    lstEmailClient->setFocus();
}

// The command is read as the default value of the client's command subkey; if it cannot be read,
// the client box is emptied rather than left with an older command.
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

// The proxy hides files without the executable bit while the executables filter is chosen; both
// the chosen filter and the proxy's state are set before the dialog opens.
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
    // Only the first word of the command is taken as the program, and only an absolute path moves
    // the starting folder away from /usr/bin.
    const QStringList current = QProcess::splitCommand(txtEmailClient->text());
    if (!current.isEmpty()) {
        const QFileInfo info(current.first());
        if (info.isAbsolute()) {
            dialog.setDirectory(info.absolutePath());
            dialog.selectFile(info.fileName());
        }
    }
    // Cancel or an empty selection leaves the client box unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Quoted when the path holds blanks, so that it starts as one program.
    const QString commandLine = ProgramStarter::joinCommandLine({dialog.selectedFiles().first()});
    // The whole command line must fit in kMaxValueLength characters, or the box is left as it was.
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
