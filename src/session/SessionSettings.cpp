#include "SessionSettings.h"

namespace {
bool holdsLineBreakOrNul(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
           text.contains(QChar(0));
}

bool portValue(const QString &text, TransportSecurity security, quint16 *port)
{
    if (text.trimmed().isEmpty()) {
        *port = defaultPort(security);
        return true;
    }
    bool ok = false;
    const uint value = text.trimmed().toUInt(&ok, 10);
    if (!ok || value < 1 || value > 65535)
        return false;
    *port = quint16(value);
    return true;
}
} // namespace

SettingsCheck CheckSessionSettings(const ProfileSettings &settings)
{
    if (settings.EmailUserId.isEmpty() || settings.EmailPassword.isEmpty() ||
        settings.EmailHost.isEmpty())
        return SettingsCheck::Incomplete;
    // A line break would end the command early and start another one.
    if (holdsLineBreakOrNul(settings.EmailUserId) || holdsLineBreakOrNul(settings.EmailPassword))
        return SettingsCheck::UnsafeCredentials;
    quint16 port = 0;
    if (!portValue(settings.Port, settings.transportSecurity(), &port))
        return SettingsCheck::BadPort;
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
    }
    return QString();
}

quint16 ServerPort(const ProfileSettings &settings)
{
    const TransportSecurity security = settings.transportSecurity();
    quint16 port = defaultPort(security);
    portValue(settings.Port, security, &port);
    return port;
}
