#pragma once
// The profile in use: the values of one account, the password in plain
// text. Loaded from the store when a profile is chosen.

#include "OAuthProvider.h"
#include "SignInMethod.h"
#include "TransportSecurity.h"

#include <QString>

struct ProfileSettings {
    QString EmailHost;
    QString EmailUserId;
    QString EmailPassword; // plain text, only ever in memory
    QString EmailClient;
    QString DialupConnection;
    QString Port; // decimal text; empty means the default port of Security
    // "SSL/TLS", "STARTTLS" or "None" (see parseTransportSecurity).
    QString Security = transportSecurityText(TransportSecurity::None);
    // The SHA-256 fingerprint (certificateFingerprint's form) of a server
    // certificate the user chose to trust although it failed the checks,
    // and the host it was trusted for. Empty: none.
    QString TrustedCertificate{};
    QString TrustedCertificateHost{};
    // Body lines fetched with each header for the preview pane; 0 fetches
    // headers only and hides the pane. Beyond a few dozen lines the 4 KB a
    // preview keeps is full, so the bound only keeps the link's cost sane.
    static constexpr int kDefaultPreviewLines = 40;
    static constexpr int kMaxPreviewLines = 500;
    int PreviewLines = kDefaultPreviewLines;
    // The junk score, in whole percent, from which a message is in the
    // junk band: Mark Suggested marks those. 1 to 100.
    static constexpr int kDefaultJunkThreshold = 90;
    int JunkThreshold = kDefaultJunkThreshold;
    // Whether completed deletion runs teach the junk classifier.
    bool LearnFromDecisions = true;
    // The authserv-id under which the user's own server writes
    // Authentication-Results; empty: learned from good mail. Only that
    // server's word confirms a trusted sender.
    QString AuthServId{};
    // Whether the mailbox is checked in the background while the program
    // runs, and how often, in minutes (kMinWatchInterval to
    // kMaxWatchInterval; never more often than the server allows).
    bool Watch = false;
    static constexpr int kDefaultWatchInterval = 15;
    static constexpr int kMinWatchInterval = 5;
    static constexpr int kMaxWatchInterval = 24 * 60;
    int WatchInterval = kDefaultWatchInterval;
    // "keyring" when the password is kept in the desktop keyring (the store
    // then holds "EmailPassword" empty); empty when it is kept scrambled in
    // the store. EmailPassword stays empty until the keyring is read.
    QString PasswordStore{};
    // How the profile signs in: a SignInMethod text; a profile stored
    // without it loads as "Automatic".
    QString Authentication = signInMethodText(SignInMethod::Automatic);
    // For "OAuth2": the provider (an OAuthProvider text) and, for Other,
    // its endpoints and scope. The tokens are never kept with the profile.
    QString OAuthProvider{};
    QString OAuthAuthorizationUrl{};
    QString OAuthTokenUrl{};
    QString OAuthScope{};

    void clear() { *this = ProfileSettings(); }
    bool operator==(const ProfileSettings &) const = default;

    TransportSecurity transportSecurity() const { return parseTransportSecurity(Security); }
    bool usesOAuth() const { return parseSignInMethod(Authentication) == SignInMethod::OAuth2; }
    ::OAuthProvider oauthProvider() const { return parseOAuthProvider(OAuthProvider); }
    // The built-in provider's endpoints, or the profile's own for Other.
    OAuthEndpoints oauthEndpoints() const;
    bool passwordInKeyring() const
    {
        return PasswordStore.compare(kPasswordInKeyring, Qt::CaseInsensitive) == 0;
    }
    static inline const QString kPasswordInKeyring = QStringLiteral("keyring");

    // Whether the certificate with this fingerprint, presented by host, was
    // trusted for this profile: only while host is the profile's server and
    // the one it was trusted for (names compare without case).
    bool trustsCertificate(const QString &host, const QString &fingerprint) const;
    // Trusts the certificate for the profile's current server.
    void trustCertificate(const QString &fingerprint);
    void forgetCertificate();
    // Whether a trusted certificate is held for the current server; one
    // trusted for another host counts for nothing.
    bool hasTrustedCertificate() const;
    // Forgets a certificate trusted for another host than the current
    // server, as after the server name was changed.
    void dropTrustForOtherHost();
};
