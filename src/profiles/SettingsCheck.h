#pragma once
// The checks the settings dialog makes before it saves a profile, in the
// order the user meets them: required fields first, then what the server
// or the store could not take.

#include "ProfileScrambler.h"
#include "ProfileSettings.h"

#include <QString>

#include <optional>

struct SettingsProblem {
    enum Field { EmailHost, EmailUserId, EmailPassword, Port, DialupConnection };
    Field field;
    QString title; // the message box's title, after the field
    QString text;
};

// The first problem of settings, or nothing when they may be saved.
std::optional<SettingsProblem> checkSettings(const ProfileSettings &settings,
                                             const ProfileScrambler &scrambler);
