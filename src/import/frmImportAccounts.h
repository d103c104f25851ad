#pragma once
// Setting › Import Accounts: the mail accounts found in Thunderbird, mpop
// and fetchmail, in a list with check boxes (account, server, user,
// security, where it was found, the new profile's name). The checked ones
// become new profiles; one a profile already reads, or that cannot be
// one, is listed with the reason and cannot be checked. Passwords are not
// brought over.

#include "AccountImport.h"

#include <QDialog>

class ProfileContext;
class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class frmImportAccounts : public QDialog {
    Q_OBJECT
public:
    enum Column {
        AccountColumn,
        ServerColumn,
        UserColumn,
        SecurityColumn,
        FoundInColumn,
        ProfileColumn
    };

    frmImportAccounts(ProfileContext &context, const FoundAccounts &found,
                      QWidget *parent = nullptr);

    // Finds the accounts of the user's own files and opens the window
    // modal over parent. The names of the profiles made, in order.
    static QStringList importAccounts(ProfileContext &context, QWidget *parent);

    const QStringList &created() const { return m_created; }

private:
    void fill();
    void showNote();
    void updateImport();
    void onImport();

    ProfileContext &m_context;
    FoundAccounts m_found;
    QList<ImportRow> m_rows;
    QStringList m_created;
    QLabel *lblIntro;
    QTreeWidget *lstAccounts;
    QLabel *lblNote;
    QCheckBox *chkTrustAddressBooks;
    QLabel *lblProblems;
    QPushButton *cmdImport;
    QPushButton *cmdCancel;
    QPushButton *cmdHelp;
};
