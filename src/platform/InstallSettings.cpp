/*
 * Reads the installation's INI file into an InstallSettings value, checking the scrambler key and
 * using 60 seconds in place of a bad reply time-out. The settings of the run live in one
 * function-local static that current() reads and setCurrent() overwrites. Until setCurrent is
 * called, current() holds a default-constructed value with an empty key.
 */
#include "InstallSettings.h"

#include "AppPaths.h"

#include <QFileInfo>
#include <QSettings>

namespace {
InstallSettings &slot()
{
    static InstallSettings settings;
    return settings;
}
} // namespace

bool InstallSettings::isValidScramblerKey(const QString &key)
{
    if (key.size() != 15)
        return false;
    for (QChar c : key) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    return true;
}

QString InstallSettings::defaultPath()
{
    return AppPaths::settingsFile();
}

bool InstallSettings::load(const QString &iniPath, InstallSettings *out, QString *problem)
{
    // problem must not be null, since every failure writes through it; on any false return *out is
    // left as it was.
    if (!QFileInfo(iniPath).isFile()) {
        *problem = QStringLiteral("The installation settings file %1 is missing.").arg(iniPath);
        return false;
    }
    QSettings ini(iniPath, QSettings::IniFormat);
    InstallSettings s;
    s.scramblerKey = ini.value(QStringLiteral("ScramblerKey")).toString();
    if (!isValidScramblerKey(s.scramblerKey)) {
        *problem =
            QStringLiteral("ScramblerKey in %1 must be 15 digits or capital letters.").arg(iniPath);
        return false;
    }
    bool ok = false;
    const int timeout = ini.value(QStringLiteral("ReplyTimeoutSeconds"), 60).toInt(&ok);
    // A value that is not a number, zero or negative gives 60: "abc", "0" and "-5" all end as 60.
    s.replyTimeoutSeconds = ok && timeout > 0 ? timeout : 60;
    s.protocolLog = ini.value(QStringLiteral("ProtocolLog")).toString().trimmed();
    ini.beginGroup(QStringLiteral("OAuth2"));
    for (const QString &provider :
         {QStringLiteral("Google"), QStringLiteral("Microsoft"), QStringLiteral("Other")}) {
        const OAuthClient client{
            ini.value(provider + QStringLiteral("ClientId")).toString().trimmed(),
            ini.value(provider + QStringLiteral("ClientSecret")).toString().trimmed()};
        // A provider whose client id is empty after trimming gets no entry, even when it has a
        // secret.
        if (!client.id.isEmpty())
            s.oauthClients.insert(provider, client);
    }
    ini.endGroup();
    *out = s;
    return true;
}

const InstallSettings &InstallSettings::current()
{
    return slot();
}

void InstallSettings::setCurrent(const InstallSettings &settings)
{
    slot() = settings;
}
