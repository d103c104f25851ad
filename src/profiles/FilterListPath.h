#pragma once
// Where a profile's filter lists live: the per-user data folder, the file
// named by the profile name and the list's suffix, taken literally.

#include "AppPaths.h"

#include <QString>

inline const QString kSenderListSuffix = QStringLiteral("-Sender.dat");
inline const QString kSubjectListSuffix = QStringLiteral("-Subject.dat");

inline QString FilterListFileName(const QString &profile, const QString &suffix)
{
    return profile + suffix;
}

inline QString FilterListPath(const QString &profile, const QString &suffix)
{
    return AppPaths::dataDir() + QLatin1Char('/') + FilterListFileName(profile, suffix);
}
