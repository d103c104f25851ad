#pragma once
// A private desktop keyring for tests: a private session bus
// (PrivateSessionBus) and on it a gnome-keyring-daemon whose new login
// keyring is unlocked with a test password, in a temporary folder. start()
// points this process's session bus at it, so start it before anything in
// the process uses the session bus. Stopped when destroyed; a test that
// dies takes both with it.

#include "PrivateSessionBus.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PrivateKeyring {
public:
    PrivateKeyring() = default;
    ~PrivateKeyring();

    // Both programs, or the name of the Debian package that is missing.
    static QString missingPackage();
    static bool requiredInCi();

    bool start(QString *problem);
    // Stops the keyring daemon and leaves the bus: no keyring answers.
    void stopKeyring();
    void stop();

    // Locks the login keyring, as the desktop does after a while.
    bool lock(QString *problem);
    static QString testPassword() { return QStringLiteral("keyring-test-password"); }

private:
    bool startKeyring(QString *problem);

    QTemporaryDir m_dir;
    PrivateSessionBus m_bus;
    QProcess m_keyring;
};

// In a Qt Test function: starts the keyring into `keyring`; skips when the
// programs are missing or it does not come up, and fails in CI.
#define KEYRING_OR_SKIP(keyring)                                                                   \
    do {                                                                                           \
        const QString missing_ = PrivateKeyring::missingPackage();                                 \
        QString problem_;                                                                          \
        if (!missing_.isEmpty())                                                                   \
            problem_ = QStringLiteral("not installed: Debian package ") + missing_;                \
        else if (!(keyring).start(&problem_))                                                      \
            problem_ = QStringLiteral("the private keyring did not start: ") + problem_;           \
        if (!problem_.isEmpty()) {                                                                 \
            if (PrivateKeyring::requiredInCi())                                                    \
                QFAIL(qPrintable(QStringLiteral("Keyring test, needed in CI: ") + problem_));      \
            QSKIP(qPrintable(QStringLiteral("Keyring test skipped: ") + problem_));                \
        }                                                                                          \
    } while (false)
