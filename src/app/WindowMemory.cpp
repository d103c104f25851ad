#include "WindowMemory.h"

#include "AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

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

QRect WindowMemory::fitted(const QRect &frame, const QRect &available)
{
    if (available.isEmpty())
        return frame;
    QRect fit(frame.topLeft(), frame.size().boundedTo(available.size()).expandedTo(QSize(1, 1)));
    fit.moveLeft(std::clamp(fit.left(), available.left(), available.right() - fit.width() + 1));
    fit.moveTop(std::clamp(fit.top(), available.top(), available.bottom() - fit.height() + 1));
    return fit;
}

QSize WindowMemory::firstStartSize(const QSize &designed, const QRect &available)
{
    const QSize share = available.size() * 0.6;
    return share.expandedTo(designed).boundedTo(available.size().isEmpty() ? designed
                                                                           : available.size());
}
