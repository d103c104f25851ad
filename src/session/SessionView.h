#pragma once
// What a mail server session shows while it runs: the status line, the
// progress bar and the total label of the main window. The main window's
// command group implements it; tests record it.

#include <QString>

class SessionView {
public:
    virtual ~SessionView() = default;
    virtual void showStatus(const QString &text) = 0;      // lblConnectStatus
    virtual void showProgressMaximum(qint64 maximum) = 0;  // Progress
    virtual void showProgress(qint64 value) = 0;           // Progress
    virtual void showTotal(qint64 count) = 0;              // lblTotal, "Total " n
};
