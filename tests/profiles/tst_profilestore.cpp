// The profile store's layout and the password scrambler.

#include "InstallSettings.h"
#include "ProfileName.h"
#include "ProfileStore.h"
#include "RegistryFile.h"
#include "RegistryTree.h"
#include "TempHome.h"
#include "TextDecoding.h"

#include <QMap>
#include <QTest>

namespace {
// The test's scrambler key: 15 characters, all digits or capital letters. Its character codes
// decide which passwords can be scrambled (see refusesPasswordsThatCannotRoundTrip).
const QString kKey = QStringLiteral("7K2Q9XM4TB8W3RZ");
// The key path under which profile Home's values live in the tree.
const QString kHomeKey = QStringLiteral("Software\\Trawlet\\Home");
// A fingerprint in its stored form: 32 upper-case hex pairs joined by colons. Tests lower-case it
// to check that comparisons and trustCertificate ignore case.
const QString kFingerprint = QStringLiteral("0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:"
                                            "0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9");

// A stored profile written value by value, as an older version or a hand
// edit leaves it.
void storeValues(RegistryTree &tree, const QList<std::pair<QString, QString>> &values)
{
    // Writes each text exactly as given, with none of the normalizing saveProfile does, so the
    // load path meets raw values.
    tree.createKey(kHomeKey, QString(), true);
    for (const auto &[name, text] : values)
        tree.setValue(kHomeKey, name, text);
}
} // namespace

class tst_ProfileStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scrambleRoundTrip_data();
    void scrambleRoundTrip();
    void scrambleUsesKeyCyclically();
    void refusesPasswordsThatCannotRoundTrip();
    void unscrambleRejectsForeignText();
    void unscrambleReadsWindows1252Characters();
    void passwordFromAWindowsExportLoads();
    void loadMissingProfileCreatesEmptyKey();
    void saveAndLoad();
    void securityLoads_data();
    void securityLoads();
    void previewLinesLoad_data();
    void previewLinesLoad();
    void optionalValuesLoad_data();
    void optionalValuesLoad();
    void passwordInTheKeyringLeavesNothingInTheStore();
    void signInAndPasswordStoreLoad_data();
    void signInAndPasswordStoreLoad();
    void trustedCertificateLoadsOnlyForItsHost_data();
    void trustedCertificateLoadsOnlyForItsHost();
    void trustIsBoundToTheServer();
    void saveDropsTheTrustOfAnotherHost();
    void loadReadsUserIdUnderEitherCase();
    void loadValueLengthLimit_data();
    void loadValueLengthLimit();
    void loadKeepsSettingsWhenKeyCannotBeOpened();
    void lastProfileCreatedEmpty();
    void listAndDelete();
    void profileNameProblems_data();
    void profileNameProblems();
    void installedKeyIsValid();
};

// Rows include the empty password and one longer than the 15-character key, so the key wraps
// around.
void tst_ProfileStore::scrambleRoundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::newRow("empty") << QString();
    QTest::newRow("short") << QStringLiteral("secret");
    QTest::newRow("printable ascii")
        << QStringLiteral(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCXYZ[\\]^_`abcxyz{|}~");
    QTest::newRow("longer than the key") << QStringLiteral("correct horse battery staple");
}

void tst_ProfileStore::scrambleRoundTrip()
{
    QFETCH(QString, plain);
    const ProfileScrambler scrambler(kKey);
    QVERIFY(scrambler.canScramble(plain));
    const QString scrambled = scrambler.Scramble(plain);
    // Scrambling maps each character to one character, so the length never changes; an empty
    // password scrambles to an empty text.
    QCOMPARE(scrambled.size(), plain.size());
    if (!plain.isEmpty())
        QVERIFY(scrambled != plain);
    // For this key, each printable ASCII code (32..126) plus a key character (48..90) lands in
    // 80..216, so every scrambled character fits in one byte. For example, ' ' (32) plus '7' (55)
    // gives 87.
    for (QChar c : scrambled)
        QVERIFY(c.unicode() >= 80 && c.unicode() <= 216);
    QCOMPARE(scrambler.Unscramble(scrambled).value_or(QStringLiteral("<none>")), plain);
}

void tst_ProfileStore::scrambleUsesKeyCyclically()
{
    const ProfileScrambler scrambler(kKey);
    // Sixteen characters, one more than the key, so position 15 reuses key position 0.
    const QString plain(16, QLatin1Char('A'));
    const QString scrambled = scrambler.Scramble(plain);
    // Each scrambled code is the plain code plus the key character at i % 15. For 'A' (65) and '7'
    // (55), that is 120.
    for (int i = 0; i < 16; ++i)
        QCOMPARE(scrambled.at(i).unicode(), 'A' + kKey.at(i % 15).unicode());
    // The 16th character is combined with the key's first character again.
    QCOMPARE(scrambled.at(15), scrambled.at(0));
}

void tst_ProfileStore::refusesPasswordsThatCannotRoundTrip()
{
    const ProfileScrambler scrambler(kKey);
    // The first key character is '7' (55): 200 + 55 = 255 still fits.
    QVERIFY(scrambler.canScramble(QStringLiteral("\u00c8")));
    QCOMPARE(scrambler.Unscramble(scrambler.Scramble(QStringLiteral("\u00c8"))).value(),
             QStringLiteral("\u00c8"));
    // 'É' (201) plus 55 is 256, one past what a byte holds, so canScramble refuses it.
    QVERIFY(!scrambler.canScramble(QStringLiteral("\u00c9")));
    QVERIFY(!scrambler.canScramble(QStringLiteral("caf\u00e9"))); // 233 + 'Q' (81)
    // The euro sign (U+20AC) is far above 255 before any key character is added.
    QVERIFY(!scrambler.canScramble(QStringLiteral("\u20ac")));
}

void tst_ProfileStore::unscrambleRejectsForeignText()
{
    const ProfileScrambler scrambler(kKey);
    QVERIFY(!scrambler.Unscramble(QStringLiteral("!")).has_value()); // below the key's code
    // U+0100 (256) cannot come from any scrambled byte, so Unscramble refuses it as well.
    QVERIFY(!scrambler.Unscramble(QStringLiteral("\u0100")).has_value());
}

namespace {
// What a regedit export made on a Windows system with code page 1252 holds
// for a scrambled text: the bytes 0x80..0x9F as that code page's characters.
QString asWindows1252Export(const QString &scrambled)
{
    // Each code 0..255 becomes one byte, and fromWindows1252 reads the bytes back in that code
    // page. Only bytes 0x80..0x9F can change, to characters above U+00FF, such as U+20AC for 0x80.
    QByteArray bytes;
    for (QChar c : scrambled)
        bytes += char(c.unicode());
    return fromWindows1252(bytes);
}
} // namespace

void tst_ProfileStore::unscrambleReadsWindows1252Characters()
{
    const ProfileScrambler scrambler(kKey);
    // Every printable ASCII character at every key position: most of them
    // land in 0x80..0x9F at some position.
    int translated = 0;
    // For each starting character, the 15 plain characters step by 7 through the 95 printable
    // ones, so every key position meets many plain characters. With start 32, the password begins
    // with codes 32, 39, 46.
    for (char16_t first = 32; first < 127; ++first) {
        QString plain;
        for (int i = 0; i < 15; ++i)
            plain += QChar(char16_t(32 + (first - 32 + i * 7) % 95));
        const QString exported = asWindows1252Export(scrambler.Scramble(plain));
        // Counts the characters the code page turned from bytes 0x80..0x9F into characters above
        // U+00FF. The check after the loop makes sure the test met at least one.
        for (QChar c : exported)
            translated += c.unicode() > 0xFF ? 1 : 0;
        // Unscramble must map such a character back to its byte before taking off the key, or
        // these passwords would not load.
        QCOMPARE(scrambler.Unscramble(exported).value_or(QStringLiteral("<none>")), plain);
    }
    QVERIFY(translated > 0);
    // A character no byte maps to stays unreadable.
    QVERIFY(!scrambler.Unscramble(QStringLiteral("\u2023")).has_value());
}

void tst_ProfileStore::passwordFromAWindowsExportLoads()
{
    const ProfileScrambler scrambler(kKey);
    const QString plain = QStringLiteral("IIIIIIIIIIIIIII"); // 'I' + '7' is 0x80
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Trawlet\\Home]\r\n"
                                        "\"EmailPassword\"=\"") +
                         asWindows1252Export(scrambler.Scramble(plain)) + QStringLiteral("\"\r\n");
    // The euro sign proves the exported text holds a translated character, so the load below goes
    // through that path.
    QVERIFY(text.contains(QChar(0x20AC)));
    // The file is prefixed with the UTF-16 byte order mark FF FE, the encoding of a regedit
    // export. RegistryFile::parse reads it into the tree.
    QByteArray utf16("\xFF\xFE", 2);
    utf16 += QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    RegistryTree tree;
    QString problem;
    QVERIFY2(RegistryFile::parse(utf16, &tree, &problem), qPrintable(problem));
    ProfileStore store(tree, scrambler);
    ProfileSettings loaded;
    // LoadProfile reads EmailPassword from the Home key and unscrambles it, code-page characters
    // included, ending with the plain password.
    store.LoadProfile(QStringLiteral("Home"), &loaded);
    QCOMPARE(loaded.EmailPassword, plain);
}

void tst_ProfileStore::loadMissingProfileCreatesEmptyKey()
{
    RegistryTree tree;
    ProfileStore store(tree, ProfileScrambler(kKey));
    // The settings start filled, so the comparison after the load shows that every field was
    // reset.
    ProfileSettings settings{QStringLiteral("h"), QStringLiteral("u"), QStringLiteral("p"),
                             QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("995")};
    // A profile with no key loads as the defaults, and its key is created.
    store.LoadProfile(QStringLiteral("Nobody"), &settings);
    QCOMPARE(settings, ProfileSettings());
    QCOMPARE(tree.openKey(QStringLiteral("Software\\Trawlet\\Nobody")), RegResult::Success);
    // The created key is the last in tree.keys(). It carries the product's name as its class name
    // and holds no values.
    QCOMPARE(tree.keys().last().className, QStringLiteral("Trawlet"));
    QVERIFY(tree.keys().last().values.isEmpty());
}

void tst_ProfileStore::saveAndLoad()
{
    TempHome home;
    RegistryTree tree;
    ProfileStore store(tree, ProfileScrambler(kKey));
    ProfileSettings saved{QStringLiteral("pop.example.org"),
                          QStringLiteral("ann"),
                          QStringLiteral("s3cret pass"),
                          QStringLiteral("thunderbird -mail"),
                          QString(),
                          QStringLiteral("1110"),
                          QStringLiteral("STARTTLS"),
                          kFingerprint,
                          QStringLiteral("pop.example.org")};
    saved.PreviewLines = 12;
    saved.JunkThreshold = 75;
    saved.LearnFromDecisions = false;
    saved.AuthServId = QStringLiteral("mx.example.net");
    saved.Watch = true;
    saved.WatchInterval = 30;
    // saveProfile writes every field. The password is stored as the scrambled text, not as typed.
    QCOMPARE(store.saveProfile(QStringLiteral("Home"), saved), RegResult::Success);
    QString stored;
    store.readText(QStringLiteral("Software\\Trawlet\\Home"), QStringLiteral("EmailPassword"),
                   &stored);
    QCOMPARE(stored, ProfileScrambler(kKey).Scramble(saved.EmailPassword));
    QVERIFY(stored != saved.EmailPassword);
    ProfileSettings loaded;
    // The profile is loaded as "home" though it was saved as "Home": key names are matched without
    // regard to case.
    store.LoadProfile(QStringLiteral("home"), &loaded);
    QCOMPARE(loaded, saved);
    QVERIFY(loaded.trustsCertificate(QStringLiteral("pop.example.org"), kFingerprint));
    // Each optional value must exist as its own named value, not merely come back through the
    // load.
    for (const char *name :
         {"Security", "TrustedCertificate", "TrustedCertificateHost", "PreviewLines",
          "JunkThreshold", "LearnFromDecisions", "AuthServId", "Watch", "WatchInterval"})
        QCOMPARE(tree.queryValue(kHomeKey, QLatin1String(name), &stored, 256), RegResult::Success);
}

// Rows give the stored Security text, or none, and what loads, with the default port of that
// choice: None and STARTTLS use 110, SSL/TLS uses 995.
void tst_ProfileStore::securityLoads_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<int>("port");
    // Stored before the choice existed: it keeps working as it did.
    QTest::newRow("missing") << false << QString() << "None" << 110;
    QTest::newRow("empty") << true << QString() << "None" << 110;
    QTest::newRow("None") << true << "None"
                          << "None" << 110;
    QTest::newRow("SSL/TLS") << true << "SSL/TLS"
                             << "SSL/TLS" << 995;
    QTest::newRow("STARTTLS") << true << "STARTTLS"
                              << "STARTTLS" << 110;
    QTest::newRow("other case") << true << "starttls"
                                << "STARTTLS" << 110;
    // Whatever else was meant, it was not "send the password in the clear".
    QTest::newRow("unknown") << true << "TLS"
                             << "SSL/TLS" << 995;
    // No blanks are trimmed, so " None" is an unknown value and loads as SSL/TLS.
    QTest::newRow("None with blanks") << true << " None"
                                      << "SSL/TLS" << 995;
    // A value of 256 characters is too long to read and is treated like an unknown one.
    QTest::newRow("too long to read") << true << QString(256, QLatin1Char('N')) << "SSL/TLS" << 995;
}

void tst_ProfileStore::securityLoads()
{
    QFETCH(bool, present);
    QFETCH(QString, stored);
    QFETCH(QString, loaded);
    QFETCH(int, port);
    RegistryTree tree;
    storeValues(tree, {{QStringLiteral("EmailHost"), QStringLiteral("pop.example.org")}});
    if (present)
        tree.setValue(kHomeKey, QStringLiteral("Security"), stored);
    ProfileStore store(tree, ProfileScrambler(kKey));
    ProfileSettings settings;
    // Every row replaces this, even when no value is stored, so nothing from the profile loaded
    // before carries over.
    settings.Security = QStringLiteral("STARTTLS"); // a value from the profile before
    store.LoadProfile(QStringLiteral("Home"), &settings);
    QCOMPARE(settings.Security, loaded);
    QCOMPARE(defaultPort(settings.transportSecurity()), quint16(port));
    QCOMPARE(settings.EmailHost, QStringLiteral("pop.example.org"));
}

// Missing, empty, non-numeric and overflowing texts give the default 40. Blanks around a number
// are ignored, and numbers are clamped to 0..500, so -3 loads as 0 and 100000 as 500.
void tst_ProfileStore::previewLinesLoad_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("lines");
    QTest::newRow("missing: stored before previews") << false << QString() << 40;
    QTest::newRow("0: headers only") << true << "0" << 0;
    QTest::newRow("120") << true << "120" << 120;
    QTest::newRow("blanks around") << true << " 7 " << 7;
    QTest::newRow("empty") << true << QString() << 40;
    QTest::newRow("not a number") << true << "forty" << 40;
    QTest::newRow("negative") << true << "-3" << 0;
    QTest::newRow("above the bound") << true << "100000" << 500;
    QTest::newRow("beyond any integer") << true << "99999999999999" << 40;
}

void tst_ProfileStore::previewLinesLoad()
{
    QFETCH(bool, present);
    QFETCH(QString, stored);
    QFETCH(int, lines);
    RegistryTree tree;
    storeValues(tree, {{QStringLiteral("EmailHost"), QStringLiteral("pop.example.org")}});
    if (present)
        tree.setValue(kHomeKey, QStringLiteral("PreviewLines"), stored);
    ProfileStore store(tree, ProfileScrambler(kKey));
    ProfileSettings settings;
    // 3 is in no row's result, so each row proves the load set the value.
    settings.PreviewLines = 3; // a value from the profile before
    store.LoadProfile(QStringLiteral("Home"), &settings);
    QCOMPARE(settings.PreviewLines, lines);
}

// Defaults and bounds are as the rows show. JunkThreshold defaults to 90, clamped to 1..100.
// LearnFromDecisions is on unless stored "0". Watch is off unless stored "1". WatchInterval
// defaults to 15, clamped to 5..1440. An unreadable number or flag loads as the default.
void tst_ProfileStore::optionalValuesLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("stored");
    // The named value as it loads (a flag as 0 or 1); every other one
    // loads as its default.
    QTest::addColumn<int>("loaded");
    // Stored before junk learning or watching existed: the defaults.
    QTest::newRow("threshold missing") << "JunkThreshold" << false << QString() << 90;
    QTest::newRow("threshold 75") << "JunkThreshold" << true << " 75 " << 75;
    QTest::newRow("threshold 0") << "JunkThreshold" << true << "0" << 1;
    QTest::newRow("threshold above 100") << "JunkThreshold" << true << "250" << 100;
    QTest::newRow("threshold not a number") << "JunkThreshold" << true << "high" << 90;
    QTest::newRow("learning off") << "LearnFromDecisions" << true << "0" << 0;
    QTest::newRow("learning on") << "LearnFromDecisions" << true << "1" << 1;
    QTest::newRow("learning unreadable") << "LearnFromDecisions" << true << "no" << 1;
    QTest::newRow("watch missing") << "Watch" << false << QString() << 0;
    QTest::newRow("watched") << "Watch" << true << "1" << 1;
    QTest::newRow("not watched") << "Watch" << true << "0" << 0;
    QTest::newRow("watch unreadable") << "Watch" << true << "yes" << 0;
    QTest::newRow("interval missing") << "WatchInterval" << false << QString() << 15;
    QTest::newRow("interval 30") << "WatchInterval" << true << " 30 " << 30;
    QTest::newRow("interval below the least") << "WatchInterval" << true << "1" << 5;
    QTest::newRow("interval negative") << "WatchInterval" << true << "-20" << 5;
    QTest::newRow("interval beyond a day") << "WatchInterval" << true << "100000" << 1440;
    QTest::newRow("interval not a number") << "WatchInterval" << true << "often" << 15;
}

void tst_ProfileStore::optionalValuesLoad()
{
    QFETCH(QString, name);
    QFETCH(bool, present);
    QFETCH(QString, stored);
    QFETCH(int, loaded);
    RegistryTree tree;
    storeValues(tree, {{QStringLiteral("EmailHost"), QStringLiteral("pop.example.org")}});
    if (present)
        tree.setValue(kHomeKey, name, stored);
    ProfileStore store(tree, ProfileScrambler(kKey));
    const ProfileSettings defaults;
    // Maps each optional value's name to its field, with flags as 0 or 1, so all four are compared
    // at once.
    const auto values = [](const ProfileSettings &s) {
        return QMap<QString, int>{{QStringLiteral("JunkThreshold"), s.JunkThreshold},
                                  {QStringLiteral("LearnFromDecisions"), s.LearnFromDecisions},
                                  {QStringLiteral("Watch"), s.Watch},
                                  {QStringLiteral("WatchInterval"), s.WatchInterval}};
    };
    // Starts from the defaults and changes only the row's value: loading one value must leave the
    // others at their defaults.
    QMap<QString, int> expected = values(defaults);
    expected[name] = loaded;
    // Values from the profile before, none of them what loads.
    ProfileSettings settings;
    settings.JunkThreshold = 50;
    // Each start value differs from what must load. 50 and 60 are in no row's result, and the
    // flags are the opposite of the expected ones.
    settings.LearnFromDecisions = !expected.value(QStringLiteral("LearnFromDecisions"));
    settings.Watch = !expected.value(QStringLiteral("Watch"));
    settings.WatchInterval = 60;
    store.LoadProfile(QStringLiteral("Home"), &settings);
    QCOMPARE(values(settings), expected);
}

void tst_ProfileStore::passwordInTheKeyringLeavesNothingInTheStore()
{
    RegistryTree tree;
    ProfileStore store(tree, ProfileScrambler(kKey));
    ProfileSettings saved;
    saved.EmailHost = QStringLiteral("pop.example.org");
    saved.EmailUserId = QStringLiteral("ann");
    saved.EmailPassword = QStringLiteral("s3cret");
    // Given in lower case; the store saves a known mechanism in upper case.
    saved.Authentication = QStringLiteral("cram-md5");
    // Kept scrambled, as always: no value says so.
    QCOMPARE(store.saveProfile(QStringLiteral("Home"), saved), RegResult::Success);
    QString stored;
    // With PasswordStore empty, saveProfile writes no PasswordStore value at all.
    QCOMPARE(tree.queryValue(kHomeKey, QStringLiteral("PasswordStore"), &stored, 256),
             RegResult::NotFound);
    QCOMPARE(tree.queryValue(kHomeKey, QStringLiteral("Authentication"), &stored, 256),
             RegResult::Success);
    QCOMPARE(stored, QStringLiteral("CRAM-MD5"));

    saved.PasswordStore = QStringLiteral("keyring");
    QCOMPARE(store.saveProfile(QStringLiteral("Home"), saved), RegResult::Success);
    // With the password in the keyring, the store's EmailPassword reads back empty, so no
    // scrambled copy remains there.
    store.readText(kHomeKey, QStringLiteral("EmailPassword"), &stored);
    QCOMPARE(stored, QString());
    store.readText(kHomeKey, QStringLiteral("PasswordStore"), &stored);
    QCOMPARE(stored, QStringLiteral("keyring"));
    ProfileSettings loaded;
    store.LoadProfile(QStringLiteral("Home"), &loaded);
    QVERIFY(loaded.passwordInKeyring());
    QVERIFY(loaded.EmailPassword.isEmpty()); // read from the keyring when needed
    QCOMPARE(loaded.Authentication, QStringLiteral("CRAM-MD5"));

    // Back in the store (no keyring answered): said so, and scrambled.
    saved.PasswordStore.clear();
    QCOMPARE(store.saveProfile(QStringLiteral("Home"), saved), RegResult::Success);
    store.readText(kHomeKey, QStringLiteral("PasswordStore"), &stored);
    // PasswordStore reads back empty, so the next load takes the password from the store again and
    // unscrambles it.
    QCOMPARE(stored, QString());
    store.LoadProfile(QStringLiteral("Home"), &loaded);
    QVERIFY(!loaded.passwordInKeyring());
    QCOMPARE(loaded.EmailPassword, QStringLiteral("s3cret"));
}

// Rows store Authentication and PasswordStore, or leave them out with "-". Known mechanisms load
// in upper case; an unknown or missing one loads as "Automatic". Only "keyring", in any case,
// moves the password to the keyring, and then the stored scrambled "pw" is not loaded.
void tst_ProfileStore::signInAndPasswordStoreLoad_data()
{
    QTest::addColumn<QString>("authentication"); // "-": missing
    QTest::addColumn<QString>("passwordStore");  // "-": missing
    QTest::addColumn<QString>("loadedAuthentication");
    QTest::addColumn<bool>("inKeyring");
    QTest::addColumn<QString>("password");
    QTest::newRow("stored before both existed") << "-"
                                                << "-"
                                                << "Automatic" << false << "pw";
    QTest::newRow("named mechanism") << "scram-sha-256"
                                     << ""
                                     << "SCRAM-SHA-256" << false << "pw";
    QTest::newRow("unknown mechanism") << "KERBEROS"
                                       << "-"
                                       << "Automatic" << false << "pw";
    QTest::newRow("keyring") << "Password"
                             << "Keyring"
                             << "Password" << true << "";
    QTest::newRow("anything else is the store") << "-"
                                                << "wallet"
                                                << "Automatic" << false << "pw";
}

void tst_ProfileStore::signInAndPasswordStoreLoad()
{
    QFETCH(QString, authentication);
    QFETCH(QString, passwordStore);
    QFETCH(QString, loadedAuthentication);
    QFETCH(bool, inKeyring);
    QFETCH(QString, password);
    RegistryTree tree;
    storeValues(tree, {{QStringLiteral("EmailHost"), QStringLiteral("pop.example.org")},
                       {QStringLiteral("EmailPassword"), ProfileScrambler(kKey).Scramble("pw")}});
    if (authentication != QLatin1String("-"))
        tree.setValue(kHomeKey, QStringLiteral("Authentication"), authentication);
    if (passwordStore != QLatin1String("-"))
        tree.setValue(kHomeKey, QStringLiteral("PasswordStore"), passwordStore);
    ProfileStore store(tree, ProfileScrambler(kKey));
    ProfileSettings settings;
    // Both fields start at values no row loads, so each row proves they were replaced, even when
    // nothing is stored.
    settings.Authentication = QStringLiteral("APOP"); // from the profile before
    settings.PasswordStore = QStringLiteral("keyring");
    store.LoadProfile(QStringLiteral("Home"), &settings);
    QCOMPARE(settings.Authentication, loadedAuthentication);
    QCOMPARE(settings.passwordInKeyring(), inKeyring);
    QCOMPARE(settings.EmailPassword, password);
}

// A stored fingerprint loads only when the text is a fingerprint and TrustedCertificateHost names
// the profile's EmailHost, compared without regard to case. It loads in upper case; otherwise both
// values load empty.
void tst_ProfileStore::trustedCertificateLoadsOnlyForItsHost_data()
{
    QTest::addColumn<QString>("fingerprint");
    QTest::addColumn<QString>("trustedHost");
    QTest::addColumn<QString>("loaded");
    QTest::newRow("for the server") << kFingerprint << "pop.example.org" << kFingerprint;
    QTest::newRow("host in other case") << kFingerprint << "POP.Example.ORG" << kFingerprint;
    QTest::newRow("lower-case fingerprint")
        << kFingerprint.toLower() << "pop.example.org" << kFingerprint;
    QTest::newRow("for another host") << kFingerprint << "mail.example.org" << QString();
    QTest::newRow("for no host") << kFingerprint << QString() << QString();
    QTest::newRow("not a fingerprint") << "trust me"
                                       << "pop.example.org" << QString();
}

void tst_ProfileStore::trustedCertificateLoadsOnlyForItsHost()
{
    QFETCH(QString, fingerprint);
    QFETCH(QString, trustedHost);
    QFETCH(QString, loaded);
    RegistryTree tree;
    storeValues(tree, {{QStringLiteral("EmailHost"), QStringLiteral("pop.example.org")},
                       {QStringLiteral("TrustedCertificate"), fingerprint},
                       {QStringLiteral("TrustedCertificateHost"), trustedHost}});
    ProfileStore store(tree, ProfileScrambler(kKey));
    ProfileSettings settings;
    store.LoadProfile(QStringLiteral("Home"), &settings);
    QCOMPARE(settings.TrustedCertificate, loaded);
    // hasTrustedCertificate and trustsCertificate must agree with what loaded.
    QCOMPARE(settings.hasTrustedCertificate(), !loaded.isEmpty());
    QCOMPARE(settings.trustsCertificate(QStringLiteral("pop.example.org"), kFingerprint),
             !loaded.isEmpty());
    if (loaded.isEmpty())
        QCOMPARE(settings.TrustedCertificateHost, QString());
}

void tst_ProfileStore::trustIsBoundToTheServer()
{
    ProfileSettings s;
    s.EmailHost = QStringLiteral("pop.example.org");
    // trustCertificate stores the fingerprint in upper case and binds it to the current EmailHost.
    s.trustCertificate(kFingerprint.toLower());
    QCOMPARE(s.TrustedCertificate, kFingerprint);
    QCOMPARE(s.TrustedCertificateHost, QStringLiteral("pop.example.org"));
    QVERIFY(s.trustsCertificate(QStringLiteral("pop.example.org"), kFingerprint));
    // Host and fingerprint are both compared without regard to case.
    QVERIFY(s.trustsCertificate(QStringLiteral("POP.EXAMPLE.ORG"), kFingerprint.toLower()));
    QVERIFY(!s.trustsCertificate(QStringLiteral("mail.example.org"), kFingerprint));
    // A fingerprint that differs in its first character, or an empty one, is not trusted.
    QVERIFY(!s.trustsCertificate(QStringLiteral("pop.example.org"),
                                 QString(kFingerprint).replace(0, 1, QLatin1Char('1'))));
    QVERIFY(!s.trustsCertificate(QStringLiteral("pop.example.org"), QString()));

    // Another server name: the certificate vouches for nothing any more.
    s.EmailHost = QStringLiteral("mail.example.org");
    QVERIFY(!s.hasTrustedCertificate());
    QVERIFY(!s.trustsCertificate(QStringLiteral("mail.example.org"), kFingerprint));
    QVERIFY(!s.trustsCertificate(QStringLiteral("pop.example.org"), kFingerprint));
    // dropTrustForOtherHost then clears both the fingerprint and its host.
    s.dropTrustForOtherHost();
    QCOMPARE(s.TrustedCertificate, QString());
    QCOMPARE(s.TrustedCertificateHost, QString());

    // No server, nothing to trust it for.
    s.EmailHost.clear();
    s.trustCertificate(kFingerprint);
    QVERIFY(!s.hasTrustedCertificate());
    QVERIFY(!s.trustsCertificate(QString(), kFingerprint));

    s.EmailHost = QStringLiteral("pop.example.org");
    s.trustCertificate(kFingerprint);
    // forgetCertificate removes the trust while the host stays the same.
    s.forgetCertificate();
    QVERIFY(!s.trustsCertificate(QStringLiteral("pop.example.org"), kFingerprint));
}

void tst_ProfileStore::saveDropsTheTrustOfAnotherHost()
{
    RegistryTree tree;
    ProfileStore store(tree, ProfileScrambler(kKey));
    ProfileSettings s;
    s.EmailHost = QStringLiteral("pop.example.org");
    // Trust is given for pop.example.org, then the host changes, so the profile being saved holds
    // a fingerprint for another host.
    s.trustCertificate(kFingerprint);
    s.EmailHost = QStringLiteral("mail.example.org");
    QCOMPARE(store.saveProfile(QStringLiteral("Home"), s), RegResult::Success);
    for (const char *name : {"TrustedCertificate", "TrustedCertificateHost"}) {
        // Starting from "unread" proves the query wrote an empty text: both values are saved
        // empty, not left out.
        QString stored = QStringLiteral("unread");
        QCOMPARE(tree.queryValue(kHomeKey, QLatin1String(name), &stored, 256), RegResult::Success);
        QCOMPARE(stored, QString());
    }
    ProfileSettings loaded;
    store.LoadProfile(QStringLiteral("Home"), &loaded);
    QCOMPARE(loaded.EmailHost, QStringLiteral("mail.example.org"));
    QVERIFY(!loaded.trustsCertificate(QStringLiteral("mail.example.org"), kFingerprint));
}

void tst_ProfileStore::loadReadsUserIdUnderEitherCase()
{
    RegistryTree tree;
    tree.createKey(QStringLiteral("Software\\Trawlet\\Home"), QString(), true);
    // The value name differs from "EmailUserId" only in case, and it still loads.
    tree.setValue(QStringLiteral("Software\\Trawlet\\Home"), QStringLiteral("EmailUserid"),
                  QStringLiteral("ann"));
    ProfileStore store(tree, ProfileScrambler(kKey));
    ProfileSettings loaded;
    store.LoadProfile(QStringLiteral("Home"), &loaded);
    QCOMPARE(loaded.EmailUserId, QStringLiteral("ann"));
    QCOMPARE(loaded.EmailPassword, QString()); // empty stays empty, not unscrambled
}

void tst_ProfileStore::loadValueLengthLimit_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("loads");
    // A value of 255 characters loads and one of 256 does not. The over-long value loads as empty,
    // replacing "old", rather than being cut short.
    QTest::newRow("255") << 255 << true;
    QTest::newRow("256") << 256 << false;
}

void tst_ProfileStore::loadValueLengthLimit()
{
    QFETCH(int, length);
    QFETCH(bool, loads);
    RegistryTree tree;
    tree.createKey(QStringLiteral("Software\\Trawlet\\Home"), QString(), true);
    const QString host(length, QLatin1Char('h'));
    tree.setValue(QStringLiteral("Software\\Trawlet\\Home"), QStringLiteral("EmailHost"), host);
    ProfileStore store(tree, ProfileScrambler(kKey));
    ProfileSettings loaded;
    loaded.EmailHost = QStringLiteral("old");
    store.LoadProfile(QStringLiteral("Home"), &loaded);
    QCOMPARE(loaded.EmailHost, loads ? host : QString());
}

void tst_ProfileStore::loadKeepsSettingsWhenKeyCannotBeOpened()
{
    RegistryTree tree;
    // A read-only tree cannot create the missing key, so LoadProfile fails. Unlike a missing
    // profile in a writable tree, the settings are then left as they were, not reset.
    tree.setReadOnly(true);
    ProfileStore store(tree, ProfileScrambler(kKey));
    ProfileSettings settings{QStringLiteral("h"), QStringLiteral("u"), QStringLiteral("p"),
                             QString(),           QString(),           QString()};
    const ProfileSettings before = settings;
    QVERIFY(store.LoadProfile(QStringLiteral("Absent"), &settings) != RegResult::Success);
    QCOMPARE(settings, before);
}

void tst_ProfileStore::lastProfileCreatedEmpty()
{
    RegistryTree tree;
    ProfileStore store(tree, ProfileScrambler(kKey));
    // openProductKey creates the product key, with an empty "Last Profile" value.
    QCOMPARE(store.openProductKey(), RegResult::Success);
    QString last = QStringLiteral("x");
    // readLastProfile fails while the value is empty, though the value itself exists: the
    // queryValue below succeeds (0) and reads an empty text.
    QVERIFY(store.readLastProfile(&last) != RegResult::Success);
    QString value = QStringLiteral("x");
    QCOMPARE(
        tree.queryValue(ProfileStore::kProductKey, QStringLiteral("Last Profile"), &value, 256), 0);
    QCOMPARE(value, QString());
    QCOMPARE(store.writeLastProfile(QStringLiteral("Home")), RegResult::Success);
    QCOMPARE(store.readLastProfile(&last), RegResult::Success);
    QCOMPARE(last, QStringLiteral("Home"));
}

void tst_ProfileStore::listAndDelete()
{
    RegistryTree tree;
    ProfileStore store(tree, ProfileScrambler(kKey));
    store.openProductKey();
    // The names are saved unsorted and with mixed case.
    for (const char *name : {"Work", "home", "Club"})
        store.saveProfile(QLatin1String(name), ProfileSettings());
    // profileNames lists them ordered without regard to case, so "home" sits between "Club" and
    // "Work".
    QCOMPARE(store.profileNames(), QStringList({"Club", "home", "Work"}));
    QCOMPARE(store.deleteProfile(QStringLiteral("home")), RegResult::Success);
    QCOMPARE(store.profileNames(), QStringList({"Club", "Work"}));
    // Deleting a profile that is already gone answers NotFound.
    QCOMPARE(store.deleteProfile(QStringLiteral("home")), RegResult::NotFound);
}

// A name is refused if it holds a slash, a backslash, a tab or a newline, or is "." or "..".
// Blanks, wildcards and dots inside a name are allowed.
void tst_ProfileStore::profileNameProblems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << QStringLiteral("Home") << false;
    QTest::newRow("spaces and symbols") << QStringLiteral("My * mail?") << false;
    QTest::newRow("dots inside") << QStringLiteral("a..b") << false;
    QTest::newRow("slash") << QStringLiteral("a/b") << true;
    QTest::newRow("backslash") << QStringLiteral("a\\b") << true;
    QTest::newRow("dot") << QStringLiteral(".") << true;
    QTest::newRow("dot dot") << QStringLiteral("..") << true;
    QTest::newRow("tab") << QStringLiteral("a\tb") << true;
    QTest::newRow("newline") << QStringLiteral("a\nb") << true;
}

void tst_ProfileStore::profileNameProblems()
{
    QFETCH(QString, name);
    QFETCH(bool, refused);
    // problem returns an empty text for an accepted name and a description otherwise.
    QCOMPARE(!ProfileName::problem(name).isEmpty(), refused);
}

void tst_ProfileStore::installedKeyIsValid()
{
    TempHome home; // loads the installation settings beside the test
    // The scrambler key from the installation settings must itself be a valid key.
    QVERIFY(InstallSettings::isValidScramblerKey(InstallSettings::current().scramblerKey));
    // A key with one lower-case letter, or one character short (14), is refused.
    QVERIFY(!InstallSettings::isValidScramblerKey(QStringLiteral("7k2Q9XM4TB8W3RZ")));
    QVERIFY(!InstallSettings::isValidScramblerKey(QStringLiteral("7K2Q9XM4TB8W3R")));
}

QTEST_GUILESS_MAIN(tst_ProfileStore)
#include "tst_profilestore.moc"
