#pragma once
// Reading and writing a file whole, and the rules every file and folder we
// write keeps: a folder we create is 0700 and a file 0600, whatever the
// umask; a file is never written through a symbolic link (a link in its
// place is replaced, its target never touched). A save writes a new file
// beside the old one, checks the byte count and syncs it before it takes
// the old one's name, so a full disk or a size limit never leaves half a
// file in place of the old one. A bounded read opens only a regular file
// of a sane size, so a FIFO, a device or a huge file costs no hang and no
// memory.

#include <QByteArray>
#include <QString>

#include <optional>

// Why a file could not be read or written: a number and the system's
// description of the cause.
struct FileFailure {
    int number = 0;
    QString description;
};

// Makes the folder and every missing folder above it, each 0700; a folder
// that exists is left as it is. Nothing on success.
std::optional<FileFailure> makePrivateFolder(const QString &path);

// Writes bytes as the file's whole content, mode 0600, creating its folder
// when it is missing. Nothing on success; on failure any old file is left
// untouched.
std::optional<FileFailure> saveWholeFile(const QString &path, const QByteArray &bytes);

// Writes bytes into a file that must not exist yet (a symbolic link in its
// place counts as existing), mode 0600, synced to the disk before it
// returns. The folder must exist. On failure nothing is left at path.
std::optional<FileFailure> writeNewFile(const QString &path, QByteArrayView bytes);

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
