#pragma once
// Answers a modal dialog that a test is about to open: polls until a
// visible modal dialog of the wanted type is up, then runs body on it
// once. A loaded machine may take a while to show a dialog, and a timer
// that fires once can run before the dialog exists.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>

#include <functional>

template <typename Dialog = QDialog>
void whenModalOpens(std::function<void(Dialog *)> body, int timeoutMs = 30000)
{
    auto *poll = new QTimer(qApp);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline, body = std::move(body)] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            poll->stop();
            poll->deleteLater();
            body(dialog);
        } else if (deadline.hasExpired()) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(10);
}
