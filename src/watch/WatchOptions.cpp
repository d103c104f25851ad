/*
 * Reads and writes the two watching flags under the product key, each taking its default when
 * absent.
 */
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
    options.notices = store.readFlag(ProfileStore::kProductKey, kNotices, true);
    options.closeToTray = store.readFlag(ProfileStore::kProductKey, kCloseToTray, false);
    return options;
}

long WatchOptions::save(ProfileStore &store) const
{
    // If the product key cannot be opened, its result code is returned and nothing is written;
    // otherwise both flags go in one setValues call.
    const long result = store.openProductKey();
    if (result != RegResult::Success)
        return result;
    return store.registry().setValues(ProfileStore::kProductKey,
                                      {{kNotices, ProfileStore::flagText(notices)},
                                       {kCloseToTray, ProfileStore::flagText(closeToTray)}});
}
