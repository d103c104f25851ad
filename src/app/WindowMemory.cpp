#include "WindowMemory.h"

#include "AppPaths.h"
#include "WholeFile.h"

#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>

QString WindowMemory::defaultPath()
{
    return AppPaths::stateDir() + QStringLiteral("/window.ini");
}

namespace {
// Far more than a window's geometry and a list's columns take.
constexpr qint64 kMaxFileBytes = 1024 * 1024;
} // namespace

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
    // QSettings writes through a symbolic link and with the umask's mode:
    // it writes the file in a folder of its own, and the one save of whole
    // files puts the bytes in place.
    const QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    const QString written = scratch.filePath(QStringLiteral("window.ini"));
    {
        QSettings file(written, QSettings::IniFormat);
        fields(*this, [&file](const char *key, const auto &value) {
            file.setValue(QLatin1String(key), value);
        });
        file.sync();
        if (file.status() != QSettings::NoError)
            return false;
    }
    const BoundedRead bytes = readRegularFile(written, kMaxFileBytes);
    return bytes.ok() && !saveWholeFile(path, bytes.bytes);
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
