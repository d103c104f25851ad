#include "DesktopNotifications.h"

#include "AppPaths.h"
#include "NoticeText.h"
#include "TextCut.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QTimer>

#include <map>
#include <optional>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
const QString kBodyMarkup = QStringLiteral("body-markup");
// What the desktop knows the program by: its name, and its desktop entry
// (AppPaths::desktopId) for the icon and the settings it keeps per program.
const QString kAppName = QStringLiteral("Trawlet");
constexpr qsizetype kMaxDetail = 300;
// How long an answer is waited for at all: one that comes after the
// time-out still counts (its notice is on the screen), one later than this
// is taken for none.
constexpr int kLateAnswerMs = 2 * 60 * 1000;

NoticeFailure failureOf(const QDBusError &error)
{
    NoticeFailure failure;
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
        failure.kind = NoticeFailure::Kind::NoServer;
        break;
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        failure.kind = NoticeFailure::Kind::NoAnswer;
        break;
    case QDBusError::Disconnected:
        failure.kind = NoticeFailure::Kind::NoBus;
        break;
    default:
        failure.kind = error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
                           ? NoticeFailure::Kind::NoServer
                           : NoticeFailure::Kind::Refused;
    }
    failure.detail = CutText(error.name() + QStringLiteral(": ") + error.message(), kMaxDetail);
    return failure;
}
} // namespace

QString NoticeFailure::reason() const
{
    switch (kind) {
    case Kind::NoBus:
        return QStringLiteral("There is no session bus to show desktop notifications on.");
    case Kind::NoServer:
        return QStringLiteral("No notification server is running on the desktop.");
    case Kind::NoAnswer:
        return QStringLiteral("The notification server did not answer in time.");
    case Kind::Refused:
        break;
    }
    return QStringLiteral("The notification server refused the notification.");
}

class DesktopNotifications::Private : public QObject {
    Q_OBJECT
public:
    Private(DesktopNotifications *owner, int timeoutMs);

    NoticeHandle notify(const Notice &notice, NoticeHandle replacing);
    void close(NoticeHandle handle);
    bool available() const { return !m_owner.isEmpty(); }

public Q_SLOTS:
    void actionInvoked(uint id, const QString &actionKey, const QDBusMessage &message);
    void notificationClosed(uint id, uint reason, const QDBusMessage &message);

private:
    // One notice of ours, by its handle.
    struct Remembered {
        uint serverId = 0; // 0 until the server has given one
        bool inFlight = false;
        bool closeWanted = false;   // close() came while the server had not answered
        std::optional<Notice> next; // waits to be sent
        quint64 awaited = 0;        // the notify() whose answer is due; 0: none
        quint64 sent = 0;           // the notify() the call in flight carries
        bool toldLate = false;      // failed(NoAnswer) said for the one awaited
    };
    using Notices = std::map<quint64, Remembered>; // the oldest first

    // Sends the handle's waiting notice when nothing stands in its way.
    void pump(quint64 handle);
    void send(quint64 handle);
    // The time-out of a notify(): said once, the notice still waits.
    void overdue(quint64 handle, quint64 asked);
    // A notice that never reached the server: a failure, or, once told
    // late, gone.
    void lost(quint64 handle, const NoticeFailure &failure);
    void notifyAnswered(quint64 handle, const QDBusPendingReply<uint> &reply);
    void askCapabilities();
    void capabilitiesAnswered(const QDBusPendingReply<QStringList> &reply);
    void setOwner(const QString &owner);
    void fail(quint64 handle, const NoticeFailure &failure);
    void forget(Notices::iterator it);
    void sendClose(uint serverId);
    void makeRoom();
    bool fromOwner(const QDBusMessage &message) const
    {
        return !m_owner.isEmpty() && message.service() == m_owner;
    }

    DesktopNotifications *q;
    int m_timeoutMs;
    QDBusConnection m_bus;
    QString m_owner; // the unique name that owns kService, empty for none
    bool m_ownerKnown = false;
    std::optional<bool> m_bodyMarkup; // unknown until the server says
    bool m_askingCapabilities = false;
    quint64 m_lastHandle = 0;
    quint64 m_lastAsked = 0;
    Notices m_notices;
    QHash<uint, quint64> m_byServerId;
};

DesktopNotifications::Private::Private(DesktopNotifications *owner, int timeoutMs)
    : q(owner), m_timeoutMs(timeoutMs), m_bus(QDBusConnection::sessionBus())
{
    if (!m_bus.isConnected()) {
        m_ownerKnown = true;
        return;
    }
    auto *watcher =
        new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(
        watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &, const QString &newOwner) { setOwner(newOwner); });
    // Asked after the watch is in place: whatever changes after the answer
    // comes as a change, in the bus's order.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << kService;
    auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(ask, m_timeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QString> reply = *w;
        setOwner(reply.isError() ? QString() : reply.value());
    });
    // From any sender: which one is the server's is decided here, by the
    // owner as the bus last told it (fromOwner), one rule in our hands.
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(actionInvoked(uint, QString, QDBusMessage)));
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint, uint, QDBusMessage)));
}

NoticeHandle DesktopNotifications::Private::notify(const Notice &notice, NoticeHandle replacing)
{
    quint64 handle = replacing.value;
    if (replacing.isNull() || !m_notices.count(handle)) {
        makeRoom();
        handle = ++m_lastHandle;
        m_notices[handle];
    }
    Remembered &remembered = m_notices[handle];
    remembered.next = notice;
    remembered.awaited = ++m_lastAsked;
    remembered.toldLate = false;
    remembered.closeWanted = false;
    // Later, so that no outcome is signalled inside this call.
    QTimer::singleShot(0, this, [this, handle] { pump(handle); });
    QTimer::singleShot(m_timeoutMs, this,
                       [this, handle, asked = m_lastAsked] { overdue(handle, asked); });
    return NoticeHandle{handle};
}

void DesktopNotifications::Private::close(NoticeHandle handle)
{
    const auto it = m_notices.find(handle.value);
    if (it == m_notices.end())
        return;
    it->second.next.reset();
    if (it->second.inFlight) {
        it->second.closeWanted = true;
        return;
    }
    if (it->second.serverId != 0)
        sendClose(it->second.serverId);
    forget(it);
}

void DesktopNotifications::Private::pump(quint64 handle)
{
    const auto it = m_notices.find(handle);
    if (it == m_notices.end() || it->second.inFlight || !it->second.next)
        return;
    if (!m_bus.isConnected()) {
        it->second.next.reset();
        fail(handle, NoticeFailure{NoticeFailure::Kind::NoBus, m_bus.lastError().message()});
        return;
    }
    if (!m_bodyMarkup) {
        askCapabilities();
        return;
    }
    send(handle);
}

void DesktopNotifications::Private::overdue(quint64 handle, quint64 asked)
{
    const auto it = m_notices.find(handle);
    if (it == m_notices.end() || it->second.awaited != asked || it->second.toldLate)
        return;
    it->second.toldLate = true;
    Q_EMIT q->failed(NoticeHandle{handle},
                     NoticeFailure{NoticeFailure::Kind::NoAnswer,
                                   QStringLiteral("no answer within %1 ms").arg(m_timeoutMs)});
}

void DesktopNotifications::Private::lost(quint64 handle, const NoticeFailure &failure)
{
    const auto it = m_notices.find(handle);
    if (it == m_notices.end())
        return;
    if (!it->second.toldLate) {
        it->second.awaited = 0;
        fail(handle, failure);
        return;
    }
    // Said late already; a notice that never came, and shows no earlier
    // one, is gone.
    it->second.awaited = 0;
    it->second.toldLate = false;
    if (it->second.serverId == 0 && !it->second.inFlight && !it->second.next) {
        forget(it);
        Q_EMIT q->closed(NoticeHandle{handle});
    }
}

void DesktopNotifications::Private::send(quint64 handle)
{
    Remembered &remembered = m_notices.at(handle);
    const Notice notice = *remembered.next;
    remembered.next.reset();
    QStringList actions;
    if (!notice.defaultAction.isEmpty())
        actions << kDefaultAction << NoticeText::summary(notice.defaultAction);
    QVariantMap hints{{QStringLiteral("desktop-entry"), AppPaths::desktopId()}};
    if (!notice.category.isEmpty())
        hints.insert(QStringLiteral("category"), notice.category);
    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    message << kAppName << remembered.serverId << notice.iconName
            << NoticeText::summary(notice.summary) << NoticeText::body(notice.body, *m_bodyMarkup)
            << actions << hints << qint32(qMax(-1, notice.expiryMs));
    remembered.inFlight = true;
    remembered.sent = remembered.awaited;
    // A late answer still counts: the notice it names is on the screen.
    auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kLateAnswerMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, handle](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                notifyAnswered(handle, *w);
            });
}

void DesktopNotifications::Private::notifyAnswered(quint64 handle,
                                                   const QDBusPendingReply<uint> &reply)
{
    auto it = m_notices.find(handle);
    if (it == m_notices.end())
        return;
    Remembered &remembered = it->second;
    remembered.inFlight = false;
    const bool newest = remembered.sent == remembered.awaited;
    std::optional<NoticeFailure> failure;
    if (reply.isError())
        failure = failureOf(reply.error());
    else if (reply.value() == 0)
        failure = NoticeFailure{NoticeFailure::Kind::Refused,
                                QStringLiteral("the server gave the notification no id")};
    else if (m_ownerKnown && reply.reply().service() != m_owner)
        // The server that answered has gone since: its id means nothing now.
        failure = NoticeFailure{NoticeFailure::Kind::NoServer,
                                QStringLiteral("the server that answered has gone")};
    if (failure) {
        if (remembered.closeWanted) {
            forget(it);
            return;
        }
        // A replacement that failed leaves the notice it was to replace.
        if (newest)
            lost(handle, *failure);
        pump(handle);
        return;
    }
    const uint id = reply.value();
    if (remembered.serverId != 0 && remembered.serverId != id)
        m_byServerId.remove(remembered.serverId);
    // The server gave another notice of ours this id: that one is gone.
    const quint64 earlier = m_byServerId.value(id);
    if (earlier != 0 && earlier != handle)
        if (const auto other = m_notices.find(earlier); other != m_notices.end())
            other->second.serverId = 0;
    remembered.serverId = id;
    m_byServerId.insert(id, handle);
    if (remembered.closeWanted) {
        sendClose(id);
        forget(it);
        return;
    }
    if (newest) {
        remembered.awaited = 0;
        remembered.toldLate = false;
    }
    // Also when it comes late: the notice is on the screen, its click
    // counts, and the next notice replaces it.
    Q_EMIT q->shown(NoticeHandle{handle});
    pump(handle);
}

void DesktopNotifications::Private::askCapabilities()
{
    if (m_askingCapabilities)
        return;
    m_askingCapabilities = true;
    const QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                                QStringLiteral("GetCapabilities"));
    // Kept once answered, also late: the notices waiting for them go then.
    auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kLateAnswerMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        capabilitiesAnswered(*w);
    });
}

void DesktopNotifications::Private::capabilitiesAnswered(
    const QDBusPendingReply<QStringList> &reply)
{
    m_askingCapabilities = false;
    QList<quint64> waiting;
    for (const auto &[handle, remembered] : m_notices)
        if (remembered.next && !remembered.inFlight)
            waiting << handle;
    if (reply.isError()) {
        // Asked again with the next notice.
        const NoticeFailure failure = failureOf(reply.error());
        for (const quint64 handle : waiting) {
            if (const auto it = m_notices.find(handle); it != m_notices.end())
                it->second.next.reset();
            lost(handle, failure);
        }
        return;
    }
    m_bodyMarkup = reply.value().contains(kBodyMarkup);
    for (const quint64 handle : waiting)
        pump(handle);
}

void DesktopNotifications::Private::setOwner(const QString &owner)
{
    const bool wasAvailable = available();
    const bool replaced = m_ownerKnown && owner != m_owner;
    m_owner = owner;
    m_ownerKnown = true;
    if (replaced) {
        // Another server (or none): it is asked again, and the ids of the
        // one before mean nothing to it; its notices went with it.
        m_bodyMarkup.reset();
        m_byServerId.clear();
        QList<quint64> gone;
        for (auto it = m_notices.begin(); it != m_notices.end();) {
            it->second.serverId = 0;
            if (!it->second.inFlight && !it->second.next) {
                gone << it->first;
                it = m_notices.erase(it);
            } else {
                ++it;
            }
        }
        for (const quint64 handle : gone)
            Q_EMIT q->closed(NoticeHandle{handle});
    }
    if (available() != wasAvailable)
        Q_EMIT q->availableChanged(available());
}

void DesktopNotifications::Private::actionInvoked(uint id, const QString &actionKey,
                                                  const QDBusMessage &message)
{
    if (!fromOwner(message) || actionKey != kDefaultAction)
        return;
    if (const quint64 handle = m_byServerId.value(id); handle != 0)
        Q_EMIT q->activated(NoticeHandle{handle});
}

void DesktopNotifications::Private::notificationClosed(uint id, uint, const QDBusMessage &message)
{
    if (!fromOwner(message))
        return;
    const quint64 handle = m_byServerId.value(id);
    const auto it = m_notices.find(handle);
    if (handle == 0 || it == m_notices.end())
        return;
    if (it->second.inFlight || it->second.next) {
        // A replacement is on its way: it becomes a new notice.
        m_byServerId.remove(id);
        it->second.serverId = 0;
        return;
    }
    forget(it);
    Q_EMIT q->closed(NoticeHandle{handle});
}

void DesktopNotifications::Private::fail(quint64 handle, const NoticeFailure &failure)
{
    const auto it = m_notices.find(handle);
    if (it != m_notices.end() && it->second.serverId == 0 && !it->second.inFlight &&
        !it->second.next)
        forget(it);
    Q_EMIT q->failed(NoticeHandle{handle}, failure);
}

void DesktopNotifications::Private::forget(Notices::iterator it)
{
    if (it->second.serverId != 0)
        m_byServerId.remove(it->second.serverId);
    m_notices.erase(it);
}

void DesktopNotifications::Private::sendClose(uint serverId)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                          QStringLiteral("CloseNotification"));
    message << serverId;
    // The answer tells nothing we need: the notice is forgotten either way.
    m_bus.asyncCall(message, m_timeoutMs);
}

void DesktopNotifications::Private::makeRoom()
{
    while (m_notices.size() >= size_t(kMaxRemembered)) {
        auto oldest = m_notices.begin();
        while (oldest != m_notices.end() && (oldest->second.inFlight || oldest->second.next))
            ++oldest;
        if (oldest == m_notices.end())
            return; // all wait for the server, which answers within the time-out
        forget(oldest);
    }
}

DesktopNotifications::DesktopNotifications(int timeoutMs, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(this, timeoutMs))
{
}

DesktopNotifications::~DesktopNotifications() = default;

bool DesktopNotifications::available() const
{
    return d->available();
}

NoticeHandle DesktopNotifications::notify(const Notice &notice, NoticeHandle replacing)
{
    return d->notify(notice, replacing);
}

void DesktopNotifications::close(NoticeHandle handle)
{
    d->close(handle);
}

#include "DesktopNotifications.moc"
