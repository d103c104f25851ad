#pragma once
// Where a profile's junk database lives: one file per profile in the data
// folder, named after the profile as ProfileFileName has it.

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
