// The profile store's layout and the password scrambler.

#include "InstallSettings.h"
#include "ProfileName.h"
#include "ProfileStore.h"
#include "RegistryTree.h"
#include "TempHome.h"

#include <QTest>

namespace {
const QString kKey = QStringLiteral("7K2Q9XM4TB8W3RZ");
}

class tst_ProfileStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scrambleRoundTrip_data();
    void scrambleRoundTrip();
    void scrambleUsesKeyCyclically();
    void refusesPasswordsThatCannotRoundTrip();
    void unscrambleRejectsForeignText();
    void loadMissingProfileCreatesEmptyKey();
    void saveAndLoad();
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
    QCOMPARE(scrambled.size(), plain.size());
    if (!plain.isEmpty())
        QVERIFY(scrambled != plain);
    for (QChar c : scrambled)
        QVERIFY(c.unicode() >= 80 && c.unicode() <= 216);
    QCOMPARE(scrambler.Unscramble(scrambled).value_or(QStringLiteral("<none>")), plain);
}

void tst_ProfileStore::scrambleUsesKeyCyclically()
{
    const ProfileScrambler scrambler(kKey);
    const QString plain(16, QLatin1Char('A'));
    const QString scrambled = scrambler.Scramble(plain);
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
    QVERIFY(!scrambler.canScramble(QStringLiteral("\u00c9")));
    QVERIFY(!scrambler.canScramble(QStringLiteral("caf\u00e9"))); // 233 + 'Q' (81)
    QVERIFY(!scrambler.canScramble(QStringLiteral("\u20ac")));
}

void tst_ProfileStore::unscrambleRejectsForeignText()
{
    const ProfileScrambler scrambler(kKey);
    QVERIFY(!scrambler.Unscramble(QStringLiteral("!")).has_value()); // below the key's code
    QVERIFY(!scrambler.Unscramble(QStringLiteral("\u0100")).has_value());
}

void tst_ProfileStore::loadMissingProfileCreatesEmptyKey()
{
    RegistryTree tree;
    ProfileStore store(tree, ProfileScrambler(kKey));
    ProfileSettings settings{QStringLiteral("h"), QStringLiteral("u"), QStringLiteral("p"),
                             QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("995")};
    store.LoadProfile(QStringLiteral("Nobody"), &settings);
    QCOMPARE(settings, ProfileSettings());
    QCOMPARE(tree.openKey(QStringLiteral("Software\\Trawlet\\Nobody")), RegResult::Success);
    QCOMPARE(tree.keys().last().className, QStringLiteral("Trawlet"));
    QVERIFY(tree.keys().last().values.isEmpty());
}

void tst_ProfileStore::saveAndLoad()
{
    TempHome home;
    RegistryTree tree;
    ProfileStore store(tree, ProfileScrambler(kKey));
    const ProfileSettings saved{QStringLiteral("pop.example.org"),
                                QStringLiteral("ann"),
                                QStringLiteral("s3cret pass"),
                                QStringLiteral("thunderbird -mail"),
                                QString(),
                                QStringLiteral("1110")};
    QCOMPARE(store.saveProfile(QStringLiteral("Home"), saved), RegResult::Success);
    QString stored;
    store.readText(QStringLiteral("Software\\Trawlet\\Home"), QStringLiteral("EmailPassword"),
                   &stored);
    QCOMPARE(stored, ProfileScrambler(kKey).Scramble(saved.EmailPassword));
    QVERIFY(stored != saved.EmailPassword);
    ProfileSettings loaded;
    store.LoadProfile(QStringLiteral("home"), &loaded);
    QCOMPARE(loaded, saved);
}

void tst_ProfileStore::loadReadsUserIdUnderEitherCase()
{
    RegistryTree tree;
    tree.createKey(QStringLiteral("Software\\Trawlet\\Home"), QString(), true);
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
    QCOMPARE(store.openProductKey(), RegResult::Success);
    QString last = QStringLiteral("x");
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
    for (const char *name : {"Work", "home", "Club"})
        store.saveProfile(QLatin1String(name), ProfileSettings());
    QCOMPARE(store.profileNames(), QStringList({"Club", "home", "Work"}));
    QCOMPARE(store.deleteProfile(QStringLiteral("home")), RegResult::Success);
    QCOMPARE(store.profileNames(), QStringList({"Club", "Work"}));
    QCOMPARE(store.deleteProfile(QStringLiteral("home")), RegResult::NotFound);
}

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
    QCOMPARE(!ProfileName::problem(name).isEmpty(), refused);
}

void tst_ProfileStore::installedKeyIsValid()
{
    TempHome home; // loads the installation settings beside the test
    QVERIFY(InstallSettings::isValidScramblerKey(InstallSettings::current().scramblerKey));
    QVERIFY(!InstallSettings::isValidScramblerKey(QStringLiteral("7k2Q9XM4TB8W3RZ")));
    QVERIFY(!InstallSettings::isValidScramblerKey(QStringLiteral("7K2Q9XM4TB8W3R")));
}

QTEST_GUILESS_MAIN(tst_ProfileStore)
#include "tst_profilestore.moc"
