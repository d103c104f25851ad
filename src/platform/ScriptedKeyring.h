#pragma once
// A keyring for tests: entries held in memory, a state that the test sets
// (answering, locked, missing, failing), and a log of every call made.
// Its calls may come from the background checks' threads: each holds a
// lock while it runs; the test sets and reads the fields while no call runs.

#include "Keyring.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>

class ScriptedKeyring : public Keyring {
public:
    // How the keyring answers every call: Ok answers normally; any other
    // status is what each call gets, and nothing changes.
    KeyringResult::Status state = KeyringResult::Status::Ok;
    // States for the next calls, in order, before state applies again.
    QList<KeyringResult::Status> nextStates;

    // The stored passwords, by entry.
    QList<QPair<KeyringEntry, QString>> entries;
    // One line per call: "read <profile>" (also for a read without
    // asking, which records "quietly" too), "write <profile>", "remove <profile>".
    QStringList calls;

    bool available() override;
    KeyringResult readPassword(const KeyringEntry &entry) override;
    KeyringResult readWithoutAsking(const KeyringEntry &entry) override;
    KeyringResult writePassword(const KeyringEntry &entry, const QString &password) override;
    KeyringResult removePassword(const KeyringEntry &entry) override;

    // The password stored for the entry, or nothing.
    const QString *find(const KeyringEntry &entry) const;

private:
    KeyringResult::Status answer();
    KeyringResult read(const KeyringEntry &entry);

    // Copied and assigned with the keyring's fields, a lock of its own.
    struct Lock {
        QMutex mutex;
        Lock() = default;
        Lock(const Lock &) {}
        Lock &operator=(const Lock &) { return *this; }
    } m_lock;
};
