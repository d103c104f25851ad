/*
 * Gathers accounts from other mail programs' files, turns them into rows for the import window,
 * and writes the chosen rows as profiles. find reads the Thunderbird profiles, then mpop's files,
 * then ~/.fetchmailrc, and drops later repeats of the same host and user. plan marks the mailboxes
 * a stored profile already reads and gives each offered row a unique name. importRows saves those
 * rows and can seed each new profile's trusted senders from its Thunderbird address books.
 * ImportPlaces::standard and ClientPrograms::installed gather the places and the installed
 * programs that find takes.
 */
#include "AccountImport.h"

#include "AddressBooks.h"
#include "FetchmailConfig.h"
#include "MailClientRegistry.h"
#include "MpopConfig.h"
#include "ProfileContext.h"
#include "ProfileName.h"
#include "ProfileStore.h"
#include "ThunderbirdAccounts.h"
#include "ThunderbirdProfiles.h"
#include "TrustedSenders.h"
#include "WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

ImportPlaces ImportPlaces::standard()
{
    ImportPlaces places;
    places.home = QDir::homePath();
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset and falls back to ~/.config.
    places.configHome = config.isEmpty() ? places.home + QStringLiteral("/.config") : config;
    return places;
}

ClientPrograms ClientPrograms::installed()
{
    ClientPrograms programs;
    const MailClientRegistry clients;
    const QString key = MailClientRegistry::kClientsKey;
    // Walks the registered clients by index until enumKey stops succeeding. The first client whose
    // name or program file name contains "thunderbird" (any case), and whose command is not empty,
    // wins.
    for (int index = 0;; ++index) {
        QString name;
        if (clients.enumKey(key, index, &name, 2000) != RegResult::Success)
            break;
        QString command;
        clients.queryValue(key + QLatin1Char('\\') + name + QLatin1Char('\\') +
                               MailClientRegistry::kCommandSubkey,
                           QString(), &command, 4096);
        // The program is the first word of the command as QProcess splits it, so a quoted path
        // with spaces stays one word.
        const QStringList args = QProcess::splitCommand(command);
        const bool isThunderbird =
            name.contains(QLatin1String("thunderbird"), Qt::CaseInsensitive) ||
            (!args.isEmpty() && QFileInfo(args.first())
                                    .fileName()
                                    .contains(QLatin1String("thunderbird"), Qt::CaseInsensitive));
        if (isThunderbird && !command.isEmpty()) {
            programs.thunderbird = command;
            break;
        }
    }
    // mpop and fetchmail count as installed when they are found on the executable search path.
    programs.mpop = !QStandardPaths::findExecutable(QStringLiteral("mpop")).isEmpty();
    programs.fetchmail = !QStandardPaths::findExecutable(QStringLiteral("fetchmail")).isEmpty();
    return programs;
}

namespace AccountImport {

namespace {

QString mailboxKey(const ProfileSettings &s)
{
    // Host and user are compared ignoring case. The newline between them keeps host "ab" with user
    // "c" apart from host "a" with user "bc".
    return s.EmailHost.toLower() + QLatin1Char('\n') + s.EmailUserId.toLower();
}

// Reads one configuration file; a missing one is nothing to say.
bool readConfig(const QString &path, qint64 limit, QByteArray *bytes, QStringList *problems)
{
    const BoundedRead read = readRegularFile(path, limit);
    // Returns false for a missing file, which adds nothing, and also for a failed read, which adds
    // "<path>: <problem>". Only a true result means bytes was set.
    if (read.outcome == BoundedRead::Outcome::NoFile)
        return false;
    if (!read.ok()) {
        *problems << path + QStringLiteral(": ") + read.problem;
        return false;
    }
    *bytes = read.bytes;
    return true;
}

} // namespace

FoundAccounts find(const ImportPlaces &places, const ClientPrograms &clients)
{
    FoundAccounts found;
    QList<FoundAccount> all;
    const ThunderbirdProfiles profiles = ThunderbirdProfiles::find(places.home);
    found.problems += profiles.problems;
    for (const ThunderbirdProfile &profile : profiles.profiles)
        all += ThunderbirdAccounts::read(profile, clients.thunderbird, profiles.profiles.size() > 1,
                                         &found.problems);
    for (const QString &path : MpopConfig::files(places.home, places.configHome)) {
        QByteArray bytes;
        if (readConfig(path, MpopConfig::kMaxFileBytes, &bytes, &found.problems))
            all += MpopConfig::parse(bytes, clients.mpop);
    }
    QByteArray fetchmail;
    if (readConfig(places.home + QStringLiteral("/.fetchmailrc"), FetchmailConfig::kMaxFileBytes,
                   &fetchmail, &found.problems))
        all += FetchmailConfig::parse(fetchmail, clients.fetchmail);
    // One row per mailbox: the first place that names it.
    QSet<QString> seen;
    for (const FoundAccount &account : std::as_const(all)) {
        // Only importable accounts are deduplicated. An account that cannot be imported is always
        // listed, even when its mailbox appears elsewhere, and it does not hide a later importable
        // one.
        if (account.canImport()) {
            const QString key = mailboxKey(account.settings);
            if (seen.contains(key))
                continue;
            seen.insert(key);
        }
        found.accounts.append(account);
    }
    return found;
}

QString profileNameFor(const QString &wanted, const QStringList &taken)
{
    QString name;
    // Works on the simplified text, so tabs and newlines are already single spaces before control
    // characters are dropped.
    for (const QChar c : wanted.simplified()) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            name += QLatin1Char('-');
        else if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            name += c;
    }
    // Simplified again because dropped characters can leave double spaces, and trimmed after the
    // cut at kMaxNameLength because the cut may end on a space.
    name = name.simplified().left(kMaxNameLength).trimmed();
    if (name.isEmpty() || !ProfileName::problem(name).isEmpty())
        name = QStringLiteral("Imported");
    const auto isTaken = [&taken](const QString &n) {
        for (const QString &t : taken) {
            if (t.compare(n, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    if (!isTaken(name))
        return name;
    // Counts up from 2 until a free name appears; taken is finite, so the loop ends. With "Work"
    // and "Work (2)" taken, the result is "Work (3)".
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
        if (!isTaken(candidate))
            return candidate;
    }
}

QList<ImportRow> plan(const QList<FoundAccount> &found, const ProfileStore &store)
{
    QStringList taken = store.profileNames();
    QHash<QString, QString> profileOfMailbox;
    for (const QString &name : std::as_const(taken)) {
        ProfileSettings s;
        // Profiles without a mail host are left out of the map. When two profiles read the same
        // mailbox, the one later in profileNames is kept, since insert replaces the earlier entry.
        if (store.readStoredProfile(name, &s) && !s.EmailHost.isEmpty())
            profileOfMailbox.insert(mailboxKey(s), name);
    }
    QList<ImportRow> rows;
    for (const FoundAccount &account : found) {
        ImportRow row;
        row.account = account;
        if (account.canImport())
            row.existingProfile = profileOfMailbox.value(mailboxKey(account.settings));
        if (row.offered()) {
            row.profileName = profileNameFor(account.account, taken);
            // Each name given out joins taken, so two rows that want the same name get "Name" and
            // "Name (2)".
            taken << row.profileName;
        }
        rows.append(row);
    }
    return rows;
}

ImportOutcome importRows(const QList<ImportRow> &chosen, ProfileContext &context,
                         bool trustAddressBooks)
{
    ImportOutcome outcome;
    ProfileStore &store = context.store();
    for (const ImportRow &row : chosen) {
        if (!row.offered())
            continue;
        // Never over an existing profile, also one made since the plan.
        const QString name = profileNameFor(row.profileName, store.profileNames());
        // A failed save goes to failed and the row is skipped; its name is not appended to the
        // profile lists.
        if (store.saveProfile(name, row.account.settings) != RegResult::Success) {
            outcome.failed << name + QStringLiteral(": the settings file cannot be written");
            continue;
        }
        context.appendName(name);
        outcome.created << name;
        if (!trustAddressBooks || row.account.thunderbirdProfileDir.isEmpty())
            continue;
        const AddressBookRead books = AddressBooks::thunderbird(row.account.thunderbirdProfileDir);
        outcome.problems += books.problems;
        TrustedSenders trusted;
        const QString path = TrustedSenders::path(name);
        // The existing trusted senders are loaded first, so the address book only adds to them.
        trusted.load(path);
        const int added = trusted.addFromAddressBook(books.addresses);
        // The file is written only when something new was added, and the count grows only when
        // that write succeeds.
        if (added > 0) {
            if (const auto failure = trusted.save(path))
                outcome.problems << path + QStringLiteral(": ") + failure->description;
            else
                outcome.trustedSenders += added;
        }
    }
    return outcome;
}

} // namespace AccountImport
