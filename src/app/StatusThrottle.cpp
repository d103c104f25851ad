#include "StatusThrottle.h"

#include <utility>

template <typename T> void StatusThrottle::Channel<T>::pass(const T &value)
{
    if (interval.isActive()) {
        waiting = value;
        return;
    }
    write(value);
    interval.start();
}

template <typename T> void StatusThrottle::Channel<T>::onInterval()
{
    if (!waiting)
        return; // quiet: the next value goes out at once
    flush();
    interval.start();
}

template <typename T> void StatusThrottle::Channel<T>::flush()
{
    interval.stop();
    // Taken before writing: a write may run the event loop.
    if (const std::optional<T> value = std::exchange(waiting, std::nullopt))
        write(*value);
}

StatusThrottle::StatusThrottle(std::function<void(const QString &)> writeStatus,
                               std::function<void(qint64)> writeProgress, int intervalMs,
                               QObject *parent)
    : QObject(parent)
{
    m_status.write = std::move(writeStatus);
    m_progress.write = [write = std::move(writeProgress)](const qint64 &value) { write(value); };
    for (QTimer *timer : {&m_status.interval, &m_progress.interval}) {
        timer->setSingleShot(true);
        timer->setInterval(intervalMs);
        // A coarse timer may fire up to 5 % early, and so more often than
        // once an interval.
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_status.interval, &QTimer::timeout, this, [this] { m_status.onInterval(); });
    connect(&m_progress.interval, &QTimer::timeout, this, [this] { m_progress.onInterval(); });
}

void StatusThrottle::status(const QString &text)
{
    m_status.pass(text);
}

void StatusThrottle::progress(qint64 value)
{
    m_progress.pass(value);
}

void StatusThrottle::flush()
{
    m_status.flush();
    m_progress.flush();
}
