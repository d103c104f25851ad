#pragma once
// A hung D-Bus service for tests: takes a name on the session bus (start a
// PrivateSessionBus first), on a connection of its own, and answers no
// call to any of its objects (introspection and properties included): each
// is recorded and held, as a service stuck in a loop would hold it. A test
// plays a slow keyring or tray host with it and shows that nothing of ours
// waits for it, or that Stop ends the wait while the call is still held.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class SilentBusService : public QObject {
    Q_OBJECT
public:
    SilentBusService();
    ~SilentBusService() override;

    // False, with the reason, when the name cannot be had.
    bool start(const QString &name, QString *problem);
    void stop();

    // Every call received, as "path interface.member", in order.
    QStringList calls() const;
    // The calls held unanswered now.
    int held() const { return int(m_held.size()); }
    // Answers every held call with an error, as a service that gives up.
    void answerHeldWithError();

Q_SIGNALS:
    void called(const QString &member);

private:
    friend class SilentBusObject;
    void received(const QDBusMessage &message);

    QString m_connectionName;
    QString m_name;
    std::unique_ptr<QDBusConnection> m_connection;
    std::unique_ptr<QObject> m_object;
    QList<QDBusMessage> m_held;
    QStringList m_calls;
};
