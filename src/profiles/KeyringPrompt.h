#pragma once
// Reads the password of the profile in use from the desktop keyring when
// the profile keeps it there and it has not been read yet: asks the user
// to unlock a locked keyring and try again, and says why when the keyring
// cannot give it. The owner's window takes no input while the keyring is
// asked.

class ProfileContext;
class QWidget;

// True when the profile's password is known (or kept scrambled).
bool fetchKeyringPassword(QWidget *owner, ProfileContext &context);
