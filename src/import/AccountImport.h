#pragma once
// Bringing accounts over: finding them in Thunderbird's profiles, mpop's
// and fetchmail's files; naming each new profile after its account, made
// valid and unique by the profile name rules; leaving out the mailboxes a
// profile already reads; and writing the chosen ones as new profiles,
// never over an existing one.

#include "FoundAccount.h"

#include <QString>
#include <QStringList>

class ProfileContext;
class ProfileStore;

// Where the other programs keep their files.
struct ImportPlaces {
    QString home;
    QString configHome; // $XDG_CONFIG_HOME, ~/.config when unset

    static ImportPlaces standard();
};

// A found account as the import window lists it.
struct ImportRow {
    FoundAccount account;
    QString profileName;     // the name the new profile gets
    QString existingProfile; // the profile that already reads this mailbox

    // Whether it can be chosen: importable and not set up yet.
    bool offered() const { return account.canImport() && existingProfile.isEmpty(); }
};

struct ImportOutcome {
    QStringList created;    // the new profiles' names
    QStringList failed;     // "Work: <why>", one for each that could not be written
    int trustedSenders = 0; // addresses trusted from address books
    QStringList problems;   // address books that could not be read
};

namespace AccountImport {

// The longest name an imported profile gets.
constexpr int kMaxNameLength = 64;

// Everything the places hold, in the order Thunderbird (each profile), mpop,
// fetchmail; a mailbox found twice is listed once.
FoundAccounts find(const ImportPlaces &places, const ClientPrograms &clients);

// The rows of the window: each found account with the name its profile
// would get, and the profile that already reads its mailbox, if any.
QList<ImportRow> plan(const QList<FoundAccount> &found, const ProfileStore &store);

// A valid profile name for wanted that is none of taken (case ignored):
// "/", "\" and control characters become "-" or go, a name that would
// still be refused becomes "Imported", and " (2)", " (3)"... make it
// unique.
QString profileNameFor(const QString &wanted, const QStringList &taken);

// Writes the chosen rows as new profiles and appends their names to the
// profile lists. A name the store has meanwhile is made unique again; no
// profile is ever written over. With trustAddressBooks, a profile from
// Thunderbird trusts the addresses of that Thunderbird profile's address
// books.
ImportOutcome importRows(const QList<ImportRow> &chosen, ProfileContext &context,
                         bool trustAddressBooks);

} // namespace AccountImport
