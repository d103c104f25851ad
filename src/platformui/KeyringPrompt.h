#pragma once
// Reads a profile's password from the desktop keyring when the profile
// keeps it there and it has not been read yet: asks the user to unlock a
// locked keyring and try again, and says why when the keyring cannot give
// it. The owner's window takes no input while the keyring is asked.

#include "Keyring.h"

#include <QString>

#include <functional>

class QWidget;

// read asks the keyring once (the profile's PasswordKeeper::fetch). True
// when the profile's password is known (or kept scrambled).
bool fetchKeyringPassword(QWidget *owner, const QString &profile,
                          const std::function<KeyringResult()> &read);
