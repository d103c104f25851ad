#pragma once
// Reads a profile's password from the desktop keyring when the profile
// keeps it there and it has not been read yet: asks the user to unlock a
// locked keyring and try again, and says why when the keyring cannot give
// it. The keyring's answer is waited for in the owned wait, which Esc and
// the owner's close box end at once (as does Stop, where the caller offers
// it); a stopped read says nothing and gives no password.

#include "Keyring.h"

#include <QString>

#include <functional>

class QWidget;

// The owner's window while the keyring is asked.
enum class WindowDuringRead {
    // Takes no input, but Esc and its close box, which end the wait.
    Blocked,
    // The caller holds it (the main window's session lock, with Stop).
    HeldByCaller,
};

// read asks the keyring once (the profile's PasswordKeeper::fetch). True
// when the profile's password is known (or kept scrambled).
bool fetchKeyringPassword(QWidget *owner, const QString &profile,
                          const std::function<KeyringResult()> &read,
                          WindowDuringRead window = WindowDuringRead::Blocked);
