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

namespace {
const QString kSettingsName = QStringLiteral("trawlet.ini");

// A build tree keeps everything beside the program.
bool inBuildTree(const QString &exeDir)
{
    return QFileInfo::exists(exeDir + QLatin1Char('/') + kSettingsName);
}
} // namespace

QString installDir()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (inBuildTree(exeDir))
        return exeDir;
    return QDir::cleanPath(exeDir + QStringLiteral("/" TRAWLET_SHARE_FROM_PROGRAM));
}

QString settingsFile()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (inBuildTree(exeDir))
        return exeDir + QLatin1Char('/') + kSettingsName;
    return QDir::cleanPath(exeDir + QStringLiteral("/" TRAWLET_CONFIG_FROM_PROGRAM "/") +
                           kSettingsName);
}

QString desktopId()
{
    return QStringLiteral(TRAWLET_APP_ID);
}

} // namespace AppPaths
