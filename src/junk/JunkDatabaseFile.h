#pragma once
// Where a profile's junk database lives: one file per profile in the data
// folder. Any profile name gives a file name of its own that stays in the
// folder: characters other than letters, digits, space, "-" and "_" are
// written as "%XX" (their UTF-8 bytes), so two different names never give
// the same file; a name too long for a file name is shortened and ends in
// a digest of the whole name.

#include <QString>

namespace JunkDatabaseFile {
// The file name alone ("Home-Junk.sqlite") and its path in the data folder.
QString fileName(const QString &profile);
QString path(const QString &profile);
// Deletes the profile's database with its -wal and -shm files and any
// damaged copies set aside beside it. Close the database first. True when
// none of them is left.
bool remove(const QString &profile);
} // namespace JunkDatabaseFile
