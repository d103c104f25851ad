/*
 * Holds the Watching settings and the autostart state as last saved, and writes only what changed.
 * keep compares against them and handles options and autostart separately. A held value is updated
 * only after its write succeeds, and each failure becomes a readable problem. optionsChanged tells
 * the caller that new options were saved. watchedLine lists the watched profiles with their
 * intervals.
 */
#include "WatchingChoices.h"

#include "ProfileStore.h"
#include "Registry.h"

WatchingChoices::WatchingChoices(ProfileStore &store, const QString &program)
    : m_store(store), m_entry(program), m_options(WatchOptions::load(store)),
      m_autostart(m_entry.enabled())
{
}

QString WatchingChoices::watchedLine(const ProfileStore &store)
{
    QStringList watched;
    for (const QString &name : store.profileNames()) {
        ProfileSettings settings;
        // A profile whose settings cannot be read is left out of the list.
        if (store.readStoredProfile(name, &settings) && settings.Watch)
            watched
                << QStringLiteral("%1 (every %2 minutes)").arg(name).arg(settings.WatchInterval);
    }
    if (watched.isEmpty())
        return QStringLiteral("No profile is watched. Turn on \"Check for new mail every\" in a "
                              "profile's settings (Setting \u203a Profile).");
    return QStringLiteral("Watched: ") + watched.join(QStringLiteral(", "));
}

WatchingChoices::Kept WatchingChoices::keep(const WatchOptions &options, bool autostart)
{
    Kept kept;
    // Options equal to the saved ones are not written again.
    if (options != m_options) {
        const long result = options.save(m_store);
        if (result == RegResult::Success) {
            m_options = options;
            kept.optionsChanged = true;
        } else if (result == RegResult::AccessDenied) {
            kept.problems << QStringLiteral("The watching settings could not be saved: the "
                                            "settings file cannot be written.");
        } else {
            kept.problems << QStringLiteral("The watching settings could not be saved (error %1).")
                                 .arg(result);
        }
    }
    if (autostart != m_autostart) {
        // enable or disable returns a problem when it fails. m_autostart then keeps the old state,
        // so a later keep tries again.
        if (const auto problem = autostart ? m_entry.enable() : m_entry.disable())
            kept.problems << problem->reason();
        else
            m_autostart = autostart;
    }
    return kept;
}
