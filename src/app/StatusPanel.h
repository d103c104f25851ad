#pragma once
// A panel of the main window's status bar ("Delete 2", "Offline",
// "Fetched 3 of 6"): a label whose text is what a screen reader reads, as
// its name and through a text interface, and which follows every change.

#include <QLabel>

class StatusPanel : public QLabel {
    Q_OBJECT
public:
    explicit StatusPanel(const QString &text, QWidget *parent = nullptr);
};
