#pragma once
// The junk scores of what a background check found, from the profile's
// own junk filter: the main window's, when it has the profile's database
// open, else the profile's database opened for the moment to read. A check
// never starts a database, and never sets a damaged or busy one aside: it
// says so, and the main window mends it when the user uses the profile.

#include "MessageRow.h"
#include "ProfileSettings.h"

#include <QList>

class ProfileJunk;

namespace WatchJunk {
// Fills the rows' junk cells; false when the filter cannot tell yet (too
// little learned, or no database), with why in problem when the database
// is busy or damaged. inUse: the main window's filter; null when there is
// none.
bool score(ProfileJunk *inUse, const QString &profile, const ProfileSettings &settings,
           QList<MessageRow> *rows, QString *problem);
} // namespace WatchJunk
