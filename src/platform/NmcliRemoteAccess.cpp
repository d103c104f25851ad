/*
 * Serves the remote-access calls through nmcli. Each call lists the connections again by starting
 * nmcli through run(), which waits in an OwnedWait, and keeps only the dial-up kinds; a Bluetooth
 * connection needs one more nmcli call to read its type. nmcli's exit codes become RasError
 * values. RasDial hands out handles from the counter m_lastHandle and records each one in
 * m_connections along with its uuid and whether hang-up may take it down. RasHangUp removes the
 * handle and runs "connection down" only for connections it brought up itself.
 */
#include "NmcliRemoteAccess.h"

#include "OwnedWait.h"

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace {
// nmcli's exit codes (nmcli(1), "EXIT STATUS").
constexpr int kNmcliTimeout = 3;
constexpr int kNmcliNotRunning = 8;
constexpr int kNmcliNoSuchConnection = 10;
// Listing and hang-up get a fixed 30 s, while a dial's limit comes from m_waitSeconds.
constexpr int kListTimeoutMs = 30'000;
constexpr int kHangUpTimeoutMs = 30'000;
// 1 MiB of unread standard output, checked each time more arrives.
constexpr qint64 kMaxOutputBytes = 1024 * 1024;
} // namespace

NmcliRemoteAccess::NmcliRemoteAccess(int waitSeconds) : m_waitSeconds(waitSeconds)
{
}

NmcliRemoteAccess::Outcome NmcliRemoteAccess::run(const QStringList &arguments, int timeoutMs,
                                                  WhenStopped whenStopped) const
{
    Outcome outcome;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("nmcli"));
    // Without nmcli, started stays false, which every caller maps to CannotOpenPhonebook.
    if (program.isEmpty())
        return outcome;
    // On the heap: a program left to finish after a stopped wait outlives
    // this call, and deletes itself when it ends.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // Any read nmcli makes from standard input gets end of input at once.
    process->setStandardInputFile(QProcess::nullDevice());
    OwnedWait wait;
    bool tooLong = false;
    {
        // A process that is left running can still emit signals after this call returns;
        // destroying context at the end of the block cuts the lambdas that refer to wait, tooLong
        // and process.
        QObject context; // the connections below end with the wait
        QObject::connect(process, &QProcess::finished, &context, [&wait] { wait.done(); });
        QObject::connect(process, &QProcess::errorOccurred, &context,
                         [&wait](QProcess::ProcessError error) {
                             // A process that never starts emits no finished, so this is the only
                             // error that ends the wait.
                             if (error == QProcess::FailedToStart)
                                 wait.done();
                         });
        QObject::connect(process, &QProcess::readyReadStandardOutput, &context, [&] {
            // No listing of ours is this long: a stuck or hostile program.
            if (process->bytesAvailable() > kMaxOutputBytes) {
                tooLong = true;
                wait.done();
            }
        });
        process->start();
        const OwnedWait::End end = wait.run(timeoutMs);
        // The process never ran, so it can be deleted now; started stays false.
        if (process->error() == QProcess::FailedToStart &&
            process->state() == QProcess::NotRunning) {
            delete process;
            return outcome;
        }
        outcome.started = true;
        outcome.stopped = end == OwnedWait::End::Cancelled;
        // On a timeout, a cancel or too much output, the result is dropped. The process is killed
        // unless a stopped hang-up asked to let it finish, and it deletes itself once finished. If
        // it has already stopped, finished will not come again, so it is deleted here.
        if (end != OwnedWait::End::Done || tooLong) {
            if (!(outcome.stopped && whenStopped == WhenStopped::LetFinish))
                process->kill();
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            if (process->state() == QProcess::NotRunning)
                process->deleteLater();
            return outcome;
        }
    }
    // After a crash exitCode stays -1, which RasDial reads as a timeout.
    if (process->exitStatus() == QProcess::NormalExit)
        outcome.exitCode = process->exitCode();
    outcome.output = process->readAllStandardOutput();
    delete process;
    return outcome;
}

QList<QStringList> NmcliRemoteAccess::parseTerseFields(const QByteArray &output)
{
    QList<QStringList> rows;
    // For "My\:Net:abc:gsm:no" the result is ["My:Net", "abc", "gsm", "no"]. A backslash at the
    // very end of a line is kept as it is.
    for (const QByteArray &line : output.split('\n')) {
        if (line.isEmpty())
            continue;
        QStringList fields;
        QByteArray field;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                field += line[++i];
            } else if (line[i] == ':') {
                fields += QString::fromUtf8(field);
                field.clear();
            } else {
                field += line[i];
            }
        }
        fields += QString::fromUtf8(field);
        rows += fields;
    }
    return rows;
}

bool NmcliRemoteAccess::isBluetoothDialup(const QString &uuid, bool *stopped) const
{
    // A Bluetooth connection is dial-up (DUN) or a personal network (PANU).
    const Outcome outcome =
        run({QStringLiteral("-g"), QStringLiteral("bluetooth.type"), QStringLiteral("connection"),
             QStringLiteral("show"), QStringLiteral("uuid"), uuid},
            kListTimeoutMs);
    *stopped = outcome.stopped;
    // -g prints only the value. Any failure or any other type counts as not dial-up, and a cancel
    // is reported through stopped.
    return outcome.started && outcome.exitCode == 0 &&
           outcome.output.trimmed().compare("dun", Qt::CaseInsensitive) == 0;
}

long NmcliRemoteAccess::dialupConnections(QList<Connection> *connections) const
{
    connections->clear();
    const Outcome outcome =
        run({QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("NAME,UUID,TYPE,ACTIVE"),
             QStringLiteral("connection"), QStringLiteral("show")},
            kListTimeoutMs);
    if (outcome.stopped)
        return RasError::Stopped;
    // Exit code 8 (NetworkManager not running) and a missing nmcli map to CannotOpenPhonebook; any
    // other nonzero code maps to CannotLoadPhonebook.
    if (!outcome.started || outcome.exitCode == kNmcliNotRunning)
        return RasError::CannotOpenPhonebook;
    if (outcome.exitCode != 0)
        return RasError::CannotLoadPhonebook;
    for (const QStringList &fields : parseTerseFields(outcome.output)) {
        // Rows that do not have exactly NAME, UUID, TYPE and ACTIVE are skipped.
        if (fields.size() != 4)
            continue;
        const QString type = fields[2].toLower();
        bool stopped = false;
        // Thanks to &&, the extra nmcli call runs only for Bluetooth connections, one call each.
        const bool dialup =
            type == QLatin1String("gsm") || type == QLatin1String("cdma") ||
            type == QLatin1String("pppoe") ||
            (type == QLatin1String("bluetooth") && isBluetoothDialup(fields[1], &stopped));
        // A cancel during a Bluetooth check drops the partial list.
        if (stopped) {
            connections->clear();
            return RasError::Stopped;
        }
        // A name that does not fit an entry record cannot be dialled through
        // one either, so it is not offered.
        if (dialup && fitsField(fields[0], RasEntryName::EntryName.capacity))
            connections->append({fields[0], fields[1], fields[3] == QLatin1String("yes")});
    }
    return RasError::Success;
}

long NmcliRemoteAccess::RasEnumEntries(RasEntryName *entries, std::uint32_t *bufferBytes,
                                       std::uint32_t *count)
{
    // Zeroed first, so a failed listing leaves a count of 0.
    if (count)
        *count = 0;
    QList<Connection> connections;
    if (const long result = dialupConnections(&connections); result != RasError::Success)
        return result;
    QStringList names;
    for (const Connection &c : connections)
        names += c.name;
    return fillEntryNames(names, entries, bufferBytes, count);
}

long NmcliRemoteAccess::RasGetEntryDialParams(RasDialParams &params, bool *passwordReturned)
{
    if (passwordReturned)
        *passwordReturned = false;
    if (params.dwSize() != RasDialParams::kDeclaredSize)
        return RasError::InvalidSize;
    QList<Connection> connections;
    if (const long result = dialupConnections(&connections); result != RasError::Success)
        return result;
    const QString name = BytesToString(params.field(RasDialParams::EntryName));
    // Names are compared exactly, with letter case.
    if (std::none_of(connections.cbegin(), connections.cend(),
                     [&](const Connection &c) { return c.name == name; }))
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
    QList<Connection> connections;
    if (const long result = dialupConnections(&connections); result != RasError::Success)
        return result;
    QList<Connection> named;
    for (const Connection &c : connections) {
        if (c.name == name)
            named += c;
    }
    if (named.isEmpty())
        return RasError::CannotFindPhonebookEntry;
    // Of several connections with the same name, an active one is reused; otherwise the first one
    // listed is brought up.
    const auto active =
        std::find_if(named.cbegin(), named.cend(), [](const Connection &c) { return c.active; });
    if (active != named.cend()) {
        // Up before the session: the session uses it and leaves it up.
        const RasConnHandle handle = ++m_lastHandle;
        m_connections.insert(handle, {active->uuid, false});
        if (connection)
            *connection = handle;
        return RasError::Success;
    }
    const QString uuid = named.first().uuid;
    // Waits in the owned wait, as a dial without a notifier does; nmcli
    // gives up by itself after --wait seconds, the extra margin only guards
    // against a stuck nmcli. A Stop ends the wait at once; the connection
    // may still be coming up, and the caller's hang-up takes it down.
    const Outcome outcome =
        run({QStringLiteral("--wait"), QString::number(m_waitSeconds), QStringLiteral("connection"),
             QStringLiteral("up"), QStringLiteral("uuid"), uuid},
            (m_waitSeconds + 30) * 1000);
    if (!outcome.started)
        return RasError::CannotOpenPhonebook;
    // A started, unstopped run with exitCode -1 means the wait timed out, the output was too long,
    // or nmcli crashed; all three are reported as RequestTimeout.
    const long result = outcome.stopped        ? RasError::Stopped
                        : outcome.exitCode < 0 ? RasError::RequestTimeout
                                               : dialResult(outcome.exitCode);
    // These two codes mean no activation took place, so no handle is handed out.
    if (result == RasError::CannotFindPhonebookEntry || result == RasError::CannotOpenPhonebook)
        return result;
    // Also after a failed or timed-out activation: the connection may still
    // be coming up, and the caller's hang-up takes it down again.
    const RasConnHandle handle = ++m_lastHandle;
    m_connections.insert(handle, {uuid, true});
    if (connection)
        *connection = handle;
    return result;
}

long NmcliRemoteAccess::RasHangUp(RasConnHandle connection)
{
    // An unknown handle, or one already hung up, gives InvalidHandle.
    const auto it = m_connections.constFind(connection);
    if (it == m_connections.cend())
        return RasError::InvalidHandle;
    const Dialled dialled = *it;
    // Erased before "down" runs, so even if nmcli fails the handle is gone, and a second hang-up
    // gets InvalidHandle.
    m_connections.erase(it);
    if (!dialled.hangUp)
        return RasError::Success;
    // A Stop while it waits leaves nmcli to take the line down.
    const Outcome outcome = run({QStringLiteral("connection"), QStringLiteral("down"),
                                 QStringLiteral("uuid"), dialled.uuid},
                                kHangUpTimeoutMs, WhenStopped::LetFinish);
    if (!outcome.started)
        return RasError::CannotOpenPhonebook;
    if (outcome.stopped)
        return RasError::Stopped;
    // Any nonzero exit code from "connection down" is reported as InvalidHandle.
    return outcome.exitCode == 0 ? RasError::Success : RasError::InvalidHandle;
}
