#pragma once
// Setting › Trusted Senders: the profile's trusted senders in a list
// editor like the filter lists'. An address or a whole domain typed and
// Enter adds it; Delete takes the selected one out (and bringing the
// address books over again leaves it out); Address Books trusts what is
// new in Thunderbird's and Evolution's, vCard File what is new in a .vcf.
// Nothing is written until Save; closing with changes asks first, and a
// save that fails keeps the window open.

#include "AddressBooks.h"
#include "TrustedSenders.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// Where the address books are: the home folder (Thunderbird's profiles),
// the data and cache folders (Evolution's books).
struct AddressBookPlaces {
    QString home;
    QString dataHome;
    QString cacheHome;

    static AddressBookPlaces standard();
};

class frmTrustedSenders : public QDialog {
    Q_OBJECT
public:
    frmTrustedSenders(const QString &profile, const AddressBookPlaces &places,
                      QWidget *parent = nullptr);

    // Whether a save changed the file, so that scores are to be made again.
    bool saved() const { return m_saved; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void fill(const QString &select = QString());
    void onEnter();
    void onRemove();
    void onAddressBooks();
    void onVCardFile();
    void trustNew(const AddressBookRead &read, const QString &where);
    bool save();

    QString m_path;
    AddressBookPlaces m_places;
    TrustedSenders m_senders;
    bool m_changed = false;
    bool m_saved = false;
    QLineEdit *txtItem;
    QLabel *Label1;
    QTreeWidget *lstItem;
    QLabel *lblCount;
    QPushButton *cmdAddressBooks;
    QPushButton *cmdVCardFile;
    QPushButton *cmdRemove;
    QPushButton *cmdSave;
    QPushButton *cmdHelp;
    QPushButton *cmdExit;
};
