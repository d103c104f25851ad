#include "NmcliRemoteAccess.h"

#include <QProcess>
#include <QStandardPaths>

namespace {
// nmcli's exit codes (nmcli(1), "EXIT STATUS").
constexpr int kNmcliTimeout = 3;
constexpr int kNmcliNotRunning = 8;
constexpr int kNmcliNoSuchConnection = 10;
constexpr int kListTimeoutMs = 30'000;
constexpr int kHangUpTimeoutMs = 30'000;
} // namespace

NmcliRemoteAccess::NmcliRemoteAccess(int waitSeconds) : m_waitSeconds(waitSeconds)
{
}

NmcliRemoteAccess::Outcome NmcliRemoteAccess::run(const QStringList &arguments, int timeoutMs) const
{
    Outcome outcome;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("nmcli"));
    if (program.isEmpty())
        return outcome;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted())
        return outcome;
    outcome.started = true;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        outcome.exitCode = process.exitCode();
    outcome.output = process.readAllStandardOutput();
    return outcome;
}

QStringList NmcliRemoteAccess::parseTerseNames(const QByteArray &output)
{
    QStringList names;
    for (const QByteArray &line : output.split('\n')) {
        if (line.isEmpty())
            continue;
        QByteArray name;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size())
                ++i;
            name += line[i];
        }
        names += QString::fromUtf8(name);
    }
    return names;
}

bool NmcliRemoteAccess::connectionNames(QStringList *names) const
{
    const Outcome outcome = run({QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("NAME"),
                                 QStringLiteral("connection"), QStringLiteral("show")},
                                kListTimeoutMs);
    if (!outcome.started || outcome.exitCode != 0)
        return false;
    names->clear();
    // A name that does not fit an entry record cannot be dialled through
    // one either, so it is not offered.
    for (const QString &name : parseTerseNames(outcome.output)) {
        if (fitsField(name, RasEntryName::EntryName.capacity))
            names->append(name);
    }
    return true;
}

long NmcliRemoteAccess::RasEnumEntries(RasEntryName *entries, std::uint32_t *bufferBytes,
                                       std::uint32_t *count)
{
    if (count)
        *count = 0;
    QStringList names;
    if (!connectionNames(&names))
        return RasError::CannotOpenPhonebook;
    return fillEntryNames(names, entries, bufferBytes, count);
}

long NmcliRemoteAccess::RasGetEntryDialParams(RasDialParams &params, bool *passwordReturned)
{
    if (passwordReturned)
        *passwordReturned = false;
    if (params.dwSize() != RasDialParams::kDeclaredSize)
        return RasError::InvalidSize;
    QStringList names;
    if (!connectionNames(&names))
        return RasError::CannotOpenPhonebook;
    if (!names.contains(BytesToString(params.field(RasDialParams::EntryName))))
        return RasError::CannotFindPhonebookEntry;
    // NetworkManager keeps the secrets itself: nothing to hand back.
    params.field(RasDialParams::UserName)[0] = 0;
    params.field(RasDialParams::Password)[0] = 0;
    return RasError::Success;
}

long NmcliRemoteAccess::dialResult(int nmcliExitCode)
{
    switch (nmcliExitCode) {
    case 0:
        return RasError::Success;
    case kNmcliTimeout:
        return RasError::RequestTimeout;
    case kNmcliNotRunning:
        return RasError::CannotOpenPhonebook;
    case kNmcliNoSuchConnection:
        return RasError::CannotFindPhonebookEntry;
    default:
        return RasError::Unknown;
    }
}

long NmcliRemoteAccess::RasDial(const RasDialParams &params, RasConnHandle *connection)
{
    if (params.dwSize() != RasDialParams::kDeclaredSize)
        return RasError::InvalidSize;
    const QString name = BytesToString(params.field(RasDialParams::EntryName));
    // Blocks, as a dial without a notifier does; nmcli gives up by itself
    // after --wait seconds, the extra margin only guards against a stuck nmcli.
    const Outcome outcome =
        run({QStringLiteral("--wait"), QString::number(m_waitSeconds), QStringLiteral("connection"),
             QStringLiteral("up"), QStringLiteral("id"), name},
            (m_waitSeconds + 30) * 1000);
    if (!outcome.started)
        return RasError::CannotOpenPhonebook;
    const long result =
        outcome.exitCode < 0 ? RasError::RequestTimeout : dialResult(outcome.exitCode);
    if (result == RasError::CannotFindPhonebookEntry || result == RasError::CannotOpenPhonebook)
        return result;
    // Also after a failed or timed-out activation: the connection may still
    // be coming up, and the caller's hang-up takes it down again.
    const RasConnHandle handle = ++m_lastHandle;
    m_connections.insert(handle, name);
    if (connection)
        *connection = handle;
    return result;
}

long NmcliRemoteAccess::RasHangUp(RasConnHandle connection)
{
    const auto it = m_connections.constFind(connection);
    if (it == m_connections.cend())
        return RasError::InvalidHandle;
    const QString name = *it;
    m_connections.erase(it);
    const Outcome outcome =
        run({QStringLiteral("connection"), QStringLiteral("down"), QStringLiteral("id"), name},
            kHangUpTimeoutMs);
    if (!outcome.started)
        return RasError::CannotOpenPhonebook;
    return outcome.exitCode == 0 ? RasError::Success : RasError::InvalidHandle;
}
