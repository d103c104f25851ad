#pragma once
// The sender list and subject list editors: one dialog, told by its kind
// which list it edits. Loads the profile's list file, keeps the items sorted,
// and writes nothing until the user saves; closing with unsaved changes
// asks whether to save, and a save that fails keeps the dialog open.

#include <QDialog>
#include <QString>

class FilterItemList;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

// What tells the two editors apart.
struct FilterListKind {
    QString objectName; // "frmSenderList" / "frmSubjectList"
    QString caption;
    QString suffix;
    QString picture; // resource path of the decorative picture

    static FilterListKind senderList();
    static FilterListKind subjectList();
};

class FilterListEditor : public QDialog {
    Q_OBJECT
public:
    // Loads the list of profile; a file that cannot be read is reported and
    // the dialog opens with the items read before the failure.
    FilterListEditor(const FilterListKind &kind, const QString &profile, QWidget *parent = nullptr);

    bool listChanged() const { return ListChanged; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void load();
    bool save();
    void onEnter();
    void onTakeOut();
    // Removes the selected item (Remove, the Delete key).
    void onRemove();
    // Add while there is text to add, Remove while an item is selected.
    void showCommands();
    void onClearAll();
    void onSave();
    void select(int position);

    QString m_path;
    FilterItemList *m_items;
    QLabel *Picture1;
    QLineEdit *txtItem;
    QLabel *Label1;
    QListView *lstItem;
    QPushButton *cmdAdd;
    QPushButton *cmdRemove;
    QPushButton *cmdClearAll;
    QPushButton *cmdSave;
    QPushButton *cmdHelp;
    QPushButton *cmdExit;
    // Unsaved changes: set by every add, take-out and clear, even when the
    // items end up as they were; cleared by load, save and close.
    bool ListChanged = false;
};
