/*
 * Builds the text the keyring code shows to people: an entry's label for the keyring manager, and
 * a one-sentence reason for a result.
 */
#include "Keyring.h"

QString KeyringEntry::label() const
{
    const QString kind = secret == Secret::RefreshToken ? QStringLiteral("Trawlet OAuth2")
                                                        : QStringLiteral("Trawlet");
    // For profile "Home", user "u1" and host "mailhost", a password entry reads "Trawlet: Home (u1
    // on mailhost)".
    return QStringLiteral("%1: %2 (%3 on %4)").arg(kind, profile, userId, host);
}

QString KeyringResult::reason() const
{
    QString text;
    switch (status) {
    case Status::Ok:
        return QString();
    case Status::NotFound:
        text = QStringLiteral("The desktop keyring holds no password for this profile.");
        break;
    case Status::Locked:
        text = QStringLiteral("The desktop keyring is locked.");
        break;
    case Status::Unavailable:
        text = QStringLiteral("No desktop keyring answers.");
        break;
    case Status::Failed:
        text = QStringLiteral("The desktop keyring refused the request.");
        break;
    case Status::Cancelled:
        text = QStringLiteral("The wait for the desktop keyring was stopped.");
        break;
    }
    // A detail follows the sentence in parentheses; Ok returns empty before reaching it, detail or
    // not.
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QLatin1Char(')');
    return text;
}
