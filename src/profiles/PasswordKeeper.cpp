#include "PasswordKeeper.h"

namespace {
KeyringResult done()
{
    return KeyringResult{KeyringResult::Status::Ok, {}, {}};
}
} // namespace

KeyringEntry PasswordKeeper::entryFor(const QString &profile, const ProfileSettings &settings)
{
    return KeyringEntry{profile, settings.EmailHost, settings.EmailUserId};
}

KeyringResult PasswordKeeper::fetch(const QString &profile, ProfileSettings *settings)
{
    // An OAuth2 profile signs in with a token: it has no password to read.
    if (settings->usesOAuth() || !settings->passwordInKeyring() ||
        !settings->EmailPassword.isEmpty())
        return done();
    if (!m_keyring)
        return KeyringResult{KeyringResult::Status::Unavailable, {}, {}};
    return take(m_keyring->readPassword(entryFor(profile, *settings)), settings);
}

KeyringResult PasswordKeeper::take(KeyringResult read, ProfileSettings *settings)
{
    // An entry that holds nothing is no password either.
    if (read.ok() && read.password.isEmpty())
        read.status = KeyringResult::Status::NotFound;
    if (read.ok())
        settings->EmailPassword = read.password;
    read.password.clear();
    return read;
}

KeyringResult PasswordKeeper::keep(const QString &profile, ProfileSettings *entered)
{
    if (entered->usesOAuth()) {
        // Nothing to keep: a password typed before the choice goes nowhere.
        entered->EmailPassword.clear();
        entered->PasswordStore.clear();
        return done();
    }
    KeyringResult result{KeyringResult::Status::Unavailable, {}, {}};
    if (keyringAvailable())
        result = m_keyring->writePassword(entryFor(profile, *entered), entered->EmailPassword);
    entered->PasswordStore = result.ok() ? ProfileSettings::kPasswordInKeyring : QString();
    return result;
}

void PasswordKeeper::settle(const QString &profile, const ProfileSettings &former,
                            const ProfileSettings &saved, bool storeSaved)
{
    // The entry under the former server or user id would be found by no
    // one, once the store names another one or none (the profile signs in
    // with OAuth2 now, or keeps its password scrambled).
    const KeyringEntry formerEntry = entryFor(profile, former);
    if (storeSaved && m_keyring && former.passwordInKeyring() &&
        (!saved.passwordInKeyring() || !(formerEntry == entryFor(profile, saved))))
        m_keyring->removePassword(formerEntry);
}

KeyringResult PasswordKeeper::forget(const QString &profile, const ProfileSettings &stored)
{
    // An OAuth2 sign-in kept for the profile goes with it.
    if (stored.usesOAuth() && m_keyring) {
        KeyringEntry token = entryFor(profile, stored);
        token.secret = KeyringEntry::Secret::RefreshToken;
        m_keyring->removePassword(token);
    }
    if (!stored.passwordInKeyring())
        return done();
    if (!m_keyring)
        return KeyringResult{KeyringResult::Status::Unavailable, {}, {}};
    return m_keyring->removePassword(entryFor(profile, stored));
}

QString PasswordKeeper::whereText(bool inKeyring, bool keyringAvailable)
{
    if (inKeyring)
        return QStringLiteral("The password is kept in the desktop keyring.");
    if (keyringAvailable)
        return QStringLiteral("The password goes to the desktop keyring when you press OK.");
    return QStringLiteral("The password is kept scrambled in the settings file: anyone who can "
                          "read that file can read it.");
}

QString PasswordKeeper::noPasswordText()
{
    return QStringLiteral("OAuth2 signs in in the web browser: no password is kept.");
}
