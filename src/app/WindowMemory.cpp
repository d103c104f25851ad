#include "WindowMemory.h"

#include "AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

QString WindowMemory::defaultPath()
{
    return AppPaths::stateDir() + QStringLiteral("/window.ini");
}

WindowMemory WindowMemory::load(const QString &path)
{
    WindowMemory state;
    if (!QFileInfo::exists(path))
        return state;
    const QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        return state;
    fields(state, [&file](const char *key, auto &value) {
        using Value = std::decay_t<decltype(value)>;
        const QVariant stored = file.value(QLatin1String(key));
        if (stored.canConvert<Value>())
            value = stored.value<Value>();
    });
    return state;
}

bool WindowMemory::save(const QString &path) const
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSettings file(path, QSettings::IniFormat);
    fields(*this, [&file](const char *key, const auto &value) {
        file.setValue(QLatin1String(key), value);
    });
    file.sync();
    return file.status() == QSettings::NoError;
}
