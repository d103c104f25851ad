#pragma once
// What a session showed, recorded instead of shown: every status text,
// the progress and the total.

#include "SessionView.h"

#include <QStringList>

class RecordingView : public SessionView {
public:
    void showStatus(const QString &text) override { statuses << text; }
    void showProgressMaximum(qint64 maximum) override { progressMaximum = maximum; }
    void showProgress(qint64 value) override { progress = value; }
    void showTotal(qint64 count) override { total = count; }
    QString status() const { return statuses.value(statuses.size() - 1); }

    QStringList statuses;
    qint64 progressMaximum = 0;
    qint64 progress = 0;
    qint64 total = -1;
};
