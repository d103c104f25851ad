/*
 * Keeps the tray icon in step with the watcher and the tray host. refresh runs on each watcher
 * status change and each host state change. It shows the icon only while something is watched and
 * a tray is available, and hides it otherwise. The menu is built once. The QSystemTrayIcon is made
 * on the first refresh that wants it and then kept. Neither has a QObject parent, so the
 * destructor deletes both. The badged icon is redrawn only when the count of waiting messages
 * changes.
 */
#include "WatchTray.h"

#include "MailboxWatcher.h"
#include "WatchTexts.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

WatchTray::WatchTray(MailboxWatcher &watcher, QObject *parent) : QObject(parent), m_watcher(watcher)
{
    m_menu = new QMenu;
    // Adds a menu action under the given object name and forwards its triggered signal to one of
    // this class's signals.
    const auto item = [this](const char *name, const QString &text, auto signal) {
        QAction *action = m_menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, signal);
    };
    item("mnuTrayOpen", QStringLiteral("&Open Trawlet"), &WatchTray::openRequested);
    item("mnuTrayCheck", QStringLiteral("&Check Now"), &WatchTray::checkRequested);
    m_menu->addSeparator();
    item("mnuTrayQuit", QStringLiteral("&Quit"), &WatchTray::quitRequested);
    connect(&m_watcher, &MailboxWatcher::statusChanged, this, &WatchTray::refresh);
    connect(&m_host, &TrayHost::stateChanged, this, &WatchTray::refresh);
    refresh();
}

WatchTray::~WatchTray()
{
    delete m_icon;
    delete m_menu;
}

bool WatchTray::available() const
{
    // Present means yes, and Unknown or Absent mean no without further asking. Only NoWatcher goes
    // on to the X11 check.
    switch (m_host.state()) {
    case TrayHost::State::Present:
        return true;
    case TrayHost::State::NoWatcher:
        break;
    case TrayHost::State::Unknown:
    case TrayHost::State::Absent:
        return false;
    }
    // No one watches for a host: only X11 may have a tray of its own. Qt's
    // look at it also asks the bus for the watcher, which the bus itself
    // answers at once now; asked once.
    if (!m_xembedTray)
        m_xembedTray = QGuiApplication::platformName() == QLatin1String("xcb") &&
                       QSystemTrayIcon::isSystemTrayAvailable();
    return *m_xembedTray;
}

bool WatchTray::shown() const
{
    return m_icon && m_icon->isVisible();
}

QIcon WatchTray::iconWithCount(qint64 count)
{
    const QIcon plain(QStringLiteral(":/icons/trawlet.svg"));
    // A count of zero or less shows the plain icon.
    if (count <= 0)
        return plain;
    QIcon icon;
    // Counts above 99 show "99+", so the badge holds at most three characters.
    const QString text = count > 99 ? QStringLiteral("99+") : QString::number(count);
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = plain.pixmap(size, size);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = painter.font();
        font.setBold(true);
        // Three characters get 5/12 of the icon's size, fewer get 6/12, with at least 7 px. For
        // example, 22 px with "5" gives 11 px, and 16 px with "99+" gives 6, raised to 7.
        font.setPixelSize(std::max(7, size * (text.size() > 2 ? 5 : 6) / 12));
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const int height = metrics.height();
        // The width is at least the height, so one digit makes a circle. The half-height radius
        // turns longer text into a pill.
        const int width = std::max(height, metrics.horizontalAdvance(text) + height / 3);
        // Over the icon's own corner mark, where a count is looked for.
        const QRectF badge(size - width, 0, width, height);
        // Red and white read as "new" on light and dark panels alike.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xc0, 0x1c, 0x28));
        painter.drawRoundedRect(badge, height / 2.0, height / 2.0);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, text);
        painter.end();
        // Each size is drawn and added, so the tray can pick a pixmap near its own size.
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString WatchTray::toolTipFor(const MailboxWatcher &watcher)
{
    const qint64 waiting = watcher.totalWaiting();
    // Exactly one gives the singular, more than one the count, and anything else "no new
    // messages".
    QStringList lines{waiting == 1  ? QStringLiteral("Trawlet: 1 new message")
                      : waiting > 1 ? QStringLiteral("Trawlet: %1 new messages").arg(waiting)
                                    : QStringLiteral("Trawlet: no new messages")};
    lines << WatchTexts::profileLines(watcher);
    return lines.join(QLatin1Char('\n'));
}

void WatchTray::refresh()
{
    const bool wanted = m_watcher.watching() && available();
    if (!wanted) {
        if (m_icon)
            m_icon->hide();
        return;
    }
    if (!m_icon) {
        m_icon = new QSystemTrayIcon;
        m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // A single click or a double click opens the window. The context menu is set
                    // on the icon above.
                    if (reason == QSystemTrayIcon::Trigger ||
                        reason == QSystemTrayIcon::DoubleClick)
                        Q_EMIT openRequested();
                });
    }
    const qint64 count = m_watcher.totalWaiting();
    // m_count starts at -1, so the first refresh always sets the icon.
    if (count != m_count) {
        m_icon->setIcon(iconWithCount(count));
        m_count = count;
    }
    // The tooltip is set on every refresh, since profile lines change even when the count does
    // not.
    m_icon->setToolTip(toolTipFor(m_watcher));
    m_icon->show();
}
