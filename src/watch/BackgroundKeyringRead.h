#pragma once
// Reads one keyring entry for a background check, in a thread of its own
// and without ever asking the user (Keyring::readWithoutAsking: a locked
// keyring answers Locked), so that a slow or hung keyring holds neither the
// window nor the other profiles' checks. The answer comes back as the
// finished signal in the reader's thread; cancel() ends the read's wait at
// once, and the destructor cancels and waits for the thread.

#include "Keyring.h"

#include <QObject>

#include <memory>

class QThread;

class BackgroundKeyringRead : public QObject {
    Q_OBJECT
public:
    // keyring may be null: the read answers Unavailable.
    BackgroundKeyringRead(Keyring *keyring, KeyringEntry entry, QObject *parent = nullptr);
    ~BackgroundKeyringRead() override;

    void start();
    void cancel();
    bool running() const { return m_thread != nullptr; }
    const KeyringEntry &entry() const { return m_entry; }

Q_SIGNALS:
    void finished(const KeyringResult &result);

private:
    struct Shared;
    void onThreadFinished();

    Keyring *m_keyring;
    KeyringEntry m_entry;
    QThread *m_thread = nullptr;
    std::shared_ptr<Shared> m_shared;
};
