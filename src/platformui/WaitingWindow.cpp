#include "WaitingWindow.h"

#include "OwnedWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

WaitingWindow::WaitingWindow(QWidget *window) : m_window(window ? window->window() : nullptr)
{
    // A window held already (by an outer wait) stays held until that ends.
    m_held = m_window && m_window->isEnabled();
    if (!m_held)
        return;
    m_window->setEnabled(false);
    // Disabled widgets get no input, but the application's filter still
    // sees the keys and the close aimed at them.
    qApp->installEventFilter(this);
}

WaitingWindow::~WaitingWindow()
{
    if (!m_held)
        return;
    qApp->removeEventFilter(this);
    if (m_window)
        m_window->setEnabled(true);
}

bool WaitingWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!m_window || !widget || widget->window() != m_window)
        return false;
    if (event->type() == QEvent::Close ||
        (event->type() == QEvent::KeyPress &&
         static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape))
        OwnedWait::cancelRunning();
    return false;
}
