#pragma once
// The profile side of the program's state: the name and values of the
// profile in use, the flag for a profile just named with New, and the one
// list of profile names that both profile combo boxes show.

#include "OAuthAccounts.h"
#include "PasswordKeeper.h"
#include "ProfileSettings.h"
#include "ProfileStore.h"

#include <QStringListModel>

class ProfileContext {
public:
    // Without a keyring, passwords are kept scrambled in the store.
    explicit ProfileContext(ProfileStore &store, Keyring *keyring = nullptr)
        : m_store(store), m_passwords(keyring), m_keyring(keyring), m_oauth(keyring)
    {
    }

    ProfileStore &store() { return m_store; }
    PasswordKeeper &passwords() { return m_passwords; }
    // The desktop keyring, also for OAuth2 refresh tokens; may be null.
    Keyring *keyring() const { return m_keyring; }
    // Every OAuth2 profile's tokens, one object per account for the run.
    OAuthAccounts &oauthAccounts() { return m_oauth; }
    // Shared by the selection dialog's and the main window's combo boxes,
    // so both always hold the same names in the same order.
    QStringListModel &names() { return m_names; }

    QString CurrentProfile;
    ProfileSettings settings;
    bool NewProfile = false;

    // Makes name the profile in use: records it as the last profile and
    // loads its values.
    void choose(const QString &name)
    {
        CurrentProfile = name;
        m_store.writeLastProfile(name);
        m_store.LoadProfile(name, &settings);
    }
    // Reads the password of the profile in use from the keyring, when it
    // keeps it there and it has not been read yet (see PasswordKeeper).
    KeyringResult fetchPassword() { return m_passwords.fetch(CurrentProfile, &settings); }
    void appendName(const QString &name)
    {
        const int row = m_names.rowCount();
        m_names.insertRows(row, 1);
        m_names.setData(m_names.index(row), name);
    }

private:
    ProfileStore &m_store;
    PasswordKeeper m_passwords;
    Keyring *m_keyring;
    OAuthAccounts m_oauth;
    QStringListModel m_names;
};
