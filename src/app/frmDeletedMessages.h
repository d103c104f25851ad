#pragma once
// File › Deleted Messages: the messages that completed deletion runs
// deleted, newest first, with a find box, the first lines of the chosen
// one, and "Not Junk" for a message that should not have gone. The list
// and what "Not Junk" does are DeletedMessagesModel's.

#include <QDialog>

class DeletedMessagesModel;
class ProfileJunk;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeView;

class frmDeletedMessages : public QDialog {
    Q_OBJECT
public:
    frmDeletedMessages(ProfileJunk &junk, QWidget *owner = nullptr);

    // True when "Not Junk" changed what was learned while it was open.
    bool learningChanged() const { return m_learningChanged; }
    DeletedMessagesModel &entries() { return *m_model; }

    QLabel *lblFind, *lblCount;
    QLineEdit *txtFind;
    QTreeView *lstDeleted;
    QPlainTextEdit *txtPreview;
    QPushButton *cmdNotJunk, *cmdClose;

private:
    void reload();
    void showChosen();
    void onNotJunk();

    DeletedMessagesModel *m_model;
    bool m_learningChanged = false;
};
