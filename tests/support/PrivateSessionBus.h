#pragma once
// A private D-Bus session bus for tests: a dbus-daemon of its own in a
// temporary folder, which lets every connection talk and own names and
// starts no services on demand (a service that was stopped stays away).
// start() points this process's session bus at it, so start it before
// anything in the process uses the session bus. Stopped when destroyed; a
// test that dies takes it with it.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();

    // The name of the Debian package that is missing, or empty.
    static QString missingPackage();
    static bool requiredInCi();

    // Starts the bus and sets DBUS_SESSION_BUS_ADDRESS to it.
    bool start(QString *problem);
    void stop();
    QByteArray address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QByteArray m_address;
};

// In a Qt Test function: starts the bus into `bus`; skips when dbus-daemon
// is missing or the bus does not come up, and fails in CI.
#define SESSION_BUS_OR_SKIP(bus)                                                                   \
    do {                                                                                           \
        const QString missing_ = PrivateSessionBus::missingPackage();                              \
        QString problem_;                                                                          \
        if (!missing_.isEmpty())                                                                   \
            problem_ = QStringLiteral("not installed: Debian package ") + missing_;                \
        else if (!(bus).start(&problem_))                                                          \
            problem_ = QStringLiteral("the private session bus did not start: ") + problem_;       \
        if (!problem_.isEmpty()) {                                                                 \
            if (PrivateSessionBus::requiredInCi())                                                 \
                QFAIL(qPrintable(QStringLiteral("D-Bus test, needed in CI: ") + problem_));        \
            QSKIP(qPrintable(QStringLiteral("D-Bus test skipped: ") + problem_));                  \
        }                                                                                          \
    } while (false)
