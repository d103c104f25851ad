#include "OwnedWait.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {
// The waits running in this thread, the innermost last.
std::vector<OwnedWait *> &runningWaits()
{
    static thread_local std::vector<OwnedWait *> waits;
    return waits;
}
} // namespace

OwnedWait::~OwnedWait()
{
    Q_ASSERT(!m_loop);
}

OwnedWait::End OwnedWait::run(int timeoutMs)
{
    if (m_end)
        return *m_end;
    QEventLoop loop;
    QTimer limit;
    if (timeoutMs >= 0) {
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, [this] { end(End::TimedOut); });
        limit.start(timeoutMs);
    }
    m_loop = &loop;
    std::vector<OwnedWait *> &waits = runningWaits();
    waits.push_back(this);
    {
        const RunningWait running;
        loop.exec();
    }
    waits.erase(std::find(waits.begin(), waits.end(), this));
    m_loop = nullptr;
    // A loop ended from outside (the application quitting) counts as a cancel.
    if (!m_end)
        m_end = End::Cancelled;
    return *m_end;
}

void OwnedWait::end(End how)
{
    if (!m_end)
        m_end = how;
    if (m_loop)
        m_loop->quit();
}

void OwnedWait::cancelRunning()
{
    // A copy: a wait that ends leaves the list only once its loop returns.
    const std::vector<OwnedWait *> waits = runningWaits();
    for (OwnedWait *wait : waits)
        wait->cancel();
}
