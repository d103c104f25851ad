#include "KeyringPrompt.h"

#include "MessageBox.h"

#include <QPointer>
#include <QWidget>

namespace {
const QString kTitle = QStringLiteral("Desktop Keyring");

// The keyring's answer may take a while (its own unlock prompt); clicks
// meanwhile must not start anything.
KeyringResult fetchWithoutInput(QWidget *owner, const std::function<KeyringResult()> &read)
{
    QPointer<QWidget> window = owner ? owner->window() : nullptr;
    const bool wasEnabled = window && window->isEnabled();
    if (wasEnabled)
        window->setEnabled(false);
    const KeyringResult result = read();
    if (window && wasEnabled)
        window->setEnabled(true);
    return result;
}
} // namespace

bool fetchKeyringPassword(QWidget *owner, const QString &profile,
                          const std::function<KeyringResult()> &read)
{
    const QString kept = QStringLiteral("The password of the profile \"%1\" is kept in the "
                                        "desktop keyring")
                             .arg(profile);
    for (;;) {
        const KeyringResult result = fetchWithoutInput(owner, read);
        if (result.ok())
            return true;
        if (result.status == KeyringResult::Status::Locked) {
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
