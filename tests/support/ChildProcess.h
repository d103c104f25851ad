#pragma once
// The helper programs a test starts (a bus, a keyring daemon): found on
// the PATH or in the system's program folders, ended with the test.

#include <QProcess>
#include <QString>

namespace ChildProcess {
// The program's full path, or empty when it is not installed.
QString findProgram(const QString &name);
// The child gets SIGTERM when the test process dies, however it dies.
void dieWithParent(QProcess &process);
// Asks the child to end, then kills it if it does not.
void stop(QProcess &process);
// Whether this run is CI's, where a test that needs a helper program fails
// when it is missing instead of skipping.
bool requiredInCi();
} // namespace ChildProcess
