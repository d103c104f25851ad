#pragma once
// A profile's password while its settings are edited: whether the keyring
// gave it, and the steps it goes through when the settings are saved
// (check, keep, check again for the settings file, settle after the
// store save). The settings dialog shows what these say and asks the user.

#include "PasswordKeeper.h"
#include "SettingsCheck.h"

#include <functional>
#include <optional>

class PasswordEdit {
public:
    enum class State {
        Known,  // the entered password is the one to keep (or there is none yet)
        Unread, // kept in the keyring, which did not give it: left there unless replaced
    };

    // Whether a profile's password is to be read from the keyring before
    // its settings are shown: one being made starts from another profile's
    // values, and keeps nothing yet.
    static bool wantsKeyring(const ProfileSettings &loaded, bool newProfile);

    // loaded: the profile's values once the keyring was asked.
    PasswordEdit(PasswordKeeper &keeper, const QString &profile, const ProfileSettings &loaded,
                 bool newProfile);

    State state() const { return m_state; }

    // The first problem of the entered settings before the password goes
    // anywhere. An unread password that stays where it is counts as given;
    // a keyring keeps any character, so the scrambler is asked only
    // without one.
    std::optional<SettingsProblem> check(const ProfileSettings &entered,
                                         const ProfileScrambler &scrambler) const;

    // Asked when the keyring is locked: true to try again.
    using RetryLocked = std::function<bool()>;
    struct Kept {
        // Why the keyring did not take the password, which is kept
        // scrambled instead; empty when it did, or none answers.
        QString note;
        // The settings file cannot keep the password either: not saved.
        std::optional<SettingsProblem> problem;
        bool ok() const { return !problem; }
    };
    // Puts the entered password where it is kept and sets
    // entered->PasswordStore; an unread password left as it was stays in
    // the keyring untouched. A new server or user id needs the password
    // typed again, for an entry of its own.
    Kept keep(ProfileSettings *entered, const ProfileScrambler &scrambler,
              const RetryLocked &retryLocked);

    // After the store save (former: the profile as the store held it
    // before); see PasswordKeeper::settle.
    void settle(const ProfileSettings &former, const ProfileSettings &saved, bool storeSaved);

private:
    bool staysUnread(const ProfileSettings &entered) const;

    PasswordKeeper &m_keeper;
    QString m_profile;
    ProfileSettings m_loaded; // server and user id of the unread entry
    State m_state;
};
