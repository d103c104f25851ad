/*
 * Runs gnome-keyring-daemon on a private session bus, with HOME and the XDG folders inside a
 * temporary folder. start() brings up the bus first, which sets the session-bus address, and only
 * then the keyring. The daemon reads the test password from stdin, and start() polls until it owns
 * org.freedesktop.secrets. lock() asks the Secret Service to lock the login collection.
 * stopKeyring() ends only the daemon, and stop() ends the daemon and then the bus.
 */
#include "PrivateKeyring.h"

#include "ChildProcess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace {
const QString kSecretService = QStringLiteral("org.freedesktop.secrets");
} // namespace

PrivateKeyring::~PrivateKeyring()
{
    stop();
}

QString PrivateKeyring::missingPackage()
{
    // The bus's package is reported first, ahead of the keyring's.
    const QString bus = PrivateSessionBus::missingPackage();
    if (!bus.isEmpty())
        return bus;
    if (ChildProcess::findProgram(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        return QStringLiteral("gnome-keyring");
    return QString();
}

bool PrivateKeyring::requiredInCi()
{
    return ChildProcess::requiredInCi();
}

bool PrivateKeyring::start(QString *problem)
{
    if (!m_dir.isValid()) {
        *problem = QStringLiteral("no temporary folder");
        return false;
    }
    // Short-circuits, so the keyring is not started if the bus fails; a bus that did start keeps
    // running until stop().
    return m_bus.start(problem) && startKeyring(problem);
}

bool PrivateKeyring::startKeyring(QString *problem)
{
    const QString home = m_dir.filePath(QStringLiteral("home"));
    const QString runtime = m_dir.filePath(QStringLiteral("run"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    // The runtime folder is made owner-only (mode 0700).
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.remove(QStringLiteral("DISPLAY"));
    m_keyring.setProcessEnvironment(environment);
    m_keyring.setProgram(ChildProcess::findProgram(QStringLiteral("gnome-keyring-daemon")));
    // A new login keyring, created and unlocked with the password on stdin.
    m_keyring.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                            QStringLiteral("--components=secrets")});
    // Merged channels let the failure text below include both stdout and stderr.
    m_keyring.setProcessChannelMode(QProcess::MergedChannels);
    ChildProcess::dieWithParent(m_keyring);
    m_keyring.start();
    if (!m_keyring.waitForStarted(10000)) {
        *problem = QStringLiteral("gnome-keyring-daemon: ") + m_keyring.errorString();
        return false;
    }
    // Written out now: the polling below runs no event loop.
    m_keyring.write(testPassword().toUtf8());
    m_keyring.waitForBytesWritten(10000);
    // Closing stdin gives the daemon end of input after the password.
    m_keyring.closeWriteChannel();

    // Wait until it owns its name on the bus (the tests' own polling).
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDeadlineTimer deadline(30000);
    // Checks every 50 ms for up to 30 s, and ends early if the daemon exits.
    while (!deadline.hasExpired() && m_keyring.state() == QProcess::Running) {
        if (bus.isConnected() && bus.interface()->isServiceRegistered(kSecretService).value())
            return true;
        QThread::msleep(50);
    }
    *problem = QStringLiteral("gnome-keyring-daemon did not come up on the bus: ") +
               QString::fromLocal8Bit(m_keyring.readAll());
    // Only the daemon is stopped here; the bus stays up.
    ChildProcess::stop(m_keyring);
    return false;
}

bool PrivateKeyring::lock(QString *problem)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        kSecretService, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    // Lock takes an array of object paths.
    call << QVariant::fromValue(QList<QDBusObjectPath>{
        QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
    // This blocks for up to 10 s on the default connection; an error or timeout gives a non-reply
    // message, whose error text is reported.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *problem = reply.errorMessage();
        return false;
    }
    return true;
}

void PrivateKeyring::stopKeyring()
{
    ChildProcess::stop(m_keyring);
    // Wait until the bus has noticed.
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDeadlineTimer deadline(10000);
    // Waits up to 10 s, in 50 ms steps, for the name to lose its owner, so later calls see no
    // keyring.
    while (!deadline.hasExpired() && bus.isConnected() &&
           bus.interface()->isServiceRegistered(kSecretService).value())
        QThread::msleep(50);
}

void PrivateKeyring::stop()
{
    // The keyring is stopped before the bus it is connected to.
    ChildProcess::stop(m_keyring);
    m_bus.stop();
}
