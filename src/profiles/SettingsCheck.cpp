#include "SettingsCheck.h"

#include "MessageBox.h"
#include "ProfileStore.h"

namespace {
const QString kEmpty = QStringLiteral("Field cannot be empty");
const QString kHostTitle = QStringLiteral("POP3 mail Server");
const QString kUserTitle = QStringLiteral("Email User ID");
const QString kPasswordTitle = QStringLiteral("Email Password");

// CR or LF would end the USER or PASS line early and let the rest be read
// as a command of its own; a NUL cuts the value short.
bool breaksCommandLine(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
           text.contains(QChar(0));
}
} // namespace

std::optional<SettingsProblem> checkSettings(const ProfileSettings &s,
                                             const ProfileScrambler &scrambler)
{
    using P = SettingsProblem;
    if (s.EmailHost.isEmpty())
        return P{P::EmailHost, kHostTitle, kEmpty};
    if (s.EmailUserId.isEmpty())
        return P{P::EmailUserId, kUserTitle, kEmpty};
    if (s.EmailPassword.isEmpty())
        return P{P::EmailPassword, kPasswordTitle, kEmpty};
    if (breaksCommandLine(s.EmailUserId))
        return P{P::EmailUserId, kUserTitle,
                 QStringLiteral("The user ID cannot contain a line break or a NUL character.")};
    if (breaksCommandLine(s.EmailPassword))
        return P{P::EmailPassword, kPasswordTitle,
                 QStringLiteral("The password cannot contain a line break or a NUL character.")};
    if (!scrambler.canScramble(s.EmailPassword))
        return P{P::EmailPassword, kPasswordTitle,
                 QStringLiteral("The password contains a character that cannot be stored.") +
                     kCrLf +
                     QStringLiteral("Please use letters, digits and punctuation marks only.")};
    if (!s.Port.isEmpty()) {
        bool ok = false;
        const int port = s.Port.toInt(&ok);
        if (!ok || port < 1 || port > 65535 || s.Port != QString::number(port))
            return P{P::Port, QStringLiteral("Port"),
                     QStringLiteral("The port must be a number from 1 to 65535, or empty for the "
                                    "standard port.")};
    }
    if (s.DialupConnection.size() > ProfileStore::kMaxValueLength)
        return P{P::DialupConnection, QStringLiteral("Dialup Connection"),
                 QStringLiteral("The dial-up connection name is longer than %1 characters and "
                                "cannot be stored.")
                     .arg(ProfileStore::kMaxValueLength)};
    return std::nullopt;
}
