#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr mode_t kFolderMode = S_IRWXU;
constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;

FileFailure failureOf(int error)
{
    return FileFailure{error, QString::fromLocal8Bit(std::strerror(error))};
}

// Writes all of bytes, syncs and closes fd (whatever happens).
std::optional<FileFailure> writeAllAndClose(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that took nothing without saying why is a full disk.
            const int error = written < 0 ? errno : ENOSPC;
            ::close(fd);
            return failureOf(error);
        }
        done += written;
    }
    // Synced before it takes a name that matters: after a crash the name
    // holds either the old bytes or all of the new ones.
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return failureOf(error);
    }
    if (::close(fd) != 0)
        return failureOf(errno);
    return std::nullopt;
}
} // namespace

std::optional<FileFailure> makePrivateFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // The folders that are missing, from the deepest up.
    QStringList missing;
    for (QString at = clean; !at.isEmpty();) {
        struct stat st {};
        if (::stat(QFile::encodeName(at).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return failureOf(ENOTDIR);
            break;
        }
        if (errno != ENOENT)
            return failureOf(errno);
        missing.prepend(at);
        const QString up = QFileInfo(at).path();
        if (up == at)
            break;
        at = up;
    }
    for (const QString &folder : std::as_const(missing)) {
        const QByteArray name = QFile::encodeName(folder);
        if (::mkdir(name.constData(), kFolderMode) != 0) {
            if (errno != EEXIST)
                return failureOf(errno);
            continue; // made meanwhile by someone else: not ours to change
        }
        // The umask may have taken bits away; it never adds any, but a
        // mode set outright is the same under every umask.
        if (::chmod(name.constData(), kFolderMode) != 0)
            return failureOf(errno);
    }
    return std::nullopt;
}

std::optional<FileFailure> writeNewFile(const QString &path, QByteArrayView bytes)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL also refuses a symbolic link in the file's place.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
               kFileMode);
    if (fd < 0)
        return failureOf(errno);
    std::optional<FileFailure> failure;
    if (::fchmod(fd, kFileMode) != 0) {
        failure = failureOf(errno);
        ::close(fd);
    } else {
        failure = writeAllAndClose(fd, bytes);
    }
    if (failure)
        ::unlink(name.constData());
    return failure;
}

std::optional<FileFailure> saveWholeFile(const QString &path, const QByteArray &bytes)
{
    if (auto failure = makePrivateFolder(QFileInfo(path).absolutePath()))
        return failure;
    const QByteArray name = QFile::encodeName(path);
    // A new file beside the old one, renamed over it: the rename replaces
    // whatever has the name, a symbolic link included, and never writes
    // into the file a link points to.
    QByteArray temporary = name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failureOf(errno);
    std::optional<FileFailure> failure;
    if (::fchmod(fd, kFileMode) != 0) {
        failure = failureOf(errno);
        ::close(fd);
    } else {
        failure = writeAllAndClose(fd, bytes);
    }
    if (!failure && ::rename(temporary.constData(), name.constData()) != 0)
        failure = failureOf(errno);
    if (failure)
        ::unlink(temporary.constData());
    return failure;
}

BoundedRead readRegularFile(const QString &path, qint64 maxBytes)
{
    BoundedRead result;
    const auto fail = [&](BoundedRead::Outcome outcome, const QString &problem) {
        result.outcome = outcome;
        result.problem = problem;
        result.bytes.clear();
        return result;
    };
    // Non-blocking, so that opening a FIFO returns at once; the type is then
    // checked on what was opened, not on the name, which may have changed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            return result;
        return fail(BoundedRead::Outcome::Failure, QString::fromLocal8Bit(std::strerror(err)));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(BoundedRead::Outcome::NotRegular, QStringLiteral("not a regular file"));
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return fail(BoundedRead::Outcome::TooLarge,
                    QStringLiteral("larger than %1 bytes").arg(maxBytes));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(BoundedRead::Outcome::Failure, file.errorString());
    }
    // Bounded also when the file grows while it is read.
    result.bytes.reserve(qsizetype(st.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0)
            return fail(BoundedRead::Outcome::Failure, file.errorString());
        if (got == 0)
            break;
        if (result.bytes.size() + got > maxBytes)
            return fail(BoundedRead::Outcome::TooLarge,
                        QStringLiteral("larger than %1 bytes").arg(maxBytes));
        result.bytes.append(chunk, got);
    }
    result.outcome = BoundedRead::Outcome::Read;
    return result;
}
