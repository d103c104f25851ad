#pragma once
// The desktop keyring (a Secret Service on the session bus) as the program
// uses it: one password per mail account profile, and beside it the
// profile's OAuth 2.0 refresh token, each read, written and removed. A keyring that is locked,
// refuses or is missing says so in the result; a read that did not succeed never passes for an
// empty password. Every call waits in the owned wait (OwnedWait), so the user's Stop ends it
// (Cancelled). A keyring may be used from several threads at once, each waiting in its own.

#include <QString>

// Names one profile's entry. The keyring shows all three, so that the user
// can tell the entry apart in the keyring manager.
struct KeyringEntry {
    enum class Secret { Password, RefreshToken };
    QString profile;
    QString host;
    QString userId;
    // What the entry keeps; an entry of its own for each.
    Secret secret = Secret::Password;

    bool operator==(const KeyringEntry &) const = default;
    // How the keyring manager lists it: "Trawlet: <profile> (<user id> on <host>)",
    // a refresh token "Trawlet OAuth2: <profile> (<user id> on <host>)".
    QString label() const;
};

struct KeyringResult {
    enum class Status {
        Ok,          // done; a read holds the password
        NotFound,    // the keyring answers but holds no such entry
        Locked,      // the keyring is locked, or the user did not unlock it
        Unavailable, // no keyring answers on the session bus
        Failed,      // the keyring refused or failed; detail says why
        Cancelled,   // the user stopped the wait for the keyring's answer
    };
    Status status = Status::Failed;
    QString password; // only for a read that succeeded
    QString detail;   // the keyring's own words, when it gave any

    bool ok() const { return status == Status::Ok; }
    // Why the keyring could not do it, in one sentence for a message box.
    QString reason() const;
};

class Keyring {
public:
    virtual ~Keyring() = default;
    // Whether a keyring answers on the session bus now.
    virtual bool available() = 0;
    virtual KeyringResult readPassword(const KeyringEntry &entry) = 0;
    // The same without ever asking the user: a locked keyring answers
    // Locked, and shows no unlock prompt (for the background checks).
    virtual KeyringResult readWithoutAsking(const KeyringEntry &entry)
    {
        return readPassword(entry);
    }
    // Replaces the entry's password, creating the entry when it is missing.
    virtual KeyringResult writePassword(const KeyringEntry &entry, const QString &password) = 0;
    // Removing an entry that is not there succeeds.
    virtual KeyringResult removePassword(const KeyringEntry &entry) = 0;
};
