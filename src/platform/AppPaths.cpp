#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppPaths {

QString storeFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Trawlet/registry.reg");
}

QString dataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Trawlet");
}

QString stateDir()
{
    // Qt 6.4 has no standard location for it. A relative path is not a
    // valid setting and is ignored, as for the other XDG folders.
    QString base = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base) + QStringLiteral("/Trawlet");
}

QString installDir()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (QFileInfo::exists(exeDir + QStringLiteral("/trawlet.ini")))
        return exeDir;
    return QDir::cleanPath(exeDir + QStringLiteral("/" TRAWLET_SHARE_FROM_PROGRAM));
}

} // namespace AppPaths
