#include "ProgramStarter.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {
StartFailure failure(int number)
{
    return StartFailure{number, QString::fromLocal8Bit(std::strerror(number))};
}
} // namespace

namespace ProgramStarter {

std::optional<StartFailure> startDetached(const QString &commandLine)
{
    QStringList arguments = QProcess::splitCommand(commandLine);
    if (arguments.isEmpty())
        return failure(ENOENT);
    const QString program = arguments.takeFirst();
    // The reasons execve would give, found before starting so that the user
    // learns which one it is.
    QString path = program;
    if (!program.contains(QLatin1Char('/'))) {
        path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            return failure(ENOENT);
    }
    const QFileInfo info(path);
    if (!info.exists())
        return failure(ENOENT);
    // access() answers as execve will, also for the superuser.
    if (info.isDir() || ::access(QFile::encodeName(path).constData(), X_OK) != 0)
        return failure(EACCES);

    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return failure(ENOEXEC);
    return std::nullopt;
}

QString joinCommandLine(const QStringList &arguments)
{
    QStringList parts;
    for (QString arg : arguments) {
        const bool needsQuotes =
            arg.isEmpty() || arg.contains(QLatin1Char('"')) ||
            std::any_of(arg.cbegin(), arg.cend(), [](QChar c) { return c.isSpace(); });
        if (!needsQuotes) {
            parts += arg;
            continue;
        }
        // splitCommand reads three quotes as one literal quote.
        arg.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
        parts += QLatin1Char('"') + arg + QLatin1Char('"');
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace ProgramStarter
