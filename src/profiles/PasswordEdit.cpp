/*
 * Tracks, for a profile's settings form, whether the keyring password is still unread, and uses
 * that to check, keep and settle entered settings. A loaded profile whose password is only in the
 * keyring starts Unread. While the password field stays empty and host and user id are unchanged,
 * checks accept it and keep leaves the keyring alone. After a save, settle makes the saved
 * settings the new baseline.
 */
#include "PasswordEdit.h"

#include "CrLf.h"

bool PasswordEdit::wantsKeyring(const ProfileSettings &loaded, bool newProfile)
{
    return !newProfile && !loaded.usesOAuth() && loaded.passwordInKeyring() &&
           loaded.EmailPassword.isEmpty();
}

PasswordEdit::PasswordEdit(PasswordKeeper &keeper, const QString &profile,
                           const ProfileSettings &loaded, bool newProfile)
    : m_keeper(keeper), m_profile(profile), m_loaded(loaded),
      m_state(wantsKeyring(loaded, newProfile) ? State::Unread : State::Known)
{
}

bool PasswordEdit::staysUnread(const ProfileSettings &entered) const
{
    // A changed host or user id ends the Unread case, so an empty password field is then checked
    // as empty.
    return m_state == State::Unread && !entered.usesOAuth() && entered.EmailPassword.isEmpty() &&
           entered.EmailHost == m_loaded.EmailHost && entered.EmailUserId == m_loaded.EmailUserId;
}

std::optional<SettingsProblem> PasswordEdit::check(const ProfileSettings &entered,
                                                   const ProfileScrambler &scrambler) const
{
    ProfileSettings checked = entered;
    // An OAuth2 profile keeps no password, so none can be wrong.
    if (entered.usesOAuth())
        checked.EmailPassword.clear();
    // Any text the scrambler takes stands for the password the keyring holds.
    if (staysUnread(entered))
        checked.EmailPassword = QStringLiteral("x");
    // When the keyring is available, nullptr is passed in place of the scrambler, so its limits
    // are not checked.
    return checkSettings(checked, m_keeper.keyringAvailable() ? nullptr : &scrambler);
}

PasswordEdit::Kept PasswordEdit::keep(ProfileSettings *entered, const ProfileScrambler &scrambler,
                                      const RetryLocked &retryLocked)
{
    Kept kept;
    if (entered->usesOAuth()) {
        m_keeper.keep(m_profile, entered);
        return kept;
    }
    if (staysUnread(*entered))
        return kept;
    for (;;) {
        const KeyringResult result = m_keeper.keep(m_profile, entered);
        // Success and an unavailable keyring both end the loop without a note.
        if (result.ok() || result.status == KeyringResult::Status::Unavailable)
            break;
        if (result.status == KeyringResult::Status::Locked) {
            // A locked keyring is read again only while retryLocked returns true. Without it, or
            // on false, the loop ends with no note.
            if (retryLocked && retryLocked())
                continue;
        } else {
            kept.note = result.reason() + kCrLf +
                        QStringLiteral("The password is kept scrambled in the settings file.");
        }
        break;
    }
    // Bound for the settings file after all: the scrambler's limits apply.
    if (!entered->passwordInKeyring())
        kept.problem = checkSettings(*entered, scrambler);
    return kept;
}

void PasswordEdit::settle(const ProfileSettings &former, const ProfileSettings &saved,
                          bool storeSaved)
{
    // Unread carries over only when the saved settings still leave the password empty for the same
    // host and user id.
    m_state = staysUnread(saved) ? State::Unread : State::Known;
    m_loaded = saved;
    m_keeper.settle(m_profile, former, saved, storeSaved);
}
