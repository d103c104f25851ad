#pragma once
// Whether a profile's values can carry a session, checked before anything
// is dialled or sent, and the port the session connects to. The rules are
// the profile check's, shared with the settings dialog.

#include "ProfileSettings.h"

#include <QString>

enum class SessionReadiness {
    Complete,
    Incomplete,
    UnsafeCredentials,
    BadPort,
    BadDialupName,
    BadHostName,
    UnsafeOAuthUrl
};

SessionReadiness CheckSessionSettings(const ProfileSettings &settings);
// The message box text for a check that failed (title "Email Setting Error").
QString SessionReadinessText(SessionReadiness check, const ProfileSettings &settings);
// The profile's "Port", or when it is empty 995 for SSL/TLS, else 110.
quint16 ServerPort(const ProfileSettings &settings);
