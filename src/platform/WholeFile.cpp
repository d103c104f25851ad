#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<FileFailure> saveWholeFile(const QString &path, const QByteArray &bytes,
                                         std::optional<QFileDevice::Permissions> permissions)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        if (permissions)
            file.setPermissions(*permissions);
        // commit() alone can report success after a short write (a full
        // disk, a file size limit); flushing first shows the failure, and
        // the cancelled file is then discarded, not renamed over the old one.
        if (file.write(bytes) != bytes.size() || !file.flush())
            file.cancelWriting();
        if (file.commit())
            return std::nullopt;
    }
    return FileFailure{int(file.error()), file.errorString()};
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
