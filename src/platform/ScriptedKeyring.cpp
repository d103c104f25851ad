/*
 * Answers keyring calls from in-memory entries under a lock and logs each call. Reads, writes and
 * removals take a status from the script and touch entries only when that status is Ok.
 */
#include "ScriptedKeyring.h"

KeyringResult::Status ScriptedKeyring::answer()
{
    // Called with the lock held. Each read, write or removal takes at most one queued state.
    return nextStates.isEmpty() ? state : nextStates.takeFirst();
}

bool ScriptedKeyring::available()
{
    const QMutexLocker lock(&m_lock.mutex);
    // Takes no queued state and leaves no line in calls.
    return state != KeyringResult::Status::Unavailable;
}

const QString *ScriptedKeyring::find(const KeyringEntry &entry) const
{
    // Takes the first match. writePassword keeps at most one password per entry.
    for (const auto &[key, password] : entries)
        if (key == entry)
            return &password;
    return nullptr;
}

KeyringResult ScriptedKeyring::readPassword(const KeyringEntry &entry)
{
    const QMutexLocker lock(&m_lock.mutex);
    calls << QStringLiteral("read ") + entry.profile;
    return read(entry);
}

KeyringResult ScriptedKeyring::readWithoutAsking(const KeyringEntry &entry)
{
    const QMutexLocker lock(&m_lock.mutex);
    calls << QStringLiteral("read ") + entry.profile + QStringLiteral(" quietly");
    return read(entry);
}

KeyringResult ScriptedKeyring::read(const KeyringEntry &entry)
{
    // An Ok answer with nothing stored becomes NotFound. Any other answer comes back with an empty
    // password.
    KeyringResult result{answer(), {}, {}};
    if (result.ok()) {
        if (const QString *password = find(entry))
            result.password = *password;
        else
            result.status = KeyringResult::Status::NotFound;
    }
    return result;
}

KeyringResult ScriptedKeyring::writePassword(const KeyringEntry &entry, const QString &password)
{
    const QMutexLocker lock(&m_lock.mutex);
    calls << QStringLiteral("write ") + entry.profile;
    const KeyringResult result{answer(), {}, {}};
    if (result.ok()) {
        // Removing before appending replaces an older password, and the entry moves to the end of
        // the list.
        entries.removeIf([&](const auto &stored) { return stored.first == entry; });
        entries.append({entry, password});
    }
    return result;
}

KeyringResult ScriptedKeyring::removePassword(const KeyringEntry &entry)
{
    const QMutexLocker lock(&m_lock.mutex);
    calls << QStringLiteral("remove ") + entry.profile;
    const KeyringResult result{answer(), {}, {}};
    // Removing an entry that was never stored still gives Ok.
    if (result.ok())
        entries.removeIf([&](const auto &stored) { return stored.first == entry; });
    return result;
}
