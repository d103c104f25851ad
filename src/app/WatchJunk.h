#pragma once
// The junk scores of what a background check found, from the profile's
// own junk filter: the main window's, when it has the profile in use, else
// the profile's database opened for the moment (only when it exists: a
// check never starts one).

#include "MessageRow.h"
#include "ProfileSettings.h"

#include <QList>

class ProfileJunk;

namespace WatchJunk {
// Fills the rows' junk cells; false when the filter cannot tell yet (too
// little learned, or no database). inUse: the main window's filter and the
// profile it is for; null when there is none.
bool score(ProfileJunk *inUse, const QString &inUseProfile, const QString &profile,
           const ProfileSettings &settings, QList<MessageRow> *rows);
} // namespace WatchJunk
