#pragma once
// The remote-access service on Linux: NetworkManager's connections are the
// phonebook, driven through the nmcli command (an argument list, never a
// shell). NetworkManager keeps the secrets of its connections, so no user
// name or password is ever handed to the program.

#include "RemoteAccess.h"

#include <QMap>
#include <QStringList>

class NmcliRemoteAccess : public RemoteAccess {
public:
    // waitSeconds bounds how long NetworkManager may take to bring a
    // connection up.
    explicit NmcliRemoteAccess(int waitSeconds = 90);

    long RasDial(const RasDialParams &params, RasConnHandle *connection) override;
    long RasHangUp(RasConnHandle connection) override;
    long RasEnumEntries(RasEntryName *entries, std::uint32_t *bufferBytes,
                        std::uint32_t *count) override;
    long RasGetEntryDialParams(RasDialParams &params, bool *passwordReturned) override;

    // The connection names nmcli lists; false when nmcli cannot be run.
    bool connectionNames(QStringList *names) const;
    // Splits nmcli's terse one-field output into names (":" and "\" come
    // escaped with a backslash).
    static QStringList parseTerseNames(const QByteArray &output);

private:
    struct Outcome {
        bool started = false;
        int exitCode = -1;
        QByteArray output;
    };
    Outcome run(const QStringList &arguments, int timeoutMs) const;
    static long dialResult(int nmcliExitCode);

    int m_waitSeconds;
    RasConnHandle m_lastHandle = 0;
    QMap<RasConnHandle, QString> m_connections; // handle -> connection name
};
