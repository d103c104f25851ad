#pragma once
// The profile settings dialog: edits the server, transport security, port,
// user id, password, e-mail client, preview lines, junk settings, watching
// and dial-up entry of the profile in use (or of a profile just named with New) and saves them in
// the profile store on OK. A certificate the user trusted for the server is shown and can be
// forgotten, never entered.

#include <QDialog>

#include <functional>
#include <memory>

class PasswordEdit;
class ProfileContext;
struct ProfileSettings;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class Registry;

class frmSetting : public QDialog {
    Q_OBJECT
public:
    // Lists the dial-up phonebook's entry names into *names; returns the
    // remote-access result, 0 = success.
    using PhonebookSource = std::function<long(QStringList *names)>;

    frmSetting(ProfileContext &context, PhonebookSource phonebook, QWidget *owner = nullptr);
    ~frmSetting() override;

    // Forgets what the profile's junk classifier learned; false when that
    // failed. Set by the application, which holds the classifier; without
    // it (a profile being made) the button is not offered.
    void setLearningForgetter(std::function<bool()> forget);

    // Whether a field changed since the dialog opened or last saved.
    bool listChanged() const { return m_listChanged; }

    // The account (Frame1), the junk filter and watching.
    QGroupBox *Frame1, *fraJunk, *fraWatch;
    QLabel *Picture1, *Label1, *Label5, *Label6, *Label7, *Label4, *lblPort, *lblSecurity,
        *lblTrustedCertificate, *lblConnectionNote, *lblAuthentication, *lblPasswordStore,
        *lblPreviewLines, *lblOAuthProvider, *lblOAuthAuthorizationUrl, *lblOAuthTokenUrl,
        *lblOAuthScope, *lblJunkThreshold, *lblAuthServId;
    // One line beside Security while "None" is chosen.
    QLabel *lblSecurityNote;
    QLineEdit *txtEmailHost, *txtEmailUserId, *txtEmailPassword, *txtEmailClient, *txtPort,
        *txtTrustedCertificate, *txtOAuthAuthorizationUrl, *txtOAuthTokenUrl, *txtOAuthScope,
        *txtAuthServId;
    QPushButton *cmdClientList, *cmdBrowse, *cmdOK, *cmdCancel, *cmdHelp, *cmdForget,
        *cmdForgetLearning;
    QCheckBox *chkLearnFromDecisions;
    // Watching: the mailbox checked in the background every so many
    // minutes; the interval is enabled only while watching is on.
    QCheckBox *chkWatch;
    QComboBox *cboConnection, *cboSecurity, *cboAuthentication, *cboOAuthProvider;
    QSpinBox *txtPreviewLines, *txtJunkThreshold, *txtWatchInterval;
    QListWidget *lstEmailClient;

public Q_SLOTS:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void load(const PhonebookSource &phonebook);
    void loadClientList();
    void centreOverOwner();
    void layOut();
    // Shows the OAuth2 provider with OAuth2, and the endpoints for Other.
    void showOAuthFields();
    // A built-in provider chosen: the server, port and security it needs.
    void onOAuthProviderChosen();
    void showTrustedCertificateRow();
    // Places the list of installed clients below the client box.
    void placeClientList();
    void onSecurityChanged();
    void onForget();
    void onForgetLearning();
    void markChanged() { m_listChanged = true; }
    // OK: checks, copies into the profile and saves. False when a field
    // failed its check and the dialog must stay open.
    bool saveSettings();
    // Whether to try a locked keyring again when saving.
    bool askUnlockOnSave();
    void showPasswordStore();
    // The profile's Authentication-Results ID, or the one learned shown
    // as the field's placeholder.
    void showAuthServId(const QString &id);
    void onOK();
    // Whether the dialog may close; asks about unsaved changes first.
    bool queryUnload();
    void onClientList();
    void onClientChosen(QListWidgetItem *item);
    void onBrowse();
    // The client list's note when no mail client is registered.
    void noteWhenNoClient();
    QLineEdit *fieldBox(int field) const;
    // What leaving a field does to its text (case, blanks).
    void leaveField(QObject *field);

    ProfileContext &m_context;
    std::unique_ptr<Registry> m_mailClients;
    // The trusted certificate as it will be saved.
    QString m_trustedCertificate;
    QString m_trustedCertificateHost;
    bool m_listChanged = false;
    std::unique_ptr<PasswordEdit> m_password;
    bool m_shownOnce = false;
    std::function<bool()> m_forgetLearning;
};
