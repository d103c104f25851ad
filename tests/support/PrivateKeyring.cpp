#include "PrivateKeyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {
const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

// A session bus that lets everyone talk and own names, and has no service
// folders: nothing is started on demand, so a stopped keyring stays away.
const char kBusConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

QString findProgram(const QString &name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin")});
    return found;
}

void dieWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
} // namespace

PrivateKeyring::~PrivateKeyring()
{
    stop();
}

QString PrivateKeyring::missingPackage()
{
    if (findProgram(QStringLiteral("dbus-daemon")).isEmpty())
        return QStringLiteral("dbus-daemon");
    if (findProgram(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        return QStringLiteral("gnome-keyring");
    return QString();
}

bool PrivateKeyring::requiredInCi()
{
    return qEnvironmentVariable("CI").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool PrivateKeyring::start(QString *problem)
{
    if (!m_dir.isValid()) {
        *problem = QStringLiteral("no temporary folder");
        return false;
    }
    return startBus(problem) && startKeyring(problem);
}

bool PrivateKeyring::startBus(QString *problem)
{
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QString::fromLatin1(kBusConfig).arg(m_dir.path()).toUtf8()) < 0) {
        *problem = QStringLiteral("cannot write %1").arg(config);
        return false;
    }
    file.close();
    m_bus.setProgram(findProgram(QStringLiteral("dbus-daemon")));
    m_bus.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
    m_bus.setProcessChannelMode(QProcess::SeparateChannels);
    dieWithParent(m_bus);
    m_bus.start();
    if (!m_bus.waitForStarted(10000)) {
        *problem = QStringLiteral("dbus-daemon: ") + m_bus.errorString();
        return false;
    }
    // The bus prints its address once it listens.
    QDeadlineTimer deadline(30000);
    while (!m_bus.canReadLine() && !deadline.hasExpired())
        if (!m_bus.waitForReadyRead(int(deadline.remainingTime())))
            break;
    const QByteArray address = m_bus.readLine().trimmed();
    if (address.isEmpty()) {
        *problem = QStringLiteral("dbus-daemon gave no address: ") +
                   QString::fromLocal8Bit(m_bus.readAllStandardError());
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return true;
}

bool PrivateKeyring::startKeyring(QString *problem)
{
    const QString home = m_dir.filePath(QStringLiteral("home"));
    const QString runtime = m_dir.filePath(QStringLiteral("run"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.remove(QStringLiteral("DISPLAY"));
    m_keyring.setProcessEnvironment(environment);
    m_keyring.setProgram(findProgram(QStringLiteral("gnome-keyring-daemon")));
    // A new login keyring, created and unlocked with the password on stdin.
    m_keyring.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                            QStringLiteral("--components=secrets")});
    m_keyring.setProcessChannelMode(QProcess::MergedChannels);
    dieWithParent(m_keyring);
    m_keyring.start();
    if (!m_keyring.waitForStarted(10000)) {
        *problem = QStringLiteral("gnome-keyring-daemon: ") + m_keyring.errorString();
        return false;
    }
    // Written out now: the polling below runs no event loop.
    m_keyring.write(testPassword().toUtf8());
    m_keyring.waitForBytesWritten(10000);
    m_keyring.closeWriteChannel();

    // Wait until it owns its name on the bus (the tests' own polling).
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && m_keyring.state() == QProcess::Running) {
        if (bus.isConnected() && bus.interface()->isServiceRegistered(kSecretService).value())
            return true;
        QThread::msleep(50);
    }
    *problem = QStringLiteral("gnome-keyring-daemon did not come up on the bus: ") +
               QString::fromLocal8Bit(m_keyring.readAll());
    stopProcess(m_keyring);
    return false;
}

bool PrivateKeyring::lock(QString *problem)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        kSecretService, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    call << QVariant::fromValue(QList<QDBusObjectPath>{
        QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *problem = reply.errorMessage();
        return false;
    }
    return true;
}

void PrivateKeyring::stopKeyring()
{
    stopProcess(m_keyring);
    // Wait until the bus has noticed.
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && bus.isConnected() &&
           bus.interface()->isServiceRegistered(kSecretService).value())
        QThread::msleep(50);
}

void PrivateKeyring::stop()
{
    stopProcess(m_keyring);
    stopProcess(m_bus);
}
