#include "WatchOptions.h"

#include "ProfileStore.h"
#include "Registry.h"

namespace {
const QString kNotices = QStringLiteral("WatchNotices");
const QString kCloseToTray = QStringLiteral("CloseToTray");
} // namespace

WatchOptions WatchOptions::load(const ProfileStore &store)
{
    WatchOptions options;
    QString text;
    if (store.readText(ProfileStore::kProductKey, kNotices, &text) == RegResult::Success)
        options.notices = text.trimmed() != QLatin1String("0");
    text.clear();
    if (store.readText(ProfileStore::kProductKey, kCloseToTray, &text) == RegResult::Success)
        options.closeToTray = text.trimmed() == QLatin1String("1");
    return options;
}

long WatchOptions::save(ProfileStore &store) const
{
    const long result = store.openProductKey();
    if (result != RegResult::Success)
        return result;
    return store.registry().setValues(
        ProfileStore::kProductKey,
        {{kNotices, notices ? QStringLiteral("1") : QStringLiteral("0")},
         {kCloseToTray, closeToTray ? QStringLiteral("1") : QStringLiteral("0")}});
}
