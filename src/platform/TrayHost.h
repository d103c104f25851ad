#pragma once
// Whether the desktop has a StatusNotifierItem host (the tray of KDE
// Plasma, of most panels, of GNOME's AppIndicator extension), found out on
// the session bus without ever blocking: the name of the host's watcher
// (org.kde.StatusNotifierWatcher) is followed as the bus tells it, and a
// watcher that owns it is asked, asynchronously and within a time-out,
// what the tray icon will ask it: its introspection, and whether a host is
// registered. Until it has answered, and when it does not, there is no
// host: a hung watcher never holds the program.

#include <QObject>

class QDBusPendingCallWatcher;

class TrayHost : public QObject {
    Q_OBJECT
public:
    enum class State {
        Unknown,   // the bus has not answered yet
        NoWatcher, // no one owns the watcher's name (nor is there a bus)
        Present,   // the watcher answered and has a host
        Absent,    // the watcher answered without a host, or did not answer in time
                   // (asked again when it says that a host came)
    };

    explicit TrayHost(int timeoutMs = 5000, QObject *parent = nullptr);
    ~TrayHost() override;

    State state() const { return m_state; }

Q_SIGNALS:
    void stateChanged(TrayHost::State state);

private Q_SLOTS:
    // A host came to the watcher: asked again.
    void hostRegistered();

private:
    void ownerChanged(const QString &owner);
    void ask();
    void setState(State state);

    int m_timeoutMs;
    QString m_owner;
    int m_asking = 0; // which asking is the current one
    State m_state = State::Unknown;
};
