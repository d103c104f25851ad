#pragma once
// The profile in use: the values of one account, the password in plain
// text. Loaded from the store when a profile is chosen.

#include <QString>

struct ProfileSettings {
    QString EmailHost;
    QString EmailUserId;
    QString EmailPassword; // plain text, only ever in memory
    QString EmailClient;
    QString DialupConnection;
    QString Port; // decimal text; empty means the default port

    void clear() { *this = ProfileSettings(); }
    bool operator==(const ProfileSettings &) const = default;
};
