#include "PrivateAppendFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<FileFailure> openPrivateAppendFile(QFile *file, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that a FIFO at the path cannot hold the program.
    // Created private from the first byte: setting the mode afterwards
    // would leave a moment in which others could open it. Never through a
    // symbolic link: what the log holds would go wherever the link points.
    const int fd =
        ::open(name.constData(),
               O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW,
               S_IRUSR | S_IWUSR);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            return FileFailure{
                error, QStringLiteral("%1 is a symbolic link").arg(QFileInfo(path).fileName())};
        return FileFailure{error, QString::fromLocal8Bit(std::strerror(error))};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return FileFailure{
            EINVAL, QStringLiteral("%1 is not a regular file").arg(QFileInfo(path).fileName())};
    }
    if ((info.st_mode & 0777) != (S_IRUSR | S_IWUSR) && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        const int error = errno;
        ::close(fd);
        return FileFailure{error, QString::fromLocal8Bit(std::strerror(error))};
    }
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return FileFailure{int(file->error()), file->errorString()};
    }
    return std::nullopt;
}

std::optional<FileFailure> appendToPrivateFile(QFile *file, QByteArrayView bytes)
{
    const int fd = file->handle();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that took nothing without saying why is taken as
            // a full disk.
            const int error = written < 0 ? errno : ENOSPC;
            return FileFailure{error, QString::fromLocal8Bit(std::strerror(error))};
        }
        done += written;
    }
    return std::nullopt;
}
