#pragma once
// Passes a running session's status line and progress bar on to the
// window at most once per interval each: a value after a quiet interval at
// once, later ones as the latest at the interval's end, and the last one
// always (flush). A session reports every message; a screen reader told
// of every change would hear a flood instead of progress.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class StatusThrottle : public QObject {
    Q_OBJECT
public:
    StatusThrottle(std::function<void(const QString &)> writeStatus,
                   std::function<void(qint64)> writeProgress, int intervalMs = 250,
                   QObject *parent = nullptr);

    void status(const QString &text);
    void progress(qint64 value);
    // Writes what waits, now; the next value after it is written at once.
    void flush();

private:
    // One value shown in the window, paced.
    template <typename T> struct Channel {
        std::function<void(const T &)> write;
        std::optional<T> waiting; // for the interval's end
        QTimer interval;          // runs while an interval lasts

        void pass(const T &value);
        void onInterval();
        void flush();
    };

    Channel<QString> m_status;
    Channel<qint64> m_progress;
};
