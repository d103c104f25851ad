#pragma once
// The profile store: under the product key "Software\Trawlet" the value
// "Last Profile" and one subkey per profile with its text values. Every
// operation returns the registry's result code (0 = success).

#include "ProfileScrambler.h"
#include "ProfileSettings.h"

#include <QString>
#include <QStringList>

class Registry;

class ProfileStore {
public:
    static inline const QString kProductKey = QStringLiteral("Software\\Trawlet");
    static inline const QString kClass = QStringLiteral("Trawlet");
    static inline const QString kLastProfile = QStringLiteral("Last Profile");
    // "keyring" when the profile's password is in the desktop keyring.
    static inline const QString kPasswordStore = QStringLiteral("PasswordStore");
    // A value is read into 256 characters: 255 and the terminator.
    static constexpr int kValueBuffer = 256;
    static constexpr int kMaxValueLength = kValueBuffer - 1;
    static constexpr int kNameBuffer = 2000;

    ProfileStore(Registry &registry, const ProfileScrambler &scrambler);

    static QString profileKey(const QString &name)
    {
        return kProductKey + QLatin1Char('\\') + name;
    }

    // Creates the product key when missing (selection dialog load).
    long openProductKey();
    // Reads a text value; a missing, too long or unreadable value gives a
    // non-zero result and leaves text alone.
    long readText(const QString &key, const QString &name, QString *text) const;
    long writeText(const QString &key, const QString &name, const QString &text);
    // A flag stored as "1" or "0" (flagText): otherwise unless the value
    // holds the other word, so that one missing or unreadable keeps it.
    bool readFlag(const QString &key, const QString &name, bool otherwise) const;
    static QString flagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

    // Copies the profile into settings. When its key cannot be created or
    // opened the settings keep their values. A profile stored without
    // "Security" loads as "None", an unknown or unreadable one as "SSL/TLS";
    // a trusted certificate loads only when it was trusted for the stored
    // "EmailHost". A password kept in the desktop keyring ("PasswordStore"
    // = "keyring") loads empty, to be read from the keyring when needed.
    // "PreviewLines" missing or not a number loads as the default, one out
    // of bounds as the nearest bound; "JunkThreshold" likewise (1 to 100,
    // default 90), "LearnFromDecisions" missing or unreadable as on;
    // "AuthServId" missing or unreadable as empty (learned from good mail);
    // "Watch" is on only when it is "1", "WatchInterval" (minutes) loads as
    // 15 when missing or not a number, out of bounds as the nearest bound.
    long LoadProfile(const QString &name, ProfileSettings *settings);
    // The profile as the store holds it now, as LoadProfile reads it but
    // without creating its key: false when there is no such profile.
    bool readStoredProfile(const QString &name, ProfileSettings *settings) const;
    // Writes the values under the profile's key, creating it, in one write
    // of the store: all of them or, when the store cannot be written, none. A certificate
    // trusted for another host than EmailHost is written as none. A
    // password kept in the keyring is written as "EmailPassword" = "".
    long saveProfile(const QString &name, const ProfileSettings &settings);

    // Reads "Last Profile", writing it empty when it is missing.
    long readLastProfile(QString *name);
    long writeLastProfile(const QString &name);
    // Profile names in the store's order.
    QStringList profileNames() const;
    long deleteProfile(const QString &name);

    const ProfileScrambler &scrambler() const { return m_scrambler; }
    Registry &registry() { return m_registry; }

private:
    long readProfileValues(const QString &key, ProfileSettings *settings) const;
    void readSecurityValues(const QString &key, ProfileSettings *settings) const;
    // A whole number between low and high (the nearest bound when beyond),
    // otherwise when missing or not a number.
    int readNumber(const QString &key, const QString &name, int low, int high, int otherwise) const;
    void readPreviewLines(const QString &key, ProfileSettings *settings) const;
    void readJunkValues(const QString &key, ProfileSettings *settings) const;
    void readWatchValues(const QString &key, ProfileSettings *settings) const;

    Registry &m_registry;
    ProfileScrambler m_scrambler;
};
