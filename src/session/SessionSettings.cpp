#include "SessionSettings.h"

#include "ProfileCheck.h"

namespace {
// What a problem of the profile means to a session; Complete when the
// session does not mind it.
SettingsCheck sessionCheck(const ProfileProblem &problem)
{
    using P = ProfileProblem;
    const bool credentials = problem.field == P::EmailUserId || problem.field == P::EmailPassword;
    switch (problem.kind) {
    case P::Empty:
        return SettingsCheck::Incomplete;
    case P::LineBreak:
        // A line break would end the command early and start another one.
        return credentials ? SettingsCheck::UnsafeCredentials : SettingsCheck::Complete;
    case P::BadPort:
        return SettingsCheck::BadPort;
    case P::DialupNameTooLong:
        return SettingsCheck::BadDialupName;
    case P::NotAHostName:
        return SettingsCheck::BadHostName;
    case P::UnsafeUrl:
        return SettingsCheck::UnsafeOAuthUrl;
    case P::NotScramblable:
    case P::TooLong:
        return SettingsCheck::Complete;
    }
    return SettingsCheck::Complete;
}
} // namespace

SettingsCheck CheckSessionSettings(const ProfileSettings &settings)
{
    for (const ProfileProblem &problem : profileProblems(settings)) {
        if (const SettingsCheck check = sessionCheck(problem); check != SettingsCheck::Complete)
            return check;
    }
    return SettingsCheck::Complete;
}

QString SettingsCheckText(SettingsCheck check, const ProfileSettings &settings)
{
    switch (check) {
    case SettingsCheck::Complete:
        return QString();
    case SettingsCheck::Incomplete:
        return QStringLiteral("Email Setting not configured");
    case SettingsCheck::UnsafeCredentials:
        return QStringLiteral("The Email UserID or Password contains a line break or a NUL "
                              "character and cannot be sent to the server.");
    case SettingsCheck::BadPort:
        return QStringLiteral("The port \"%1\" is not a number from 1 to 65535.")
            .arg(settings.Port);
    case SettingsCheck::BadDialupName:
        return dialupNameTooLongText();
    case SettingsCheck::BadHostName:
        return notAHostNameText();
    case SettingsCheck::UnsafeOAuthUrl:
        return unsafeUrlText(QStringLiteral("authorization or token URL"));
    }
    return QString();
}

quint16 ServerPort(const ProfileSettings &settings)
{
    const quint16 port = parsePort(settings.Port).value_or(0);
    return port != 0 ? port : defaultPort(settings.transportSecurity());
}
