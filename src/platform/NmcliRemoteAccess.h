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
    // there is no NetworkManager to ask, 622 when the listing failed,
    // Stopped when its wait was.
    long dialupConnections(QList<Connection> *connections) const;
    // Splits nmcli's terse output into lines of fields (":" separates them;
    // ":" and "\" inside a field come escaped with a backslash).
    static QList<QStringList> parseTerseFields(const QByteArray &output);

private:
    struct Outcome {
        bool started = false;
        bool stopped = false; // the wait was cancelled (Stop, the close box)
        int exitCode = -1;
        QByteArray output;
    };
    // What becomes of nmcli when its wait is stopped: ended, or left to
    // finish what it does (a hang-up).
    enum class WhenStopped { Kill, LetFinish };
    struct Dialled {
        QString uuid;
        bool hangUp = true; // false: it was up before the dial
    };
    // Runs nmcli and waits for its end through the owned wait, at most
    // timeoutMs.
    Outcome run(const QStringList &arguments, int timeoutMs,
                WhenStopped whenStopped = WhenStopped::Kill) const;
    bool isBluetoothDialup(const QString &uuid, bool *stopped) const;
    static long dialResult(int nmcliExitCode);

    int m_waitSeconds;
    RasConnHandle m_lastHandle = 0;
    QMap<RasConnHandle, Dialled> m_connections;
};
