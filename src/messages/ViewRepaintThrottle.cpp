#include "ViewRepaintThrottle.h"

#include "MessageListModel.h"

ViewRepaintThrottle::ViewRepaintThrottle(QAbstractItemView *view, int intervalMs) : m_view(view)
{
    if (!m_view || !m_view->updatesEnabled()) {
        m_view = nullptr; // someone else holds it already
        return;
    }
    m_rows = qobject_cast<MessageListModel *>(m_view->model());
    if (m_rows)
        m_rows->holdAppendedRows(true);
    m_view->setUpdatesEnabled(false);
    m_timer.setInterval(intervalMs);
    // Never more often than once an interval: a coarse timer may fire early.
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { paintNow(); });
    m_timer.start();
}

ViewRepaintThrottle::~ViewRepaintThrottle()
{
    m_timer.stop();
    if (m_rows)
        m_rows->holdAppendedRows(false);
    if (m_view)
        m_view->setUpdatesEnabled(true); // schedules one full repaint
}

void ViewRepaintThrottle::paintNow()
{
    if (m_rows)
        m_rows->showHeldRows();
    if (!m_view)
        return;
    m_view->setUpdatesEnabled(true);
    m_view->repaint();
    m_view->setUpdatesEnabled(false);
}
