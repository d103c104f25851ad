/*
 * Turns one Thunderbird profile's prefs.js into a list of found accounts. read loads the file
 * within a size bound and reports an unreadable file or a count of malformed lines into problems.
 * It parses only the preferences wantedPrefixes names and hands them to fromPrefs. fromPrefs walks
 * the server keys that serverKeys picks, reads each server's preferences under mail.server.<key>.,
 * and fills one FoundAccount per server. Host, user, port and security are set for every kind
 * kept, while sign-in and the client command are set only for POP3; other kinds carry a skipped
 * reason.
 */
#include "ThunderbirdAccounts.h"

#include "ImportedSettings.h"
#include "ProgramStarter.h"
#include "WholeFile.h"

#include <QCollator>
#include <QProcess>
#include <QRegularExpression>

namespace ThunderbirdAccounts {

namespace {

// Thunderbird's own numbers for a server's socketType and authMethod.
constexpr qint64 kSocketPlain = 0;
constexpr qint64 kSocketTryStartTls = 1; // no longer offered; read as STARTTLS
constexpr qint64 kSocketStartTls = 2;
constexpr qint64 kSocketSsl = 3;
// Only cleartext password, encrypted password, Kerberos, NTLM, certificate and OAuth2 have numbers
// here; in fromPrefs any other authMethod number falls to the Automatic default.
constexpr qint64 kAuthPasswordCleartext = 3;
constexpr qint64 kAuthPasswordEncrypted = 4;
constexpr qint64 kAuthGssapi = 5;
constexpr qint64 kAuthNtlm = 6;
constexpr qint64 kAuthExternal = 7;
constexpr qint64 kAuthOAuth2 = 10;

// Which servers, in which order: those of the account list, else every
// server the file names, in the order of their keys.
QStringList serverKeys(const PrefsRead &prefs)
{
    QStringList keys;
    const QString accounts =
        prefs.prefs.value(QStringLiteral("mail.accountmanager.accounts")).asText();
    // Account ids are comma-separated; empty pieces from doubled or trailing commas are skipped
    // and each id is trimmed, so "account1, account2," gives two lookups.
    for (const QString &account : accounts.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString key =
            prefs.prefs.value(QStringLiteral("mail.account.%1.server").arg(account.trimmed()))
                .asText();
        // An account with no server preference is passed over, and a server shared by two accounts
        // is listed once, in the place of its first account.
        if (!key.isEmpty() && !keys.contains(key))
            keys << key;
    }
    // Servers found through the account list win; the scan below runs only when the list is
    // missing or empty, or names no server.
    if (!keys.isEmpty())
        return keys;
    // Captures the key of each mail.server.<key>.type preference; a key that contains a dot cannot
    // match, so it is not found this way.
    static const QRegularExpression kType(QStringLiteral("^mail\\.server\\.([^.]+)\\.type$"));
    for (auto it = prefs.prefs.begin(); it != prefs.prefs.end(); ++it) {
        const QRegularExpressionMatch m = kType.match(it.key());
        if (m.hasMatch())
            keys << m.captured(1);
    }
    // Numeric mode orders by the numbers inside keys, so server2 comes before server10, where
    // plain text order would put server10 first.
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(keys.begin(), keys.end(),
              [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return keys;
}

// Gives the kind shown in a skipped reason: imap becomes IMAP, nntp becomes newsgroups, and any
// other type is returned as passed, which fromPrefs has already lower-cased.
QString kindName(const QString &type)
{
    if (type == QLatin1String("imap"))
        return QStringLiteral("IMAP");
    if (type == QLatin1String("nntp"))
        return QStringLiteral("newsgroups");
    return type;
}

} // namespace

// Lets PrefsJs::parse keep only the account and server preferences and the account list itself.
QStringList wantedPrefixes()
{
    return {QStringLiteral("mail.server."), QStringLiteral("mail.account."),
            QStringLiteral("mail.accountmanager.accounts")};
}

QList<FoundAccount> fromPrefs(const PrefsRead &prefs, const ThunderbirdProfile &profile,
                              const QString &client, bool several)
{
    QList<FoundAccount> out;
    for (const QString &key : serverKeys(prefs)) {
        // The limit is checked before each server, so at most kMaxAccounts entries come out,
        // skipped IMAP and news ones counted; Local Folders and feeds are passed over before they
        // are appended, so they do not count.
        if (out.size() >= kMaxAccounts)
            break;
        const auto pref = [&](const char *name) {
            return prefs.prefs.value(
                QStringLiteral("mail.server.%1.%2").arg(key, QLatin1String(name)));
        };
        // The real... preference wins when it is set; the plain one is read only when the real one
        // is empty or absent.
        const auto text = [&](const char *real, const char *name) {
            const QString r = pref(real).asText();
            return r.isEmpty() ? pref(name).asText() : r;
        };
        // Lower-cased so that POP3 and pop3 both match the tests below.
        const QString type = pref("type").asText().toLower();
        // Local Folders and feeds hold no mailbox on a server.
        if (type.isEmpty() || type == QLatin1String("none") || type == QLatin1String("rss"))
            continue;
        FoundAccount a;
        a.source = FoundAccount::Source::Thunderbird;
        a.sourceText = QStringLiteral("Thunderbird (%1)").arg(profile.name);
        a.thunderbirdProfileDir = profile.dir;
        const QString host = text("realhostname", "hostname");
        const QString user = text("realuserName", "userName");
        a.account = pref("name").asText().trimmed();
        if (a.account.isEmpty())
            a.account = user.isEmpty() ? host : user + QLatin1Char('@') + host;
        const PrefValue socket = pref("socketType");
        TransportSecurity security = TransportSecurity::None;
        // A missing or non-integer socketType counts as plain, and it gives
        // TransportSecurity::None, as does 0 or any other unmatched number.
        switch (socket.type == PrefValue::Type::Integer ? socket.number : kSocketPlain) {
        case kSocketSsl:
            security = TransportSecurity::SslTls;
            break;
        case kSocketStartTls:
        case kSocketTryStartTls:
            security = TransportSecurity::StartTls;
            break;
        default:
            break;
        }
        const PrefValue port = pref("port");
        // A missing or non-integer port is passed as 0.
        ImportedSettings::setServer(
            a, host, user, port.type == PrefValue::Type::Integer ? port.number : 0, security);
        // The server settings are filled before this test, so a skipped account too carries its
        // host, user and port into the list.
        if (type != QLatin1String("pop3")) {
            a.skipped = QStringLiteral("%1: only POP3 mailboxes are read").arg(kindName(type));
            out.append(a);
            continue;
        }
        const PrefValue auth = pref("authMethod");
        // A missing or non-integer authMethod reads as 0, which has no case, so it gives
        // Automatic, the same result as encrypted password.
        switch (auth.type == PrefValue::Type::Integer ? auth.number : 0) {
        case kAuthPasswordCleartext:
            a.settings.Authentication = signInMethodText(SignInMethod::Password);
            break;
        case kAuthOAuth2:
            ImportedSettings::setOAuth2(a);
            break;
        case kAuthGssapi:
            ImportedSettings::setUnknownSignIn(a, QStringLiteral("Kerberos"));
            break;
        case kAuthNtlm:
            ImportedSettings::setUnknownSignIn(a, QStringLiteral("NTLM"));
            break;
        case kAuthExternal:
            ImportedSettings::setUnknownSignIn(a, QStringLiteral("a TLS certificate"));
            break;
        case kAuthPasswordEncrypted: // the strongest the server offers
        default:
            a.settings.Authentication = signInMethodText(SignInMethod::Automatic);
            break;
        }
        // The profile is named through -P only when the user has several profiles; e.g. client
        // "thunderbird" and profile "work" give the arguments thunderbird, -P and work, joined
        // back into one command line.
        if (!client.isEmpty()) {
            QStringList args = QProcess::splitCommand(client);
            if (several)
                args << QStringLiteral("-P") << profile.name;
            a.settings.EmailClient = ProgramStarter::joinCommandLine(args);
        }
        out.append(a);
    }
    return out;
}

QList<FoundAccount> read(const ThunderbirdProfile &profile, const QString &client, bool several,
                         QStringList *problems)
{
    const QString path = profile.dir + QStringLiteral("/prefs.js");
    const BoundedRead file = readRegularFile(path, PrefsJs::kMaxFileBytes);
    // A profile without prefs.js gives no accounts and no problem; any other failed read is
    // reported with its path and also gives none.
    if (file.outcome == BoundedRead::Outcome::NoFile)
        return {};
    if (!file.ok()) {
        *problems << path + QStringLiteral(": ") + file.problem;
        return {};
    }
    const PrefsRead prefs = PrefsJs::parse(file.bytes, wantedPrefixes());
    // Malformed lines are reported but do not stop the read: the lines that parsed still give
    // accounts.
    if (prefs.malformed > 0)
        *problems << path + (prefs.malformed == 1
                                 ? QStringLiteral(": 1 line could not be read and was left out")
                                 : QStringLiteral(": %1 lines could not be read and were left out")
                                       .arg(prefs.malformed));
    return fromPrefs(prefs, profile, client, several);
}

} // namespace ThunderbirdAccounts
