/*
 * Plays the remote-access service for tests. Each call is logged first, then checked against the
 * phonebook in entries, and dials take their results from dialResults in order.
 */
#include "ScriptedRemoteAccess.h"

int ScriptedRemoteAccess::callCount(const QString &prefix) const
{
    int n = 0;
    // With calls "RasDial Work", "RasHangUp 1" and "RasDial Home", the prefix "RasDial" counts 2.
    for (const QString &call : calls)
        n += call.startsWith(prefix) ? 1 : 0;
    return n;
}

long ScriptedRemoteAccess::RasDial(const RasDialParams &params, RasConnHandle *connection)
{
    // Recorded before any check, so a refused dial still shows in lastDial and calls.
    lastDial = params;
    const QString name = BytesToString(params.field(RasDialParams::EntryName));
    calls += QStringLiteral("RasDial ") + name;
    if (params.dwSize() != RasDialParams::kDeclaredSize)
        return RasError::InvalidSize;
    if (!entries.contains(name))
        return RasError::CannotFindPhonebookEntry;
    // The handle is handed out before the scripted result is taken, so a failing dial also fills
    // *connection. Handles count up from 1.
    if (connection)
        *connection = ++m_lastHandle;
    // A dial refused above takes no scripted result.
    return dialResults.isEmpty() ? RasError::Success : dialResults.takeFirst();
}

long ScriptedRemoteAccess::RasHangUp(RasConnHandle connection)
{
    calls += QStringLiteral("RasHangUp ") + QString::number(connection);
    // Any handle ever handed out is accepted, however often it is hung up.
    return connection != 0 && connection <= m_lastHandle ? RasError::Success
                                                         : RasError::InvalidHandle;
}

long ScriptedRemoteAccess::RasEnumEntries(RasEntryName *records, std::uint32_t *bufferBytes,
                                          std::uint32_t *count)
{
    calls += QStringLiteral("RasEnumEntries");
    if (serviceFailure != 0)
        return serviceFailure;
    return fillEntryNames(entries, records, bufferBytes, count);
}

long ScriptedRemoteAccess::RasGetEntryDialParams(RasDialParams &params, bool *passwordReturned)
{
    const QString name = BytesToString(params.field(RasDialParams::EntryName));
    calls += QStringLiteral("RasGetEntryDialParams ") + name;
    // Cleared first, so every failure leaves it false.
    if (passwordReturned)
        *passwordReturned = false;
    if (serviceFailure != 0)
        return serviceFailure;
    if (params.dwSize() != RasDialParams::kDeclaredSize)
        return RasError::InvalidSize;
    if (!entries.contains(name))
        return RasError::CannotFindPhonebookEntry;
    const Credentials credentials = stored.value(name);
    // An entry with nothing in stored gets empty texts. A user name over 256 bytes gives 603, and
    // when only the password is too long the user name is already written.
    if (!StringToBytes(params.field(RasDialParams::UserName), credentials.userName) ||
        !StringToBytes(params.field(RasDialParams::Password), credentials.password))
        return RasError::BufferTooSmall;
    if (passwordReturned)
        *passwordReturned = !credentials.password.isEmpty();
    return RasError::Success;
}
