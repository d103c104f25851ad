#pragma once
// Reading and writing a file whole. A save replaces the file at once
// (QSaveFile), checking the byte count and the flush before it commits, so
// a full disk or a size limit never leaves half a file in place of the old
// one. A bounded read opens only a regular file of a sane size, so a FIFO,
// a device or a huge file costs no hang and no memory.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

// Why a file could not be read or written: a number and the system's
// description of the cause.
struct FileFailure {
    int number = 0;
    QString description;
};

// Writes bytes as the file's whole content, creating its folder when it is
// missing; with permissions, the file gets exactly those. Nothing on
// success; on failure any old file is left untouched.
std::optional<FileFailure> saveWholeFile(const QString &path, const QByteArray &bytes,
                                         std::optional<QFileDevice::Permissions> permissions = {});

struct BoundedRead {
    enum class Outcome { NoFile, Read, NotRegular, TooLarge, Failure };
    Outcome outcome = Outcome::NoFile;
    QByteArray bytes;
    QString problem; // what was wrong, for a report

    bool ok() const { return outcome == Outcome::Read; }
};

// Reads the file at path whole when it is a regular file (a symbolic link
// to one counts) of at most maxBytes. Never blocks on a FIFO.
BoundedRead readRegularFile(const QString &path, qint64 maxBytes);
