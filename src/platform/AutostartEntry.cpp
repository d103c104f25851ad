#include "AutostartEntry.h"

#include "AppPaths.h"
#include "TextDecoding.h"
#include "WholeFile.h"

#include <QFile>
#include <QHash>
#include <QStandardPaths>

namespace {
// Far more than the few lines we write; a larger file is not ours.
constexpr qint64 kMaxEntryBytes = 64 * 1024;
// Says we wrote the entry, whichever program path it names.
const QString kOursKey = QStringLiteral("X-Trawlet-Autostart");

// The characters for which an Exec argument must be quoted.
bool isReserved(QChar c)
{
    return QStringView(u" \t\n\"'\\><~|&;$*?#()`").contains(c);
}

// The keys of the [Desktop Entry] group as they stand in the file (string
// escapes not undone), the first of each.
QHash<QString, QString> entryKeys(const QString &text)
{
    QHash<QString, QString> keys;
    bool inEntry = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntry || equals < 1)
            continue;
        const QString key = line.left(equals).trimmed().toString();
        if (!keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed().toString());
    }
    return keys;
}

bool isTrue(const QString &value)
{
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool isFalse(const QString &value)
{
    return value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}
} // namespace

QString AutostartProblem::reason() const
{
    switch (kind) {
    case Kind::UnusableProgram:
        return QStringLiteral("The program's path \"%1\" cannot be written into a desktop entry.")
            .arg(path);
    case Kind::RemoveFailed:
        return QStringLiteral("Could not remove %1: %2").arg(path, detail);
    case Kind::WriteFailed:
        break;
    }
    return QStringLiteral("Could not write %1: %2").arg(path, detail);
}

QString AutostartEntry::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/trawlet.desktop");
}

std::optional<QString> AutostartEntry::execValue(const QString &program)
{
    if (program.isEmpty() || program.contains(u'='))
        return std::nullopt;
    bool quoted = false;
    for (const QChar c : program) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
        quoted = quoted || isReserved(c);
    }
    // First the argument's quoting, then the escapes of a string value
    // (a backslash doubles again) and of field codes (a percent doubles).
    QString argument;
    for (const QChar c : program) {
        if (quoted && QStringView(u"\"`$\\").contains(c))
            argument += QLatin1Char('\\');
        argument += c;
    }
    if (quoted)
        argument = QLatin1Char('"') + argument + QLatin1Char('"');
    argument.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    argument.replace(QLatin1Char('%'), QLatin1String("%%"));
    return argument + QStringLiteral(" --background");
}

bool AutostartEntry::enabled() const
{
    const BoundedRead read = readRegularFile(filePath(), kMaxEntryBytes);
    QString text;
    if (!read.ok() || !decodeUtf8Strict(read.bytes, &text))
        return false;
    const QHash<QString, QString> keys = entryKeys(text);
    const std::optional<QString> exec = execValue(m_program);
    return exec && keys.value(QStringLiteral("Type")) == QLatin1String("Application") &&
           keys.value(QStringLiteral("Exec")) == *exec &&
           !isTrue(keys.value(QStringLiteral("Hidden"))) &&
           !isFalse(keys.value(QStringLiteral("X-GNOME-Autostart-enabled")));
}

std::optional<AutostartProblem> AutostartEntry::enable() const
{
    const std::optional<QString> exec = execValue(m_program);
    if (!exec)
        return AutostartProblem{AutostartProblem::Kind::UnusableProgram, m_program, QString()};
    // TryExec: once the program is gone (uninstalled, moved), the desktop
    // skips the entry instead of failing to start it at every login. Its
    // value is a string: a backslash and a leading blank need their escapes
    // (the path holds no control character, execValue saw to that).
    QString tryExec = m_program;
    tryExec.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    if (tryExec.startsWith(QLatin1Char(' ')))
        tryExec.replace(0, 1, QStringLiteral("\\s"));
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Trawlet\n"
                                         "Comment=Watch your mailboxes and tell of new mail\n"
                                         "TryExec=%1\n"
                                         "Exec=%2\n"
                                         "Icon=%3\n"
                                         "Terminal=false\n"
                                         "NoDisplay=true\n"
                                         "X-GNOME-Autostart-enabled=true\n"
                                         "%4=true\n")
                              .arg(tryExec, *exec, AppPaths::desktopId(), kOursKey);
    if (const auto failure = saveWholeFile(filePath(), entry.toUtf8()))
        return AutostartProblem{AutostartProblem::Kind::WriteFailed, filePath(),
                                failure->description};
    return std::nullopt;
}

std::optional<AutostartProblem> AutostartEntry::disable() const
{
    const BoundedRead read = readRegularFile(filePath(), kMaxEntryBytes);
    QString text;
    if (!read.ok() || !decodeUtf8Strict(read.bytes, &text))
        return std::nullopt;
    const QHash<QString, QString> keys = entryKeys(text);
    const std::optional<QString> exec = execValue(m_program);
    const bool ours =
        isTrue(keys.value(kOursKey)) || (exec && keys.value(QStringLiteral("Exec")) == *exec);
    if (!ours)
        return std::nullopt;
    QFile file(filePath());
    if (!file.remove())
        return AutostartProblem{AutostartProblem::Kind::RemoveFailed, filePath(),
                                file.errorString()};
    return std::nullopt;
}
