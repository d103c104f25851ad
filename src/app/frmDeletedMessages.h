#pragma once
// File › Deleted Messages: the messages that completed deletion runs
// deleted, newest first, with a find box, the first lines of the chosen
// one, and "Not Junk" for a message that should not have gone: the window
// says what it did and offers to undo it. It opens wide enough for every
// column. The list and what "Not Junk" does are DeletedMessagesModel's.

#include <QDialog>

class DeletedMessagesModel;
class ElidedLabelText;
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
    // What the latest "Not Junk" did, and the way to take it back.
    QLabel *lblNotJunkDone;
    QPushButton *cmdUndoNotJunk;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reload();
    void showChosen();
    void onNotJunk();
    void onUndoNotJunk();
    // Wide enough for every column's contents, within the screen.
    void fitColumns();

    DeletedMessagesModel *m_model;
    bool m_learningChanged = false;
    bool m_shownOnce = false;
    ElidedLabelText *m_done;
};
