#pragma once
// A remote-access service for tests: a phonebook held in memory, dial
// results taken from a script, and a log of every call made.

#include "RemoteAccess.h"

#include <QList>
#include <QMap>
#include <QStringList>

class ScriptedRemoteAccess : public RemoteAccess {
public:
    struct Credentials {
        QString userName;
        QString password;
    };

    // The phonebook's entry names, in order.
    QStringList entries;
    // User name and password stored with an entry (none by default).
    QMap<QString, Credentials> stored;
    // Results of the next dials, in order; 0 once the list is used up.
    QList<long> dialResults;
    // When non-zero every enumeration and lookup fails with it (no service).
    long serviceFailure = 0;

    // One line per call: "RasDial <entry>", "RasHangUp <handle>",
    // "RasEnumEntries", "RasGetEntryDialParams <entry>".
    QStringList calls;
    // The record of the last dial, as the service received it.
    RasDialParams lastDial;

    int callCount(const QString &prefix) const;

    long RasDial(const RasDialParams &params, RasConnHandle *connection) override;
    long RasHangUp(RasConnHandle connection) override;
    long RasEnumEntries(RasEntryName *entries, std::uint32_t *bufferBytes,
                        std::uint32_t *count) override;
    long RasGetEntryDialParams(RasDialParams &params, bool *passwordReturned) override;

private:
    RasConnHandle m_lastHandle = 0;
};
