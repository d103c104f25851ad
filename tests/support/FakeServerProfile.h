#pragma once
// The scripted server as a session sees it: a profile for the user "joe"
// with the password "secret" on the server's loopback port, the
// installation's reply time-out set for the test, and the status line
// recorded at each command the server receives ("COMMAND|status").

#include "FakePop3Server.h"
#include "InstallSettings.h"
#include "ProfileSettings.h"

#include <QStringList>

#include <functional>

inline void useFakeServer(const FakePop3Server &server, int timeoutSeconds,
                          ProfileSettings *profile)
{
    InstallSettings settings = InstallSettings::current();
    settings.replyTimeoutSeconds = timeoutSeconds;
    InstallSettings::setCurrent(settings);
    profile->EmailHost = QStringLiteral("127.0.0.1");
    profile->EmailUserId = QStringLiteral("joe");
    profile->EmailPassword = QStringLiteral("secret");
    profile->Port = QString::number(server.port());
    // The scripts ask for headers alone (TOP n 0); preview tests set lines.
    profile->PreviewLines = 0;
    // USER/PASS straight after the greeting, as the scripts have it; the
    // other sign-ins have tests of their own.
    profile->Authentication = QStringLiteral("Password");
}

inline void recordStatusAtCommand(FakePop3Server &server, QStringList *record,
                                  std::function<QString()> status)
{
    QObject::connect(&server, &FakePop3Server::lineReceived, &server,
                     [record, status = std::move(status)](const QString &line) {
                         *record << line + QLatin1Char('|') + status();
                     });
}
