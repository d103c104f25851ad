#pragma once
// The remote-access service on Linux: NetworkManager's dial-up connections
// (mobile broadband, PPPoE, Bluetooth dial-up) are the phonebook, driven
// through the nmcli command (an argument list, never a shell). Other kinds,
// such as the machine's own wired or Wi-Fi connection, are not offered and
// never dialled, and a connection that was already up before a dial is
// left up at hang-up: the session must not take the user offline.
// NetworkManager keeps the secrets of its connections, so no user name or
// password is ever handed to the program.

#include "RemoteAccess.h"

#include <QList>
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

    struct Connection {
        QString name;
        QString uuid;
        bool active = false;
    };
    // The dial-up connections nmcli lists, into *connections: 0, 621 when
    // there is no NetworkManager to ask, 622 when the listing failed.
    long dialupConnections(QList<Connection> *connections) const;
    // Splits nmcli's terse output into lines of fields (":" separates them;
    // ":" and "\" inside a field come escaped with a backslash).
    static QList<QStringList> parseTerseFields(const QByteArray &output);

private:
    struct Outcome {
        bool started = false;
        int exitCode = -1;
        QByteArray output;
    };
    struct Dialled {
        QString uuid;
        bool hangUp = true; // false: it was up before the dial
    };
    Outcome run(const QStringList &arguments, int timeoutMs) const;
    bool isBluetoothDialup(const QString &uuid) const;
    static long dialResult(int nmcliExitCode);

    int m_waitSeconds;
    RasConnHandle m_lastHandle = 0;
    QMap<RasConnHandle, Dialled> m_connections;
};
