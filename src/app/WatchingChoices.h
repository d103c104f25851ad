#pragma once
// What the Watching window shows and keeps, without the window: which
// profiles are watched (read from the store), the program's watch options
// (WatchOptions, in the store) and whether the program starts at login (the
// autostart entry). keep() writes what the user changed, each where it is
// kept, and says what could not be written.

#include "AutostartEntry.h"
#include "WatchOptions.h"

#include <QString>
#include <QStringList>

class ProfileStore;

class WatchingChoices {
public:
    // program: the program the autostart entry starts.
    WatchingChoices(ProfileStore &store, const QString &program);

    // As kept: read when made, and what keep() wrote since.
    const WatchOptions &options() const { return m_options; }
    bool autostart() const { return m_autostart; }

    // "Watched: Home (every 15 minutes), Work (every 30 minutes)", in the
    // store's order, or how to watch a profile when none is.
    static QString watchedLine(const ProfileStore &store);

    struct Kept {
        bool optionsChanged = false; // the options in the store are new
        // What could not be written, a sentence each; empty: all kept.
        QStringList problems;
    };
    // Writes what differs from what is kept: the options to the store,
    // the autostart entry written or removed. Both are tried; what was
    // written counts as kept, what failed stays as it was.
    Kept keep(const WatchOptions &options, bool autostart);

private:
    ProfileStore &m_store;
    AutostartEntry m_entry;
    WatchOptions m_options;
    bool m_autostart = false;
};
