#pragma once
// Settings of the installation, read from trawlet.ini (AppPaths::
// settingsFile: /etc/trawlet when installed): the password scrambler's key, the session's reply
// time-out, the protocol log, and the OAuth 2.0 client of each provider.

#include <QMap>
#include <QString>

// What a provider issued to this program as a desktop client: its client
// id and, where the provider issues one to desktop programs, a secret.
struct OAuthClient {
    QString id;
    QString secret;

    bool operator==(const OAuthClient &) const = default;
};

struct InstallSettings {
    QString scramblerKey; // 15 digits or capital letters
    int replyTimeoutSeconds = 60;
    // Where every line exchanged with mail servers is logged; empty: nowhere.
    QString protocolLog;
    // By provider ("Google", "Microsoft", "Other"), from the [OAuth2]
    // section's <Provider>ClientId and <Provider>ClientSecret; a provider
    // without a client id is missing.
    QMap<QString, OAuthClient> oauthClients;

    // Reads the file; false with a description of what is wrong.
    static bool load(const QString &iniPath, InstallSettings *out, QString *problem);
    static QString defaultPath();
    static bool isValidScramblerKey(const QString &key);

    // The settings of this run, set once at start-up (tests set their own).
    static const InstallSettings &current();
    static void setCurrent(const InstallSettings &settings);
};
