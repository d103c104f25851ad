/*
 * Follows who owns the status-notifier watcher's bus name, and asks each owner two questions to
 * decide whether a tray host exists. The constructor watches owner changes and the watcher's
 * host-registered signal, then asks the bus once for the current owner. Every owner change or
 * registration starts a new round by bumping m_asking, and replies from an older round are
 * dropped. ask() sends introspection and the host-property query together. The state becomes
 * Present or Absent once both have answered, or Absent as soon as either fails. setState emits
 * stateChanged only on a real change.
 */
#include "TrayHost.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <memory>

namespace {
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
} // namespace

TrayHost::TrayHost(int timeoutMs, QObject *parent) : QObject(parent), m_timeoutMs(timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus nothing can ever change the state, so no watches are set up.
    if (!bus.isConnected()) {
        m_state = State::NoWatcher;
        return;
    }
    auto *names =
        new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(
        names, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &, const QString &owner) { ownerChanged(owner); });
    bus.connect(kWatcher, kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostRegistered"),
                this, SLOT(hostRegistered()));
    // Asked after the watch is in place: what changes later comes as a
    // change, in the bus's order.
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    question << kWatcher;
    auto *call = new QDBusPendingCallWatcher(bus.asyncCall(question, m_timeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QString> reply = *w;
        // The reply is used only while nothing has settled the state yet; an error counts as no
        // owner.
        if (m_state == State::Unknown)
            ownerChanged(reply.isError() ? QString() : reply.value());
    });
}

TrayHost::~TrayHost() = default;

void TrayHost::ownerChanged(const QString &owner)
{
    m_owner = owner;
    // Starts a new round: replies still pending for the previous owner stop counting.
    ++m_asking;
    if (owner.isEmpty()) {
        setState(State::NoWatcher);
        return;
    }
    ask();
}

void TrayHost::hostRegistered()
{
    // Ignored when no one owns the watcher's name, or when a host is already known.
    if (m_owner.isEmpty() || m_state == State::Present)
        return;
    ++m_asking;
    ask();
}

void TrayHost::ask()
{
    // Both asked at once; the host counts once both have answered.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The round this call belongs to, checked by both reply handlers when they run.
    const int asking = m_asking;
    // Shared by both handlers, which run in either order after ask() has returned.
    auto answers = std::make_shared<int>(0);
    auto hasHost = std::make_shared<bool>(false);
    const auto answered = [this, asking, answers, hasHost](bool ok, bool host) {
        if (asking != m_asking)
            return; // another owner since
        if (!ok) {
            // Bumping the round makes the remaining reply return at once, so its answer cannot
            // overwrite Absent.
            ++m_asking; // the other answer counts no more
            setState(State::Absent);
            return;
        }
        *hasHost = *hasHost || host;
        // For example, introspection succeeds first (no host), then the property reads true: on
        // the second answer hasHost is true and the state becomes Present.
        if (++*answers == 2)
            setState(*hasHost ? State::Present : State::Absent);
    };
    const QDBusMessage introspect = QDBusMessage::createMethodCall(
        m_owner, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect"));
    auto *first = new QDBusPendingCallWatcher(bus.asyncCall(introspect, m_timeoutMs), this);
    connect(first, &QDBusPendingCallWatcher::finished, this,
            [answered](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                // Introspection only shows that the watcher answers; it never reports a host by
                // itself.
                answered(!w->isError(), false);
            });
    QDBusMessage property = QDBusMessage::createMethodCall(
        m_owner, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    property << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    auto *second = new QDBusPendingCallWatcher(bus.asyncCall(property, m_timeoutMs), this);
    connect(second, &QDBusPendingCallWatcher::finished, this,
            [answered](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *w;
                // A host counts only when the property reply succeeds and reads true.
                answered(!reply.isError(), !reply.isError() && reply.value().variant().toBool());
            });
}

void TrayHost::setState(State state)
{
    // A repeated state emits nothing, so listeners hear only real changes.
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}
