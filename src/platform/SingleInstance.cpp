#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// How long a later copy keeps trying to reach the first one: the first may
// hold the lock a moment before it listens, or be busy for a moment.
constexpr int kConnectMs = 5000;
constexpr int kAnswerMs = 5000;
// How long the first copy gives a caller to send its line.
constexpr int kCallerMs = 5000;
constexpr int kMaxCallers = 8;

bool isWord(QByteArrayView word)
{
    if (word.isEmpty())
        return false;
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

// A folder this user owns that no one else may read, write or enter.
bool isPrivateFolder(const QString &path, bool followLink, QString *problem)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if ((followLink ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0) {
        *problem = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        *problem = QStringLiteral("%1 is not a folder private to this user").arg(path);
        return false;
    }
    return true;
}
} // namespace

QByteArray InstanceCommand::line() const
{
    QByteArray out = word.toLatin1();
    for (const QString &argument : arguments)
        out += ' ' + argument.toUtf8().toPercentEncoding();
    return out + '\n';
}

std::optional<InstanceCommand> InstanceCommand::parse(QByteArrayView line)
{
    if (line.size() > kMaxLine)
        return std::nullopt;
    const QList<QByteArray> parts = line.toByteArray().split(' ');
    if (!isWord(parts.first()))
        return std::nullopt;
    InstanceCommand command{QString::fromLatin1(parts.first()), {}};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // Percent-encoded: nothing but printable ASCII on the line.
        for (char c : parts[i])
            if (c <= ' ' || c > '~')
                return std::nullopt;
        command.arguments << QString::fromUtf8(QByteArray::fromPercentEncoding(parts[i]));
    }
    return command;
}

SingleInstance::SingleInstance(const QString &folder) : m_folder(folder)
{
    if (m_folder.isEmpty())
        m_folder = privateFolder(&m_folderProblem);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::privateFolder(QString *problem)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime, true, problem))
        return QDir::cleanPath(runtime);
    // Without one: a folder of our own in the temporary folder, which
    // another user may have made first; then it is not ours to use.
    const QString own = QDir::tempPath() + QStringLiteral("/trawlet-%1").arg(::getuid());
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
        *problem = QStringLiteral("%1: %2").arg(own, QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    if (!isPrivateFolder(own, false, problem))
        return QString();
    problem->clear();
    return own;
}

SingleInstance::Outcome SingleInstance::claim(const InstanceCommand &command)
{
    if (m_folder.isEmpty())
        return {Claim::Unprotected, m_folderProblem, 0};
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Held for the whole run: never stale by age, only when its process is
    // gone (a crash), which QLockFile checks.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() != QLockFile::LockFailedError)
            return {Claim::Unprotected,
                    QStringLiteral("the lock file %1 cannot be made").arg(lockPath()), 0};
        return handOver(command);
    }
    // A socket left by a copy that crashed is ours to replace: we hold the lock.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(kMaxCallers);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    if (!m_server->listen(socketPath()))
        qWarning("Trawlet: %s cannot be listened on (%s); a second start will not find this one",
                 qPrintable(socketPath()), qPrintable(m_server->errorString()));
    return {Claim::First, QString(), QCoreApplication::applicationPid()};
}

SingleInstance::Outcome SingleInstance::handOver(const InstanceCommand &command)
{
    qint64 owner = 0;
    QString host;
    QString app;
    m_lock->getLockInfo(&owner, &host, &app);
    Outcome noAnswer{Claim::NoAnswer, QString(), owner};
    QLocalSocket socket;
    QDeadlineTimer connecting(kConnectMs);
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(connecting.remainingTime())))
            break;
        noAnswer.detail = socket.errorString();
        if (connecting.hasExpired())
            return noAnswer;
        socket.abort();
        QThread::msleep(100);
    }
    socket.write(command.line());
    if (!socket.waitForBytesWritten(kAnswerMs)) {
        noAnswer.detail = socket.errorString();
        return noAnswer;
    }
    QDeadlineTimer answering(kAnswerMs);
    while (!socket.canReadLine() && socket.bytesAvailable() < InstanceCommand::kMaxLine &&
           !answering.hasExpired())
        if (!socket.waitForReadyRead(int(answering.remainingTime())))
            break;
    const QByteArray answer = socket.readLine(InstanceCommand::kMaxLine).trimmed();
    if (answer == "ok")
        return {Claim::HandedOver, QString(), owner};
    noAnswer.detail =
        answer.isEmpty()
            ? QStringLiteral("no answer")
            : QStringLiteral("answer \"%1\"").arg(QString::fromLatin1(answer.left(80)));
    return noAnswer;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (findChildren<QLocalSocket *>().size() > kMaxCallers) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A caller that never sends its line is dropped.
        QTimer::singleShot(kCallerMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        onReadable(socket);
    }
}

void SingleInstance::onReadable(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > InstanceCommand::kMaxLine)
            socket->abort();
        return;
    }
    QByteArray line = socket->readLine(InstanceCommand::kMaxLine + 1);
    if (!line.endsWith('\n')) {
        socket->abort();
        return;
    }
    line.chop(1);
    const std::optional<InstanceCommand> command = InstanceCommand::parse(line);
    const bool done = command && m_handler && m_handler(*command);
    socket->write(done ? "ok\n" : "unknown\n");
    socket->disconnectFromServer();
}
