/*
 * Asks the keyring through the caller's read function until there is an answer to act on. A good
 * read returns true. A cancelled read returns false and shows nothing. A locked keyring offers to
 * try again. Any other failure shows its reason and returns false. Unless the caller holds the
 * window, each read runs inside a WaitingWindow.
 */
#include "KeyringPrompt.h"

#include "MessageBox.h"
#include "WaitingWindow.h"

namespace {
const QString kTitle = QStringLiteral("Desktop Keyring");

KeyringResult readKeyring(QWidget *owner, const std::function<KeyringResult()> &read,
                          WindowDuringRead window)
{
    // With HeldByCaller no WaitingWindow is made, so the caller's own hold covers the read.
    if (window == WindowDuringRead::HeldByCaller)
        return read();
    // The keyring's answer may take a while (its own unlock prompt).
    const WaitingWindow waiting(owner);
    // The read runs while waiting lives, and its destructor enables the owner again once read
    // returns.
    return read();
}
} // namespace

bool fetchKeyringPassword(QWidget *owner, const QString &profile,
                          const std::function<KeyringResult()> &read, WindowDuringRead window)
{
    const QString kept = QStringLiteral("The password of the profile \"%1\" is kept in the "
                                        "desktop keyring")
                             .arg(profile);
    for (;;) {
        const KeyringResult result = readKeyring(owner, read, window);
        if (result.ok())
            return true;
        if (result.status == KeyringResult::Status::Cancelled)
            return false; // the user stopped it: nothing to say
        if (result.status == KeyringResult::Status::Locked) {
            // Yes loops back for another read; No ends the loop without a password.
            if (showMessageBox(owner,
                               kept + QStringLiteral(", which is locked.") + kCrLf +
                                   QStringLiteral("Unlock the keyring and try again?"),
                               BoxIcon::Question, BoxButtons::YesNo, kTitle) == BoxAnswer::Yes)
                continue;
            return false;
        }
        showMessageBox(owner,
                       kept + QStringLiteral(", but it could not be read: ") + result.reason() +
                           kCrLf +
                           QStringLiteral("Enter the password again in the profile's settings."),
                       BoxIcon::Critical, BoxButtons::Ok, kTitle);
        return false;
    }
}
