#pragma once
// The find dialog "Find Text": selects the rows whose sender, or whose
// subject, contains the typed text, and unselects all others. It works on
// the list's selection only and sets no mark.

#include <QDialog>

class MessageListModel;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmSearch : public QDialog {
    Q_OBJECT
public:
    // Opens over owner (centred), with an empty text and "Subject Column".
    frmSearch(const MessageListModel &model, QItemSelectionModel &selection, QWidget *owner);

    // The rows the search selected; -1 when it did not search (Cancel, or
    // OK with an empty text).
    qint64 foundRows() const { return m_found; }

    QLineEdit *txtSearchText;
    QRadioButton *optSender, *optSubject;
    QPushButton *cmdOK, *cmdCancel;
    QLabel *Label1, *Label2, *Picture1;

private:
    void onOK();

    const MessageListModel &m_model;
    QItemSelectionModel &m_selection;
    qint64 m_found = -1;
};
