#include "JunkDatabaseFile.h"

#include "AppPaths.h"
#include "ProfileFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kSuffix = QStringLiteral("-Junk.sqlite");
} // namespace

namespace JunkDatabaseFile {

QString fileName(const QString &profile)
{
    return ProfileFileName::base(profile) + kSuffix;
}

QString path(const QString &profile)
{
    return AppPaths::dataDir() + QLatin1Char('/') + fileName(profile);
}

bool remove(const QString &profile)
{
    const QString name = fileName(profile);
    QDir dir(AppPaths::dataDir());
    // The database, its companions and the copies set aside all start with
    // the file name and a character no encoded name holds as its next one.
    QStringList names = {name, name + QStringLiteral("-wal"), name + QStringLiteral("-shm"),
                         name + QStringLiteral("-journal")};
    const QStringList aside = dir.entryList({name + QStringLiteral(".corrupt-*")},
                                            QDir::Files | QDir::System | QDir::Hidden);
    names += aside;
    bool allGone = true;
    for (const QString &n : names) {
        const QString p = dir.filePath(n);
        if ((QFile::exists(p) || QFileInfo(p).isSymLink()) && !QFile::remove(p))
            allGone = false;
    }
    return allGone;
}

} // namespace JunkDatabaseFile
