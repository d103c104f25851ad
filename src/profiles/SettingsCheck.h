#pragma once
// What the settings dialog says about a profile that cannot be saved: the
// first problem of the one profile check, with its message box title named
// after the field.

#include "ProfileCheck.h"

#include <QString>

#include <optional>

struct SettingsProblem {
    ProfileProblem::Field field;
    QString title; // the message box's title, after the field
    QString text;
};

// The first problem of settings, or nothing when they may be saved.
std::optional<SettingsProblem> checkSettings(const ProfileSettings &settings,
                                             const ProfileScrambler &scrambler);
// Without a scrambler, for a password that is not kept scrambled.
std::optional<SettingsProblem> checkSettings(const ProfileSettings &settings,
                                             const ProfileScrambler *scrambler);
