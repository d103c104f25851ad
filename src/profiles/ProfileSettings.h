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
    // "SSL/TLS", "STARTTLS" or "None"; empty (a profile stored before
    // there was a choice) means "None". The two newer values have explicit
    // initialisers, so brace lists of the first six stay complete.
    QString Security = {};
    // SHA-256 fingerprint of a server certificate the user chose to trust
    // for this profile although it does not verify; empty for none.
    QString TrustedCertificate = {};

    void clear() { *this = ProfileSettings(); }
    bool operator==(const ProfileSettings &) const = default;
};
