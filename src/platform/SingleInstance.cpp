#include "SingleInstance.h"

#include "AppPaths.h"
#include "WholeFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// How long a later copy keeps trying to reach the first one: the first may
// hold the lock a moment before it listens, or be busy for a moment.
constexpr int kConnectMs = 5000;
constexpr int kAnswerMs = 5000;
// How long the first copy gives a caller to send its line.
constexpr int kCallerMs = 5000;
constexpr int kMaxCallers = 8;
// The length of socketName().
constexpr qsizetype kSocketNameLength = 31; // "trawlet-" + 16 hex digits + ".socket"

bool isWord(QByteArrayView word)
{
    if (word.isEmpty())
        return false;
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder this user owns, with none of the forbidden mode bits (077: no
// one else may read, write or enter it), that this user may write in.
bool isPrivateFolder(const QString &path, bool followLink, QString *problem, mode_t forbidden = 077)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if ((followLink ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0) {
        *problem = QStringLiteral("%1: %2").arg(path, systemText(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & forbidden) != 0) {
        *problem = QStringLiteral("%1 is not a folder private to this user").arg(path);
        return false;
    }
    if (::access(name.constData(), W_OK | X_OK) != 0) {
        *problem = QStringLiteral("%1 cannot be written: %2").arg(path, systemText(errno));
        return false;
    }
    return true;
}

// The number on the lock file's first line: the process that wrote it.
qint64 ownerIn(int fd)
{
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return 0;
    bool ok = false;
    const qint64 pid = QByteArray(text, got).split('\n').first().trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

struct LockAttempt {
    enum class Result { Held, Busy, Refused, Failed };
    Result result = Result::Failed;
    int fd = -1;
    qint64 owner = 0;
    QString detail;
};

// Takes the advisory lock on the file at path, making the file as needed.
// A file of this user's that no process holds locked is stale, whatever
// it holds; a file of another user's is not ours to use or to remove.
LockAttempt takeLock(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    LockAttempt attempt;
    // A few rounds: another copy may replace a stale file meanwhile.
    for (int round = 0; round < 8; ++round) {
        struct stat st {};
        if (::lstat(name.constData(), &st) == 0) {
            if (st.st_uid != ::getuid()) {
                attempt.result = LockAttempt::Result::Refused;
                attempt.detail =
                    QStringLiteral("The lock file %1 belongs to another user.").arg(path);
                return attempt;
            }
            if (S_ISDIR(st.st_mode)) {
                attempt.result = LockAttempt::Result::Refused;
                attempt.detail =
                    QStringLiteral("A folder lies where the lock file %1 belongs.").arg(path);
                return attempt;
            }
            // A link, a FIFO or a socket of ours is no lock: never followed
            // or opened, only taken away.
            if (!S_ISREG(st.st_mode)) {
                ::unlink(name.constData());
                continue;
            }
        }
        const int fd = ::open(name.constData(),
                              O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                              S_IRUSR | S_IWUSR);
        if (fd < 0) {
            const int error = errno;
            // Ours but unreadable (mode 000): no copy can hold it.
            if ((error == EACCES || error == ELOOP) && ::lstat(name.constData(), &st) == 0 &&
                st.st_uid == ::getuid()) {
                ::unlink(name.constData());
                continue;
            }
            attempt.detail = QStringLiteral("%1: %2").arg(path, systemText(error));
            return attempt;
        }
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
            ::close(fd); // replaced meanwhile: look again
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK) {
                attempt.result = LockAttempt::Result::Busy;
                attempt.owner = ownerIn(fd);
            } else {
                attempt.detail = QStringLiteral("%1: %2").arg(path, systemText(error));
            }
            ::close(fd);
            return attempt;
        }
        // Locked: but a stale file may have been taken away meanwhile, and
        // a lock on a file that no longer has the name keeps no one out.
        struct stat named {};
        if (::stat(name.constData(), &named) != 0 || named.st_dev != st.st_dev ||
            named.st_ino != st.st_ino) {
            ::close(fd);
            continue;
        }
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ::ftruncate(fd, 0) != 0 ||
            ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size()) {
            // The lock holds all the same; only the number is missing.
        }
        attempt.result = LockAttempt::Result::Held;
        attempt.fd = fd;
        return attempt;
    }
    attempt.detail = QStringLiteral("%1 kept changing while it was locked").arg(path);
    return attempt;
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

SingleInstance::SingleInstance(const QString &storeFolder) : m_storeFolder(storeFolder)
{
    if (m_storeFolder.isEmpty())
        m_storeFolder = QFileInfo(AppPaths::storeFile()).absolutePath();
    m_storeFolder = QDir::cleanPath(m_storeFolder);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstance::privateFolder(QString *problem, const QString &fallback)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QStringList problems;
    if (QDir::isAbsolutePath(runtime)) {
        if (isPrivateFolder(runtime, true, problem)) {
            problem->clear();
            return QDir::cleanPath(runtime);
        }
        problems << *problem;
    }
    // Without one: a folder of our own in the temporary folder, which
    // another user may have made first; then it is not ours to use.
    const QString own = QDir::tempPath() + QStringLiteral("/trawlet-%1").arg(::getuid());
    const QByteArray ownName = QFile::encodeName(own);
    const bool made = ::mkdir(ownName.constData(), 0700) == 0;
    if (made)
        ::chmod(ownName.constData(), 0700); // whatever the umask took away
    if (!made && errno != EEXIST) {
        problems << QStringLiteral("%1: %2").arg(own, systemText(errno));
    } else if (isPrivateFolder(own, false, problem)) {
        problem->clear();
        return own;
    } else {
        problems << *problem;
    }
    // Last, the store's own folder, where only this user may make or take
    // away a file (others may look in, but a socket of mode 0600 lets no
    // one else connect).
    if (!fallback.isEmpty()) {
        const qsizetype longest = qsizetype(sizeof(sockaddr_un::sun_path)) - 1;
        if (QFile::encodeName(fallback).size() + 1 + kSocketNameLength > longest)
            problems << QStringLiteral("%1 is too long a name for a socket's folder").arg(fallback);
        else if (isPrivateFolder(fallback, false, problem, 022)) {
            problem->clear();
            return QDir::cleanPath(fallback);
        } else
            problems << *problem;
    }
    *problem = problems.join(QStringLiteral("; "));
    return QString();
}

QString SingleInstance::socketName(const QString &storeFolder)
{
    // The same store reached by another path is the same store.
    QString canonical = QFileInfo(storeFolder).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QDir(storeFolder).absolutePath());
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256);
    return QStringLiteral("trawlet-%1.socket").arg(QString::fromLatin1(digest.left(8).toHex()));
}

SingleInstance::Outcome SingleInstance::claim(const InstanceCommand &command)
{
    // The store's folder is made private here if it is missing: the lock
    // lies in it, and it is the socket's last resort.
    if (const auto failure = makePrivateFolder(m_storeFolder))
        return {Claim::Unprotected,
                QStringLiteral("%1: %2").arg(m_storeFolder, failure->description), 0};
    const QString folder = privateFolder(&m_socketProblem, m_storeFolder);
    if (!folder.isEmpty())
        m_socketPath = folder + QLatin1Char('/') + socketName(m_storeFolder);

    const LockAttempt lock = takeLock(lockPath());
    switch (lock.result) {
    case LockAttempt::Result::Held:
        break;
    case LockAttempt::Result::Busy:
        return handOver(command, lock.owner);
    case LockAttempt::Result::Refused:
        return {Claim::Refused, lock.detail, 0};
    case LockAttempt::Result::Failed:
        // A folder that takes no lock file takes no store save either (a
        // save writes a new file beside the old one): no copy can lose
        // another's changes there.
        return {Claim::Unprotected,
                QStringLiteral("the lock file cannot be made (%1)").arg(lock.detail), 0};
    }
    m_lockFd = lock.fd;
    if (m_socketPath.isEmpty()) {
        qWarning("Trawlet: no private folder for its socket (%s); a second start will not find "
                 "this one",
                 qPrintable(m_socketProblem));
        return {Claim::First, QString(), QCoreApplication::applicationPid()};
    }
    // A socket left by a copy that crashed is ours to replace: we hold the lock.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(kMaxCallers);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    if (!m_server->listen(m_socketPath))
        qWarning("Trawlet: %s cannot be listened on (%s); a second start will not find this one",
                 qPrintable(m_socketPath), qPrintable(m_server->errorString()));
    return {Claim::First, QString(), QCoreApplication::applicationPid()};
}

SingleInstance::Outcome SingleInstance::handOver(const InstanceCommand &command, qint64 owner)
{
    Outcome noAnswer{Claim::NoAnswer, QString(), owner};
    if (m_socketPath.isEmpty()) {
        noAnswer.detail =
            QStringLiteral("no private folder for its socket: %1").arg(m_socketProblem);
        return noAnswer;
    }
    QLocalSocket socket;
    QDeadlineTimer connecting(kConnectMs);
    for (;;) {
        socket.connectToServer(m_socketPath);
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
