/*
 * Finds helper programs, ties them to the test process and stops them, and tells whether CI
 * requires them.
 */
#include "ChildProcess.h"

#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

namespace ChildProcess {
QString findProgram(const QString &name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin")});
    return found;
}

void dieWithParent(QProcess &process)
{
    // The modifier runs in the child before exec, so the death signal is set on the child itself.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // Up to 10 s for a graceful exit, then SIGKILL and up to 5 s more.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool requiredInCi()
{
    // Case-insensitive, so "TRUE" counts; unset gives empty and false.
    return qEnvironmentVariable("CI").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}
} // namespace ChildProcess
