#pragma once
// Where a profile's password is kept: in the desktop keyring when one
// answers, else scrambled in the profile store as before. The password is
// read from the keyring when the profile first needs it, moves there when
// the user saves the profile's settings (never on its own), and its entry
// goes with the profile.

#include "Keyring.h"
#include "ProfileSettings.h"

class PasswordKeeper {
public:
    // Without a keyring every password is kept scrambled.
    explicit PasswordKeeper(Keyring *keyring) : m_keyring(keyring) {}

    static KeyringEntry entryFor(const QString &profile, const ProfileSettings &settings);

    // Fills the password of a profile that keeps it in the keyring, unless
    // it was read already; an OAuth2 profile has none and reads nothing. A result that is not ok
    // leaves it empty: the caller says why and starts nothing that needs it.
    KeyringResult fetch(const QString &profile, ProfileSettings *settings);
    // The same with the keyring's answer for entryFor() read elsewhere (a
    // background check reads it in a thread of its own).
    static KeyringResult take(KeyringResult read, ProfileSettings *settings);

    // Before entered settings are saved: puts the entered password in the
    // keyring when one answers, and sets where it is kept. When the keyring
    // does not take it, it is kept scrambled and the result says why.
    KeyringResult keep(const QString &profile, ProfileSettings *entered);

    // After the store save (former: the profile as the store held it before,
    // saved: as it was to be saved). Once the store names the new entry in
    // the keyring, or none, one kept for the profile's former server or
    // user id is removed;
    // while the save has not happened, the store still names the former
    // entry, and it stays.
    void settle(const QString &profile, const ProfileSettings &former, const ProfileSettings &saved,
                bool storeSaved);

    // Removes the keyring entries of a profile being deleted (its password's
    // and its OAuth2 refresh token's).
    KeyringResult forget(const QString &profile, const ProfileSettings &stored);

    bool keyringAvailable() const { return m_keyring && m_keyring->available(); }

    // The one line the settings dialog shows about the password.
    static QString whereText(bool inKeyring, bool keyringAvailable);
    // Its words for a profile that signs in with OAuth2.
    static QString noPasswordText();

private:
    Keyring *m_keyring;
};
