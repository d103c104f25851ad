/*
 * Points the XDG config, data and state variables at a fresh temporary folder, then loads the
 * installation settings; storeFile and dataDir ask AppPaths.
 */
#include "TempHome.h"

#include "AppPaths.h"
#include "InstallSettings.h"
#include "Resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempHome::TempHome()
{
    // The variables are set before anything below runs, so the steps after it see the temporary
    // folders.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/data")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/state")));
    QDir().mkpath(m_dir.path() + QStringLiteral("/config"));
    QDir().mkpath(m_dir.path() + QStringLiteral("/data"));
    initPlatformResources();
    InstallSettings settings;
    QString problem;
    // Settings that cannot be loaded end the test program at once.
    if (!InstallSettings::load(InstallSettings::defaultPath(), &settings, &problem))
        qFatal("%s", qPrintable(problem));
    InstallSettings::setCurrent(settings);
}

QString TempHome::storeFile() const
{
    return AppPaths::storeFile();
}

QString TempHome::dataDir() const
{
    return AppPaths::dataDir();
}

void TempHome::writeStore(const QByteArray &bytes) const
{
    // The store's folder may not exist yet in a fresh home.
    QDir().mkpath(QFileInfo(storeFile()).absolutePath());
    QFile file(storeFile());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the store file");
}
