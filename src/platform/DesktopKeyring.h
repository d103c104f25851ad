#pragma once
// The desktop keyring: the Secret Service on the session bus (GNOME
// Keyring, KeePassXC, KWallet's Secret Service), spoken to over D-Bus. Each
// answer is waited for in the owned wait (OwnedWait), within the time-out,
// and nothing blocks: the keyring's own unlock prompt may show meanwhile
// (never for readWithoutAsking), and the user's Stop ends the wait at once.
//
// An entry is an item with the attributes application = "Trawlet",
// profile, user (the user id) and host, each on its own, so that no two
// profiles can share an entry, whatever their names hold; its label
// (KeyringEntry::label) is what the keyring manager shows. Entries kept
// the earlier way, under the label alone through QtKeychain (attributes
// server = the label, user = the user id), are still found, but only when
// the label can belong to no other profile; such an entry moves to the new
// form when it is read or written.

#include "Keyring.h"

namespace QKeychain {
class Job;
}

class DesktopKeyring : public Keyring {
public:
    explicit DesktopKeyring(int timeoutMs = 120000) : m_timeoutMs(timeoutMs) {}

    bool available() override;
    KeyringResult readPassword(const KeyringEntry &entry) override;
    KeyringResult readWithoutAsking(const KeyringEntry &entry) override;
    KeyringResult writePassword(const KeyringEntry &entry, const QString &password) override;
    KeyringResult removePassword(const KeyringEntry &entry) override;

    // Whether an entry kept the earlier way under entry's label can be no
    // other profile's: the label "Trawlet: <profile> (<user id> on <host>)"
    // holds " (<user id> on " once only.
    static bool earlierLabelIsUnambiguous(const KeyringEntry &entry);

private:
    enum class Ask { MayAsk, Never };
    class Calls;
    KeyringResult read(const KeyringEntry &entry, Ask ask);
    // The earlier form, through QtKeychain: starts the job and waits for
    // it; the job is gone afterwards, or removes itself once it ends.
    KeyringResult runEarlier(QKeychain::Job *job, Calls &calls, bool readsPassword = false);
    // service: whether the Secret Service answers.
    KeyringResult readEarlier(const KeyringEntry &entry, Calls &calls, bool service);
    void removeEarlier(const KeyringEntry &entry, Calls &calls);
    // Whether a keyring that kept entries the earlier way answers: the
    // Secret Service, or KWallet.
    bool earlierKeyringAnswers(Calls &calls);

    int m_timeoutMs;
};
