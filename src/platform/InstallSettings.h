#pragma once
// Settings of the installation, read from trawlet.ini in the installation
// folder: the password scrambler's key, the session's reply time-out and
// the protocol log.

#include <QString>

struct InstallSettings {
    QString scramblerKey; // 15 digits or capital letters
    int replyTimeoutSeconds = 60;
    // Where every line exchanged with mail servers is logged; empty: nowhere.
    QString protocolLog;

    // Reads the file; false with a description of what is wrong.
    static bool load(const QString &iniPath, InstallSettings *out, QString *problem);
    static QString defaultPath();
    static bool isValidScramblerKey(const QString &key);

    // The settings of this run, set once at start-up (tests set their own).
    static const InstallSettings &current();
    static void setCurrent(const InstallSettings &settings);
};
