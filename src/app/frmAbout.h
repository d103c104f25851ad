#pragma once
// The about box: the program's name and version over the main window.

#include <QDialog>

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *owner);
};
