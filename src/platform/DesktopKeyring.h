#pragma once
// The desktop keyring through QtKeychain: the Secret Service on the
// session bus (GNOME Keyring, KeePassXC, KWallet's Secret Service) or
// KWallet itself. Each call waits in a local event loop for the keyring's
// answer, at most the time-out; the keyring's own unlock prompt may show
// meanwhile.
//
// An entry is kept under its label (KeyringEntry::label) as the service
// name, which the keyring manager shows, and the user id as the key; with
// the Secret Service its attributes are server = the label, user = the
// user id, type = "plaintext" (QtKeychain's schema "org.qt.keychain").

#include "Keyring.h"

namespace QKeychain {
class Job;
}

class DesktopKeyring : public Keyring {
public:
    explicit DesktopKeyring(int timeoutMs = 120000) : m_timeoutMs(timeoutMs) {}

    bool available() override;
    KeyringResult readPassword(const KeyringEntry &entry) override;
    KeyringResult writePassword(const KeyringEntry &entry, const QString &password) override;
    KeyringResult removePassword(const KeyringEntry &entry) override;

private:
    // Starts the job and waits for it; the job is gone afterwards.
    KeyringResult run(QKeychain::Job *job, bool readsPassword = false);
    // Whether the Secret Service's default collection says it is locked.
    static bool defaultCollectionLocked();

    int m_timeoutMs;
};
