/*
 * Finds the Thunderbird profiles under a home folder. find tries each root that rootsBelow lists
 * and reads its profiles.ini within kMaxIniBytes. It appends what parseIni gives, so profiles come
 * out root by root. A root without the file is passed over silently, and one that cannot be read
 * is added to problems. parseIni splits the text into INI sections, then builds profiles from the
 * [Profile...] sections whose folders exist, default ones first.
 */
#include "ThunderbirdProfiles.h"

#include "WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

QStringList ThunderbirdProfiles::rootsBelow(const QString &home)
{
    return {home + QStringLiteral("/.thunderbird"),
            home + QStringLiteral("/snap/thunderbird/common/.thunderbird"),
            home + QStringLiteral("/.var/app/org.mozilla.Thunderbird/.thunderbird")};
}

QList<ThunderbirdProfile> ThunderbirdProfiles::parseIni(const QByteArray &text, const QString &root)
{
    struct Section {
        QString name;
        QHash<QString, QString> values;
    };
    QList<Section> sections;
    // Comment lines, lines before the first section, lines without '=' and lines starting with '='
    // are dropped; a key repeated within a section keeps its last value.
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            sections.append({line.mid(1, line.size() - 2), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || sections.isEmpty())
            continue;
        sections.last().values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    const auto folderOf = [&root](const QString &path, bool relative) {
        return QDir::cleanPath(relative ? root + QLatin1Char('/') + path : path);
    };
    QString installDefault;
    // An Install section's Default is always taken relative to root; when several Install sections
    // name one, the last of them wins.
    for (const Section &s : sections) {
        if (s.name.startsWith(QLatin1String("Install")) &&
            s.values.contains(QStringLiteral("Default")))
            installDefault = folderOf(s.values.value(QStringLiteral("Default")), true);
    }
    QList<ThunderbirdProfile> out;
    for (const Section &s : sections) {
        // kMaxProfiles counts only the profiles kept, so sections without a Path or whose folder
        // is missing do not use up the limit.
        if (!s.name.startsWith(QLatin1String("Profile")) || out.size() >= kMaxProfiles)
            continue;
        const QString path = s.values.value(QStringLiteral("Path"));
        if (path.isEmpty())
            continue;
        ThunderbirdProfile p;
        // IsRelative defaults to relative: only an explicit 0 makes Path absolute.
        p.dir = folderOf(path, s.values.value(QStringLiteral("IsRelative"), QStringLiteral("1")) !=
                                   QLatin1String("0"));
        if (!QFileInfo(p.dir).isDir())
            continue;
        p.name = s.values.value(QStringLiteral("Name"), QFileInfo(p.dir).fileName());
        // Both folders went through folderOf, so the same folder written with extra slashes or dot
        // segments still compares equal as text.
        p.isDefault = s.values.value(QStringLiteral("Default")) == QLatin1String("1") ||
                      (!installDefault.isEmpty() && p.dir == installDefault);
        out.append(p);
    }
    // The profile Thunderbird starts with first, the others in file order.
    std::stable_partition(out.begin(), out.end(),
                          [](const ThunderbirdProfile &p) { return p.isDefault; });
    return out;
}

ThunderbirdProfiles ThunderbirdProfiles::find(const QString &home)
{
    ThunderbirdProfiles found;
    for (const QString &root : rootsBelow(home)) {
        const QString ini = root + QStringLiteral("/profiles.ini");
        const BoundedRead read = readRegularFile(ini, kMaxIniBytes);
        if (read.outcome == BoundedRead::Outcome::NoFile)
            continue;
        if (!read.ok()) {
            found.problems << ini + QStringLiteral(": ") + read.problem;
            continue;
        }
        found.profiles += parseIni(read.bytes, root);
    }
    return found;
}
