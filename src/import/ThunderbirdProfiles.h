#pragma once
// Thunderbird's profiles: the folders where it keeps them (the usual one,
// and those of its Snap and Flatpak packages) and their profiles.ini
// ([ProfileN] with Name, Path, IsRelative, Default; an [Install...]
// section's Default naming the profile an installation starts with).

#include <QList>
#include <QString>
#include <QStringList>

struct ThunderbirdProfile {
    QString name;
    QString dir; // absolute
    bool isDefault = false;
};

struct ThunderbirdProfiles {
    QList<ThunderbirdProfile> profiles;
    QStringList problems; // files that could not be read, one line each

    // The folders below home where a Thunderbird keeps profiles.ini.
    static QStringList rootsBelow(const QString &home);
    // The profiles of every root below home, in the order of each file.
    static ThunderbirdProfiles find(const QString &home);
    // The profiles that the profiles.ini text in root names; profiles whose
    // folder is missing are left out.
    static QList<ThunderbirdProfile> parseIni(const QByteArray &text, const QString &root);

    static constexpr qint64 kMaxIniBytes = 1024 * 1024;
    static constexpr int kMaxProfiles = 100;
};
