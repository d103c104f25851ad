#pragma once
// Starts a program from a command line without waiting for it and without
// a shell: the line is split into the program and its arguments as
// QProcess::splitCommand reads it.

#include <QString>
#include <QStringList>

#include <optional>

struct StartFailure {
    int number = 0;      // an errno value
    QString description; // what it means
};

namespace ProgramStarter {
// Nothing on success; the reason when the program could not be started.
std::optional<StartFailure> startDetached(const QString &commandLine);
// Joins arguments into one command line that QProcess::splitCommand splits
// back into the same arguments (quotes only where needed).
QString joinCommandLine(const QStringList &arguments);
} // namespace ProgramStarter
