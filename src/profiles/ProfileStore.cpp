#include "ProfileStore.h"

#include "CertificateFingerprint.h"
#include "Registry.h"
#include "SignInMethod.h"

#include <algorithm>

ProfileStore::ProfileStore(Registry &registry, const ProfileScrambler &scrambler)
    : m_registry(registry), m_scrambler(scrambler)
{
}

long ProfileStore::openProductKey()
{
    return m_registry.createKey(kProductKey, kClass, true);
}

long ProfileStore::readText(const QString &key, const QString &name, QString *text) const
{
    return m_registry.queryValue(key, name, text, kValueBuffer);
}

long ProfileStore::writeText(const QString &key, const QString &name, const QString &text)
{
    return m_registry.setValue(key, name, text);
}

long ProfileStore::LoadProfile(const QString &name, ProfileSettings *settings)
{
    const long result = m_registry.createKey(profileKey(name), kClass, false);
    if (result != RegResult::Success)
        return result;
    return readProfileValues(profileKey(name), settings);
}

bool ProfileStore::readStoredProfile(const QString &name, ProfileSettings *settings) const
{
    if (m_registry.openKey(profileKey(name)) != RegResult::Success)
        return false;
    readProfileValues(profileKey(name), settings);
    return true;
}

long ProfileStore::readProfileValues(const QString &key, ProfileSettings *settings) const
{
    long result = RegResult::Success;
    auto read = [&](const QString &value, QString *field) {
        field->clear();
        result = readText(key, value, field);
    };
    read(QStringLiteral("EmailClient"), &settings->EmailClient);
    read(QStringLiteral("EmailHost"), &settings->EmailHost);
    read(QStringLiteral("EmailUserid"), &settings->EmailUserId);
    read(QStringLiteral("EmailPassword"), &settings->EmailPassword);
    const long passwordResult = result;
    read(QStringLiteral("DialupConnection"), &settings->DialupConnection);
    read(QStringLiteral("Port"), &settings->Port);
    readSecurityValues(key, settings);
    readPreviewLines(key, settings);
    readJunkValues(key, settings);
    readWatchValues(key, settings);
    // Missing in profiles stored before they existed: Automatic, scrambled.
    QString authentication;
    readText(key, QStringLiteral("Authentication"), &authentication);
    settings->Authentication = signInMethodText(parseSignInMethod(authentication));
    const std::pair<QString, QString *> oauth[] = {
        {QStringLiteral("OAuthProvider"), &settings->OAuthProvider},
        {QStringLiteral("OAuthAuthorizationUrl"), &settings->OAuthAuthorizationUrl},
        {QStringLiteral("OAuthTokenUrl"), &settings->OAuthTokenUrl},
        {QStringLiteral("OAuthScope"), &settings->OAuthScope}};
    for (const auto &[name, field] : oauth) {
        field->clear();
        readText(key, name, field);
    }
    settings->PasswordStore.clear();
    readText(key, kPasswordStore, &settings->PasswordStore);
    if (settings->passwordInKeyring()) {
        // Read from the keyring when the profile needs it; anything the
        // store holds beside it is not the password.
        settings->PasswordStore = ProfileSettings::kPasswordInKeyring;
        settings->EmailPassword.clear();
    } else if (passwordResult == RegResult::Success && !settings->EmailPassword.isEmpty()) {
        // A stored password this installation's key cannot read loads as
        // empty, so the session asks for settings instead of failing login.
        settings->EmailPassword =
            m_scrambler.Unscramble(settings->EmailPassword).value_or(QString());
    }
    return result;
}

long ProfileStore::saveProfile(const QString &name, const ProfileSettings &s)
{
    const QString key = profileKey(name);
    const long result = m_registry.createKey(key, kClass, true);
    if (result != RegResult::Success)
        return result;
    // A certificate trusted for a server the profile no longer names is
    // forgotten: it must never vouch for another host.
    ProfileSettings trust = s;
    trust.dropTrustForOtherHost();
    QList<std::pair<QString, QString>> values = {
        {QStringLiteral("EmailHost"), s.EmailHost},
        {QStringLiteral("EmailUserId"), s.EmailUserId},
        // A password in the keyring leaves nothing in the store.
        {QStringLiteral("EmailPassword"),
         s.passwordInKeyring() ? QString() : m_scrambler.Scramble(s.EmailPassword)},
        {QStringLiteral("EmailClient"), s.EmailClient},
        {QStringLiteral("DialupConnection"), s.DialupConnection},
        {QStringLiteral("Port"), s.Port},
        {QStringLiteral("Security"), transportSecurityText(s.transportSecurity())},
        {QStringLiteral("TrustedCertificate"), trust.TrustedCertificate},
        {QStringLiteral("TrustedCertificateHost"), trust.TrustedCertificateHost},
        {QStringLiteral("Authentication"), signInMethodText(parseSignInMethod(s.Authentication))},
    };
    // Written only where it says something: a profile that never had its
    // password in the keyring keeps the store's former shape.
    QString stored;
    if (s.passwordInKeyring() || readText(key, kPasswordStore, &stored) == RegResult::Success)
        values.append({kPasswordStore,
                       s.passwordInKeyring() ? ProfileSettings::kPasswordInKeyring : QString()});
    // Only a profile that signs in with OAuth2 gets these values.
    if (s.usesOAuth())
        values << std::pair{QStringLiteral("OAuthProvider"), oauthProviderText(s.oauthProvider())}
               << std::pair{QStringLiteral("OAuthAuthorizationUrl"), s.OAuthAuthorizationUrl}
               << std::pair{QStringLiteral("OAuthTokenUrl"), s.OAuthTokenUrl}
               << std::pair{QStringLiteral("OAuthScope"), s.OAuthScope};
    values.append(
        {QStringLiteral("PreviewLines"),
         QString::number(std::clamp(s.PreviewLines, 0, ProfileSettings::kMaxPreviewLines))});
    values.append(
        {QStringLiteral("JunkThreshold"), QString::number(std::clamp(s.JunkThreshold, 1, 100))});
    values.append({QStringLiteral("LearnFromDecisions"), flagText(s.LearnFromDecisions)});
    values.append({QStringLiteral("AuthServId"), s.AuthServId});
    values.append({QStringLiteral("Watch"), flagText(s.Watch)});
    values.append({QStringLiteral("WatchInterval"),
                   QString::number(std::clamp(s.WatchInterval, ProfileSettings::kMinWatchInterval,
                                              ProfileSettings::kMaxWatchInterval))});
    // One write: the profile is stored whole or not at all, so the store
    // never names a server of one save and a user id of another.
    return m_registry.setValues(key, values);
}

int ProfileStore::readNumber(const QString &key, const QString &name, int low, int high,
                             int otherwise) const
{
    // Stored before the value existed, or not a number: the default; out
    // of bounds, the nearest bound.
    QString text;
    bool number = false;
    const int value =
        readText(key, name, &text) == RegResult::Success ? text.trimmed().toInt(&number) : 0;
    return number ? std::clamp(value, low, high) : otherwise;
}

bool ProfileStore::readFlag(const QString &key, const QString &name, bool otherwise) const
{
    QString text;
    return readText(key, name, &text) == RegResult::Success &&
                   text.trimmed() == flagText(!otherwise)
               ? !otherwise
               : otherwise;
}

void ProfileStore::readPreviewLines(const QString &key, ProfileSettings *settings) const
{
    settings->PreviewLines =
        readNumber(key, QStringLiteral("PreviewLines"), 0, ProfileSettings::kMaxPreviewLines,
                   ProfileSettings::kDefaultPreviewLines);
}

void ProfileStore::readJunkValues(const QString &key, ProfileSettings *settings) const
{
    settings->JunkThreshold = readNumber(key, QStringLiteral("JunkThreshold"), 1, 100,
                                         ProfileSettings::kDefaultJunkThreshold);
    settings->LearnFromDecisions = readFlag(key, QStringLiteral("LearnFromDecisions"), true);
    // Missing or unreadable: none set, the id is learned.
    QString authServId;
    settings->AuthServId.clear();
    if (readText(key, QStringLiteral("AuthServId"), &authServId) == RegResult::Success)
        settings->AuthServId = authServId;
}

void ProfileStore::readWatchValues(const QString &key, ProfileSettings *settings) const
{
    // Stored before watching existed: not watched. Watching is switched on
    // by "1" alone, so nothing but the user's choice starts it.
    settings->Watch = readFlag(key, QStringLiteral("Watch"), false);
    settings->WatchInterval =
        readNumber(key, QStringLiteral("WatchInterval"), ProfileSettings::kMinWatchInterval,
                   ProfileSettings::kMaxWatchInterval, ProfileSettings::kDefaultWatchInterval);
}

void ProfileStore::readSecurityValues(const QString &key, ProfileSettings *settings) const
{
    QString security;
    const long result = readText(key, QStringLiteral("Security"), &security);
    TransportSecurity loaded = parseTransportSecurity(security);
    if (result == RegResult::NotFound)
        loaded = TransportSecurity::None; // stored before the choice existed: as it always worked
    else if (result != RegResult::Success)
        loaded = TransportSecurity::SslTls; // unreadable: never silently plain
    settings->Security = transportSecurityText(loaded);

    QString fingerprint;
    QString host;
    const bool trusted =
        readText(key, QStringLiteral("TrustedCertificate"), &fingerprint) == RegResult::Success &&
        readText(key, QStringLiteral("TrustedCertificateHost"), &host) == RegResult::Success;
    settings->TrustedCertificate = trusted ? normalizedFingerprint(fingerprint) : QString();
    settings->TrustedCertificateHost = settings->TrustedCertificate.isEmpty() ? QString() : host;
    settings->dropTrustForOtherHost();
}

long ProfileStore::readLastProfile(QString *name)
{
    const long result = readText(kProductKey, kLastProfile, name);
    if (result != RegResult::Success)
        writeText(kProductKey, kLastProfile, QString());
    return result;
}

long ProfileStore::writeLastProfile(const QString &name)
{
    const long result = m_registry.openKey(kProductKey);
    if (result != RegResult::Success)
        return result;
    return writeText(kProductKey, kLastProfile, name);
}

QStringList ProfileStore::profileNames() const
{
    QStringList names;
    for (int index = 0;; ++index) {
        QString name;
        if (m_registry.enumKey(kProductKey, index, &name, kNameBuffer) != RegResult::Success)
            break;
        names << name;
    }
    return names;
}

long ProfileStore::deleteProfile(const QString &name)
{
    const long result = m_registry.openKey(kProductKey);
    if (result != RegResult::Success)
        return result;
    return m_registry.deleteKey(kProductKey, name);
}
