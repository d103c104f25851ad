#pragma once
// The program's own watching settings, kept beside the profiles under the
// product key: whether new mail is told in a desktop notice ("WatchNotices",
// on unless "0") and whether closing the main window leaves the program
// running in the system tray ("CloseToTray", off unless "1"). Starting in
// the background at login is the autostart entry's business.

class ProfileStore;

struct WatchOptions {
    bool notices = true;
    bool closeToTray = false;

    static WatchOptions load(const ProfileStore &store);
    // The registry's result code, 0 on success.
    long save(ProfileStore &store) const;

    bool operator==(const WatchOptions &) const = default;
};
