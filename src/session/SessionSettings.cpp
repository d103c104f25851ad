/*
 * Turns the profile check's problems into a session's readiness, turns a readiness into message
 * text, and picks the port to connect to. CheckSessionSettings walks profileProblems in the order
 * given and stops at the first problem a session minds, so only that one is reported.
 * SessionReadinessText needs the same settings so that it can name a bad port.
 */
#include "SessionSettings.h"

#include "ProfileCheck.h"

namespace {
// What a problem of the profile means to a session; Complete when the
// session does not mind it.
SessionReadiness readinessOf(const ProfileProblem &problem)
{
    using P = ProfileProblem;
    // Only the user id and password go to the server inside commands, so a line break matters only
    // in those two fields.
    const bool credentials = problem.field == P::EmailUserId || problem.field == P::EmailPassword;
    switch (problem.kind) {
    case P::Empty:
        return SessionReadiness::Incomplete;
    case P::LineBreak:
        // A line break would end the command early and start another one.
        return credentials ? SessionReadiness::UnsafeCredentials : SessionReadiness::Complete;
    case P::BadPort:
        return SessionReadiness::BadPort;
    case P::DialupNameTooLong:
        return SessionReadiness::BadDialupName;
    case P::NotAHostName:
        return SessionReadiness::BadHostName;
    case P::UnsafeUrl:
        return SessionReadiness::UnsafeOAuthUrl;
    // Problems of these kinds do not hold a session back.
    case P::NotScramblable:
    case P::TooLong:
        return SessionReadiness::Complete;
    }
    // Reached only for a kind outside the cases above, which counts as no problem.
    return SessionReadiness::Complete;
}
} // namespace

SessionReadiness CheckSessionSettings(const ProfileSettings &settings)
{
    // Returns at the first problem that matters; later ones go unreported until it is fixed.
    for (const ProfileProblem &problem : profileProblems(settings)) {
        if (const SessionReadiness check = readinessOf(problem);
            check != SessionReadiness::Complete)
            return check;
    }
    return SessionReadiness::Complete;
}

QString SessionReadinessText(SessionReadiness check, const ProfileSettings &settings)
{
    switch (check) {
    case SessionReadiness::Complete:
        return QString();
    case SessionReadiness::Incomplete:
        return QStringLiteral("Email Setting not configured");
    case SessionReadiness::UnsafeCredentials:
        return QStringLiteral("The Email UserID or Password contains a line break or a NUL "
                              "character and cannot be sent to the server.");
    case SessionReadiness::BadPort:
        return QStringLiteral("The port \"%1\" is not a number from 1 to 65535.")
            .arg(settings.Port);
    case SessionReadiness::BadDialupName:
        return dialupNameTooLongText();
    case SessionReadiness::BadHostName:
        return notAHostNameText();
    case SessionReadiness::UnsafeOAuthUrl:
        return unsafeUrlText(QStringLiteral("authorization or token URL"));
    }
    return QString();
}

quint16 ServerPort(const ProfileSettings &settings)
{
    // A failed parse and a parsed 0 both fall back to the default port for the profile's transport
    // security.
    const quint16 port = parsePort(settings.Port).value_or(0);
    return port != 0 ? port : defaultPort(settings.transportSecurity());
}
