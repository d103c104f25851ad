#pragma once
// The addresses of the user's address books, for the trusted senders:
// Thunderbird's (abook.sqlite and its other books, history.sqlite of the
// collected addresses), Evolution's contacts, and .vcf files. SQLite files
// are opened read-only and immutable, so that a running Thunderbird or
// Evolution is neither locked out nor disturbed; every read is bounded.

#include <QString>
#include <QStringList>

struct AddressBookRead {
    QStringList addresses; // as written; TrustedSenders reads them strictly
    QStringList books;     // the files read
    QStringList problems;  // "<file>: <why>", one for each that could not be read

    void add(const AddressBookRead &other);
};

namespace AddressBooks {

constexpr int kMaxAddresses = 100000;

// The address books in a Thunderbird profile folder: abook*.sqlite and
// history.sqlite (SQLite with the table properties(card, name, value):
// PrimaryEmail, SecondEmail, and the emails of a card's _vCard).
AddressBookRead thunderbird(const QString &profileDir);

// Evolution's address books: contacts.db below
// <dataHome>/evolution/addressbook/ and, for the books of online accounts,
// <cacheHome>/evolution/addressbook/ (SQLite: the vCards in folder_id).
AddressBookRead evolution(const QString &dataHome, const QString &cacheHome);

// One file of vCards.
AddressBookRead vcardFile(const QString &path);

// Every Thunderbird profile below home and Evolution.
AddressBookRead everything(const QString &home, const QString &dataHome, const QString &cacheHome);

} // namespace AddressBooks
