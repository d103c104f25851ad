#pragma once
// A file that only its owner may read, opened for appending: logs that can
// hold mail headers and server names. The file is created with mode 0600,
// and an existing one is narrowed to it; a symbolic link in its place is
// refused, never followed.

#include "WholeFile.h"

#include <QFile>

#include <optional>

// Opens (creating as needed) the file at path for appending; nothing on
// success, else why not. The folder must exist.
std::optional<FileFailure> openPrivateAppendFile(QFile *file, const QString &path);

// Appends the bytes to a file opened that way, all of them or with the
// reason they could not be (a full disk, a size limit): a write that stops
// part of the way is an error too.
std::optional<FileFailure> appendToPrivateFile(QFile *file, QByteArrayView bytes);
