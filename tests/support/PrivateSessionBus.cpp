/*
 * Writes a bus configuration into a temporary folder and runs dbus-daemon on it in the foreground.
 * It reads the address the daemon prints on stdout and exports it as DBUS_SESSION_BUS_ADDRESS. A
 * failure at any step returns false and fills in the problem text.
 */
#include "PrivateSessionBus.h"

#include "ChildProcess.h"

#include <QDeadlineTimer>
#include <QFile>

namespace {
// A session bus that lets everyone talk and own names, and has no service
// folders: nothing is started on demand.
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
} // namespace

PrivateSessionBus::~PrivateSessionBus()
{
    stop();
}

QString PrivateSessionBus::missingPackage()
{
    if (ChildProcess::findProgram(QStringLiteral("dbus-daemon")).isEmpty())
        return QStringLiteral("dbus-daemon");
    return QString();
}

bool PrivateSessionBus::requiredInCi()
{
    return ChildProcess::requiredInCi();
}

bool PrivateSessionBus::start(QString *problem)
{
    if (!m_dir.isValid()) {
        *problem = QStringLiteral("no temporary folder");
        return false;
    }
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    // The %1 in the configuration becomes the temporary folder, where the bus makes its socket.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QString::fromLatin1(kBusConfig).arg(m_dir.path()).toUtf8()) < 0) {
        *problem = QStringLiteral("cannot write %1").arg(config);
        return false;
    }
    file.close();
    m_bus.setProgram(ChildProcess::findProgram(QStringLiteral("dbus-daemon")));
    // --print-address=1 makes the daemon write its address to file descriptor 1, stdout.
    m_bus.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
    // Kept separate, so stdout holds only the address line and stderr can be used for the failure
    // text.
    m_bus.setProcessChannelMode(QProcess::SeparateChannels);
    ChildProcess::dieWithParent(m_bus);
    m_bus.start();
    if (!m_bus.waitForStarted(10000)) {
        *problem = QStringLiteral("dbus-daemon: ") + m_bus.errorString();
        return false;
    }
    // The bus prints its address once it listens.
    QDeadlineTimer deadline(30000);
    // Waits until a whole line is in, for 30 s in total; it breaks out if a wait fails, for
    // example because the daemon exited.
    while (!m_bus.canReadLine() && !deadline.hasExpired())
        if (!m_bus.waitForReadyRead(int(deadline.remainingTime())))
            break;
    // readLine gives an empty result when no line came; trimmed drops the newline.
    m_address = m_bus.readLine().trimmed();
    if (m_address.isEmpty()) {
        *problem = QStringLiteral("dbus-daemon gave no address: ") +
                   QString::fromLocal8Bit(m_bus.readAllStandardError());
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
    return true;
}

void PrivateSessionBus::stop()
{
    // m_address is left as it was.
    ChildProcess::stop(m_bus);
}
