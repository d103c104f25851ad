/*
 * Finds the mail clients installed on the desktop by scanning the .desktop files below each
 * application folder and keeping those that list the mailto handler. Each is recorded under a key
 * named by its Name, with a command subkey whose value is a command line made from its Exec line.
 * readEntry parses one file, execArguments splits Exec into arguments, and commandLineFromExec
 * drops the field codes before joining them again. The constructor does all the work and then
 * calls setReadOnly(true).
 */
#include "MailClientRegistry.h"

#include "ProgramStarter.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

namespace {
const QString kMailtoHandler = QStringLiteral("x-scheme-handler/mailto");

// The string escapes every desktop entry value may carry.
QString unescapeValue(const QString &raw)
{
    // A backslash at the very end stays; any other escaped character stands for itself, so "\\"
    // gives one backslash and "Mail\sApp" gives "Mail App".
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        const QChar next = raw[++i];
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        default:
            out += next;
            break;
        }
    }
    return out;
}

struct DesktopEntry {
    QString name;
    QString exec;
    QStringList mimeTypes;
    bool hidden = false;
    // Tells an empty "Exec=" apart from no Exec key at all.
    bool hasExec = false;
};

DesktopEntry readEntry(const QString &filePath)
{
    DesktopEntry entry;
    QFile file(filePath);
    // An unreadable file gives an empty entry, which addEntry drops for its empty name.
    if (!file.open(QIODevice::ReadOnly))
        return entry;
    bool inMainGroup = false;
    for (const QByteArray &rawLine : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // Keys compare whole, so localized keys such as Name[de] are skipped; a key given twice
        // keeps its last value, and keys in any other group, such as action groups, are ignored.
        if (key == QLatin1String("Name")) {
            entry.name = unescapeValue(value);
        } else if (key == QLatin1String("Exec")) {
            entry.exec = unescapeValue(value);
            entry.hasExec = true;
        } else if (key == QLatin1String("MimeType")) {
            entry.mimeTypes = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        } else if (key == QLatin1String("Hidden")) {
            entry.hidden = value == QLatin1String("true");
        }
    }
    return entry;
}

bool isFieldCode(QChar c)
{
    return QStringLiteral("fFuUdDnNickvm").contains(c);
}
} // namespace

MailClientRegistry::MailClientRegistry() : MailClientRegistry(standardApplicationDirs())
{
}

MailClientRegistry::MailClientRegistry(const QStringList &applicationDirs)
{
    ensureKey(kClientsKey, QString());
    QSet<QString> seenIds;
    for (const QString &dir : applicationDirs) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        QStringList files;
        while (it.hasNext())
            files += it.next();
        // Sorting makes the winner among files of one folder that share a Name the same on every
        // run.
        files.sort();
        for (const QString &file : files) {
            // The desktop file id: the path below the folder, '/' as '-'.
            QString id = file.mid(dir.size() + 1);
            // Example: dir "/usr/share/applications" and file
            // "/usr/share/applications/org/mail.desktop" give the id "org-mail.desktop".
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            // Folders are read in order, so an id seen in an earlier folder hides the later file,
            // even when addEntry dropped the earlier one.
            if (seenIds.contains(id))
                continue;
            seenIds.insert(id);
            addEntry(file);
        }
    }
    setReadOnly(true);
}

QStringList MailClientRegistry::standardApplicationDirs()
{
    QStringList dirs;
    for (const QString &dataDir :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        dirs += dataDir + QStringLiteral("/applications");
    return dirs;
}

void MailClientRegistry::addEntry(const QString &filePath)
{
    const DesktopEntry entry = readEntry(filePath);
    if (entry.hidden || entry.name.isEmpty() || !entry.mimeTypes.contains(kMailtoHandler))
        return;
    // A backslash would make the name a path of keys.
    QString name = entry.name;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString clientKey = kClientsKey + QLatin1Char('\\') + name;
    if (openKey(clientKey) == RegResult::Success)
        return; // two entries with one name: the first one found stays
    const QString commandKey = clientKey + QLatin1Char('\\') + kCommandSubkey;
    Key &key = ensureKey(commandKey, QString());
    // An entry started only over D-Bus has no command line: its key stays
    // without a value, and choosing it says so.
    if (entry.hasExec)
        key.values.append(Value{QString(), commandLineFromExec(entry.exec), true});
}

// Splits on spaces and tabs outside double quotes; inside quotes a backslash takes the next
// character as it is, and a pair of quotes makes an argument even when empty. Example: app "a b"
// "" c gives app, a b, an empty argument and c. An unclosed quote runs to the end.
QStringList MailClientRegistry::execArguments(const QString &exec)
{
    QStringList args;
    QString current;
    bool inQuotes = false;
    bool hasArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec[++i];
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            hasArgument = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (hasArgument)
                args += current;
            current.clear();
            hasArgument = false;
        } else {
            current += c;
            hasArgument = true;
        }
    }
    if (hasArgument)
        args += current;
    return args;
}

QString MailClientRegistry::commandLineFromExec(const QString &exec)
{
    QStringList kept;
    // "mailer --compose %u" keeps mailer and --compose; "--to=%u" keeps "--to="; an empty quoted
    // argument is dropped too, since it also ends empty with no other character.
    for (const QString &arg : execArguments(exec)) {
        QString out;
        bool onlyCodes = true;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            // A lone '%' at the end of an argument is kept as it is.
            if (arg[i] == QLatin1Char('%') && i + 1 < arg.size()) {
                const QChar code = arg[++i];
                if (code == QLatin1Char('%')) {
                    out += QLatin1Char('%');
                    onlyCodes = false;
                } else if (!isFieldCode(code)) {
                    out += QLatin1Char('%');
                    out += code;
                    onlyCodes = false;
                }
                continue;
            }
            out += arg[i];
            onlyCodes = false;
        }
        // An argument that was nothing but field codes disappears whole.
        if (!(onlyCodes && out.isEmpty()))
            kept += out;
    }
    return ProgramStarter::joinCommandLine(kept);
}
