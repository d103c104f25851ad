#pragma once
// The first window: lists the profiles, preselects the last one, and lets
// the user choose, create or delete a profile. Reports the choice through
// profileChosen; Cancel or the close box through cancelled. While there is
// no profile at all (a first start) it says what a profile is, the focus
// is in the name box, Enter there makes the profile as New does, and an
// empty name is met with the focus in the name box rather than a box.

#include <QDialog>

#include <functional>

class ProfileContext;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

class frmSelectProfile : public QDialog {
    Q_OBJECT
public:
    explicit frmSelectProfile(ProfileContext &context, QWidget *parent = nullptr);

    // Opens the settings dialog for a new profile, modal over owner; set by
    // the application, which knows the dialog's services.
    void setSettingsOpener(std::function<void(QWidget *owner)> opener)
    {
        m_openSettings = std::move(opener);
    }

    // Brings accounts over from other mail programs, modal over owner, and
    // gives the names of the profiles it made; set by the application. At
    // a first start the window then offers it beside its words.
    void setAccountImporter(std::function<QStringList(QWidget *owner)> importer);

Q_SIGNALS:
    void profileChosen(const QString &name);
    void cancelled();
    // The profile's key is gone from the store; what others keep of it
    // may go too.
    void profileDeleted(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void showEvent(QShowEvent *event) override;

private:
    void load();
    void onOK();
    void onNew();
    void onDelete();
    void onCancel();
    void onImport();
    QString trimmedName();
    int exactIndex(const QString &name) const;
    // No profile exists (yet).
    bool firstStart() const;
    void showFirstStart();

    ProfileContext &m_context;
    QComboBox *cboProfile;
    QPushButton *cmdNew;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    QPushButton *cmdHelp;
    QPushButton *cmdDelete;
    // Shown while no profile exists: what a profile is and how to make the
    // first. Other ways to a first profile go into its layout, below the
    // text.
    QWidget *fraFirstStart;
    QLabel *lblFirstStart;
    QPushButton *cmdImport;
    std::function<void(QWidget *)> m_openSettings;
    std::function<QStringList(QWidget *)> m_importAccounts;
    bool m_done = false;
};
