/*
 * Reads and writes the remembered window state as an INI file in the state folder: load() sets
 * each value that fields() names from the file, leaving any key that is missing or of the wrong
 * type at its default, and save() writes each value back.
 */
#include "WindowState.h"

#include "AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

QString WindowState::defaultPath()
{
    return AppPaths::stateDir() + QStringLiteral("/window.ini");
}

WindowState WindowState::load(const QString &path)
{
    WindowState state;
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

bool WindowState::save(const QString &path) const
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSettings file(path, QSettings::IniFormat);
    fields(*this, [&file](const char *key, const auto &value) {
        file.setValue(QLatin1String(key), value);
    });
    // sync() writes at once, so the status checked next reports this save and not some later
    // write.
    file.sync();
    return file.status() == QSettings::NoError;
}
