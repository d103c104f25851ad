// Bringing accounts over: what the fixture home's Thunderbird profiles,
// mpop and fetchmail files hold, read strictly; the profiles' names;
// mailboxes already set up; the profiles written, never over another and
// never with a password.

#include "AccountImport.h"
#include "FetchmailConfig.h"
#include "ImportFixture.h"
#include "InstallSettings.h"
#include "MpopConfig.h"
#include "PrefsJs.h"
#include "ProfileContext.h"
#include "RegistryFile.h"
#include "TempHome.h"
#include "ThunderbirdAccounts.h"
#include "TrustedSenders.h"

#include <QTest>

namespace {

// A found account in one line, as a test reads it.
QString line(const FoundAccount &a)
{
    // Joins a found account's fields with " | ": source, account, then either "skipped: " and the
    // reason, or host with ":port" when set, security, user, authentication, client command,
    // "unchecked" when flagged, and the note. An empty client command still takes a field, so a
    // fetchmail account with no note ends in "Automatic | ".
    const ProfileSettings &s = a.settings;
    QString auth = s.Authentication;
    // The provider follows the method after a blank, giving "OAuth2 Google".
    if (!s.OAuthProvider.isEmpty())
        auth += QLatin1Char(' ') + s.OAuthProvider;
    QStringList parts = {a.sourceText, a.account};
    if (!a.canImport())
        return (parts << QStringLiteral("skipped: ") + a.skipped).join(QStringLiteral(" | "));
    parts << s.EmailHost + (s.Port.isEmpty() ? QString() : QLatin1Char(':') + s.Port) << s.Security
          << s.EmailUserId << auth << s.EmailClient;
    if (a.offeredUnchecked)
        parts << QStringLiteral("unchecked");
    if (!a.note.isEmpty())
        parts << a.note;
    return parts.join(QStringLiteral(" | "));
}

QStringList lines(const QList<FoundAccount> &accounts)
{
    QStringList out;
    for (const FoundAccount &a : accounts)
        out << line(a);
    return out;
}

// The note expected on fetchmail accounts whose STARTTLS setting is carried over.
const QString kStartTlsNote =
    QStringLiteral("fetchmail used STARTTLS where the server offered it; here it is required.");

} // namespace

class TestAccountImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fixtureHome();
    void prefsStatements_data();
    void prefsStatements();
    void hostilePrefs_data();
    void hostilePrefs();
    void profileNames_data();
    void profileNames();
    void planLeavesOutWhatIsSetUp();
    void importWritesNewProfilesOnly();
};

// Every account the fixture home holds, in the order find returns them, with each skipped one and
// its reason; here the fetchmail rows expect an empty client command.
void TestAccountImport::fixtureHome()
{
    ImportFixture fixture;
    ImportPlaces places{fixture.home(), fixture.path(QStringLiteral(".config"))};
    const ClientPrograms clients{QStringLiteral("/usr/bin/thunderbird"), true, false};
    const FoundAccounts found = AccountImport::find(places, clients);
    const QString tb = QStringLiteral("Thunderbird (default)");
    const QStringList expected = {
        tb + " | Ann at Example | pop.example.net | SSL/TLS | ann | Password | "
             "/usr/bin/thunderbird -P default",
        tb + " | Ann's IMAP | skipped: IMAP: only POP3 mailboxes are read",
        tb + " | ann.lee@gmail.com | pop.gmail.com | SSL/TLS | ann.lee@gmail.com | OAuth2 Google | "
             "/usr/bin/thunderbird -P default",
        tb + QString::fromUtf8(" | Café / \"Bar\" \U0001F600 | mail.example.org | STARTTLS | bob | "
                               "Automatic | /usr/bin/thunderbird -P default"),
        tb + " | Other OAuth | pop.oauth.example | STARTTLS | carol | Automatic | "
             "/usr/bin/thunderbird -P default | It signed in with OAuth2: set up its provider in "
             "the profile's settings.",
        "Thunderbird (work) | Work | pop.work.example:1110 | STARTTLS | ann@work.example | "
        "Automatic | /usr/bin/thunderbird -P work",
        "Thunderbird (work) | Work News | skipped: newsgroups: only POP3 mailboxes are read",
        "mpop | home | pop.home.example | STARTTLS | ann | Automatic | mpop home",
        "mpop | isp | mail.isp.example | SSL/TLS | ann | CRAM-MD5 | mpop isp",
        "mpop | plain | pop.plain.example:1110 | None | ann plain | Password | mpop plain",
        "fetchmail | pop.fm.example | pop.fm.example | SSL/TLS | ann | Automatic | ",
        "fetchmail | joe@label.example | pop.real.example | STARTTLS | joe | CRAM-MD5 |  | " +
            kStartTlsNote,
        "fetchmail | jim@label.example | pop.real.example | None | jim | CRAM-MD5 | ",
        "fetchmail | old.example | old.example | STARTTLS | ann | Automatic |  | unchecked | "
        "fetchmail skips it.",
        "fetchmail | imap.fm.example | skipped: IMAP: only POP3 mailboxes are read",
        "fetchmail | auto.example | auto.example | STARTTLS | bobby | Automatic |  | " +
            kStartTlsNote + " fetchmail chose the protocol itself: set up as POP3.",
    };
    const QStringList got = lines(found.accounts);
    // Running to the longer list and using value(), which gives an empty string past the end,
    // makes a missing or extra account fail at its own index, showing both texts.
    for (qsizetype i = 0; i < std::max(got.size(), expected.size()); ++i)
        QCOMPARE(got.value(i), expected.value(i));
    // The four statements of the default profile's prefs.js that break the
    // rules are said; the rest of the file is read.
    QCOMPARE(found.problems, QStringList{fixture.thunderbirdProfile("a1b2c3.default") +
                                         "/prefs.js: 4 lines could not be read and were left out"});
    // Account ids are the accounts' own; the profile folder goes with the
    // Thunderbird ones, for their address books.
    QCOMPARE(found.accounts.first().thunderbirdProfileDir,
             fixture.thunderbirdProfile("a1b2c3.default"));
}

void TestAccountImport::prefsStatements_data()
{
    QTest::addColumn<QByteArray>("text");
    // "malformed" is the count of statements the parser rejected.
    QTest::addColumn<QString>("value"); // of mail.server.s.x; "-" when not kept
    QTest::addColumn<int>("malformed");

    QTest::newRow("string") << QByteArray("user_pref(\"mail.server.s.x\", \"a b\");") << "a b" << 0;
    QTest::newRow("single quotes")
        << QByteArray("user_pref('mail.server.s.x', 'it\\'s');") << "it's" << 0;
    QTest::newRow("escapes") << QByteArray(
                                    "user_pref(\"mail.server.s.x\", \"\\x41\\u00e9\\\\\\n\");")
                             << QString::fromUtf8("Aé\\\n") << 0;
    // The two escaped halves combine into one character.
    QTest::newRow("surrogate pair")
        << QByteArray("user_pref(\"mail.server.s.x\", \"\\ud83d\\ude00\");")
        << QString::fromUtf8("\U0001F600") << 0;
    // A high half not followed by a low one becomes U+FFFD, and the statement still counts as
    // read.
    QTest::newRow("lone surrogate") << QByteArray("user_pref(\"mail.server.s.x\", \"\\ud83dx\");")
                                    << QString::fromUtf8("\xEF\xBF\xBDx") << 0;
    QTest::newRow("number") << QByteArray("user_pref(\"mail.server.s.x\", -12);") << "-12" << 0;
    QTest::newRow("truth") << QByteArray("user_pref(\"mail.server.s.x\", true);") << "true" << 0;
    // Blanks, a block comment, a line break inside the call and a trailing "#" comment are all
    // accepted.
    QTest::newRow("blanks and comments")
        << QByteArray("  user_pref ( /* c */ \"mail.server.s.x\" ,\n 7 ) ; # end") << "7" << 0;
    QTest::newRow("later wins")
        << QByteArray("user_pref(\"mail.server.s.x\", 1);\nuser_pref(\"mail.server.s.x\", 2);")
        << "2" << 0;
    // A key outside the asked prefix is neither kept nor counted malformed.
    QTest::newRow("not asked for") << QByteArray("user_pref(\"browser.x\", 1);") << "-" << 0;
    QTest::newRow("unknown escape")
        << QByteArray("user_pref(\"mail.server.s.x\", \"\\q\");") << "-" << 1;
    // A raw line break inside a string spoils that statement only; reading resumes, so the next
    // one's 3 is kept.
    QTest::newRow("line break in string")
        << QByteArray(
               "user_pref(\"mail.server.s.x\", \"a\nb\");\nuser_pref(\"mail.server.s.x\", 3);")
        << "3" << 1;
    QTest::newRow("bad hex") << QByteArray("user_pref(\"mail.server.s.x\", \"\\u12g4\");") << "-"
                             << 1;
    // Nineteen digits are too many, so the statement is rejected.
    QTest::newRow("number too long")
        << QByteArray("user_pref(\"mail.server.s.x\", 1234567890123456789);") << "-" << 1;
    QTest::newRow("word after number")
        << QByteArray("user_pref(\"mail.server.s.x\", 12ab);") << "-" << 1;
    // Only user_pref statements are read; any other call counts as malformed.
    QTest::newRow("other function") << QByteArray("lockPref(\"mail.server.s.x\", 1);") << "-" << 1;
    QTest::newRow("statement in a comment")
        << QByteArray("/* user_pref(\"mail.server.s.x\", 1); */") << "-" << 0;
    // An unclosed comment swallows the rest of the text without being counted malformed.
    QTest::newRow("unterminated comment")
        << QByteArray("/* user_pref(\"mail.server.s.x\", 1);") << "-" << 0;
    // A value one character past kMaxStringLength is dropped, yet not counted malformed.
    QTest::newRow("value too long") << QByteArray("user_pref(\"mail.server.s.x\", \"") +
                                           QByteArray(PrefsJs::kMaxStringLength + 1, 'a') + "\");"
                                    << "-" << 0;
}

void TestAccountImport::prefsStatements()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, value);
    QFETCH(int, malformed);
    // Only keys under "mail.server." are asked for; asText gives each kind of value as text, so
    // -12 reads "-12" and true reads "true".
    const PrefsRead read = PrefsJs::parse(text, {QStringLiteral("mail.server.")});
    const QString key = QStringLiteral("mail.server.s.x");
    QCOMPARE(read.prefs.contains(key) ? read.prefs.value(key).asText() : QStringLiteral("-"),
             value);
    QCOMPARE(read.malformed, malformed);
}

void TestAccountImport::hostilePrefs_data()
{
    QTest::addColumn<QByteArray>("text");
    // The count of accounts expected, or -1 where the kept preferences fill up and the account cap
    // is reached.
    QTest::addColumn<int>("accounts");

    // A complete POP3 account in four statements, which each hostile input precedes or follows.
    const QByteArray account = "user_pref(\"mail.accountmanager.accounts\", \"a1\");\n"
                               "user_pref(\"mail.account.a1.server\", \"s1\");\n"
                               "user_pref(\"mail.server.s1.type\", \"pop3\");\n"
                               "user_pref(\"mail.server.s1.hostname\", \"pop.x.example\");\n";
    const qsizetype size = 10 * 1024 * 1024;
    // The account stands before the unclosed string, so it must still be found.
    QTest::newRow("10 MB unterminated string after the account")
        << account + "user_pref(\"mail.server.s1.name\", \"" + QByteArray(size, 'x') << 1;
    QTest::newRow("10 MB of escapes")
        << account + "user_pref(\"mail.server.s1.name\", \"" + QByteArray(size, '\\') << 1;
    // Each escape is six bytes, so size / 6 of them make about 10 MB.
    QTest::newRow("10 MB of unicode escapes in a value")
        << account + "user_pref(\"mail.server.s1.name\", \"" +
               QByteArray("\\u00e9").repeated(size / 6) + "\");"
        << 1;
    QTest::newRow("10 MB of quotes") << QByteArray(size, '"') + account << 1;
    // "user_pref(" is ten bytes, so size / 10 copies make about 10 MB of calls that are opened and
    // never closed.
    QTest::newRow("10 MB of statement starts")
        << QByteArray("user_pref(").repeated(size / 10) + "\n" + account << 1;
    // Two type lines for s1, then 200,000 servers of their own; the row expects the kept
    // preferences to fill up and the account count to stop at kMaxAccounts.
    QTest::newRow("a million servers, bounded")
        << QByteArray("user_pref(\"mail.server.s1.type\", \"pop3\");\n").repeated(2) +
               [] {
                   QByteArray many;
                   for (int i = 0; i < 200000; ++i)
                       many += "user_pref(\"mail.server.k" + QByteArray::number(i) +
                               ".type\", \"imap\");\n";
                   return many;
               }()
        << -1;
}

void TestAccountImport::hostilePrefs()
{
    QFETCH(QByteArray, text);
    QFETCH(int, accounts);
    const PrefsRead read = PrefsJs::parse(text, ThunderbirdAccounts::wantedPrefixes());
    // However large the input, no more than kMaxKept preferences are kept.
    QVERIFY(read.prefs.size() <= PrefsJs::kMaxKept);
    const QList<FoundAccount> found = ThunderbirdAccounts::fromPrefs(
        read, ThunderbirdProfile{QStringLiteral("p"), QStringLiteral("/nowhere"), true}, QString(),
        false);
    // first() is reached only where at least one account is expected, which every non-negative row
    // gives.
    if (accounts >= 0) {
        QCOMPARE(found.size(), accounts);
        QCOMPARE(found.first().settings.EmailHost, QStringLiteral("pop.x.example"));
    } else {
        QVERIFY(read.full);
        QCOMPARE(found.size(), ThunderbirdAccounts::kMaxAccounts);
    }
}

void TestAccountImport::profileNames_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("name");

    QTest::newRow("as it is") << "Work" << QStringList{"Home"} << "Work";
    // Taken names are compared without case; the suffix keeps the wanted name's own case.
    QTest::newRow("taken, case ignored") << "work" << QStringList{"Work"} << "work (2)";
    // "work (2)" is taken too, so the next free number, 3, is used.
    QTest::newRow("taken twice") << "Work" << QStringList{"Work", "work (2)"} << "Work (3)";
    // Slashes and backslashes each become "-".
    QTest::newRow("slashes") << "a/b\\c" << QStringList() << "a-b-c";
    // The literal is split so that "\x01" is not read with the following "c" as one hex escape;
    // the tab becomes a blank, the control character is dropped and the ends are trimmed.
    QTest::newRow("control characters and blanks") << "  a\tb\x01"
                                                      "c  "
                                                   << QStringList() << "a bc";
    QTest::newRow("dot alone") << "." << QStringList() << "Imported";
    // An empty name falls back to "Imported", taken here, so it becomes "Imported (2)".
    QTest::newRow("empty") << "" << QStringList{"Imported"} << "Imported (2)";
    QTest::newRow("long") << QString(100, QLatin1Char('x')) << QStringList()
                          << QString(AccountImport::kMaxNameLength, QLatin1Char('x'));
}

void TestAccountImport::profileNames()
{
    QFETCH(QString, wanted);
    QFETCH(QStringList, taken);
    QFETCH(QString, name);
    QCOMPARE(AccountImport::profileNameFor(wanted, taken), name);
}

void TestAccountImport::planLeavesOutWhatIsSetUp()
{
    // TempHome gives the store and InstallSettings a home of their own.
    TempHome home;
    RegistryTree tree;
    ProfileStore store(tree, ProfileScrambler(InstallSettings::current().scramblerKey));
    ProfileSettings existing;
    // Host and user differ from the mpop home account only in case, yet the plan must find them
    // equal.
    existing.EmailHost = QStringLiteral("POP.home.example");
    existing.EmailUserId = QStringLiteral("Ann");
    QCOMPARE(store.saveProfile(QStringLiteral("Mine"), existing), 0L);
    // The name "home" is taken, though by a profile for no mailbox.
    QCOMPARE(store.saveProfile(QStringLiteral("home"), ProfileSettings()), 0L);

    ImportFixture fixture;
    const FoundAccounts found = AccountImport::find(
        ImportPlaces{fixture.home(), fixture.path(QStringLiteral(".config"))}, ClientPrograms());
    QList<FoundAccount> mpop;
    for (const FoundAccount &a : found.accounts) {
        if (a.source == FoundAccount::Source::Mpop)
            mpop << a;
    }
    // value(1) is the isp account, the second mpop one in the order find returns.
    mpop << mpop.value(1); // the isp account found twice in one import
    const QList<ImportRow> rows = AccountImport::plan(mpop, store);
    QCOMPARE(rows.size(), 4);
    // The home account matches the profile Mine, so its row is not offered.
    QCOMPARE(rows[0].existingProfile, QStringLiteral("Mine"));
    QVERIFY(!rows[0].offered());
    QCOMPARE(rows[1].profileName, QStringLiteral("isp"));
    QCOMPARE(rows[2].profileName, QStringLiteral("plain"));
    // The second isp account is named after the first one planned, so it takes the suffix.
    QCOMPARE(rows[3].profileName, QStringLiteral("isp (2)"));
}

void TestAccountImport::importWritesNewProfilesOnly()
{
    TempHome home;
    // A file-backed store, so the bytes written can be searched at the end.
    RegistryFile file(home.storeFile());
    file.load();
    ProfileStore store(file, ProfileScrambler(InstallSettings::current().scramblerKey));
    ProfileContext context(store);
    ProfileSettings old;
    old.EmailHost = QStringLiteral("pop.old.example");
    old.EmailUserId = QStringLiteral("old");
    QCOMPARE(store.saveProfile(QStringLiteral("Work"), old), 0L);

    ImportFixture fixture;
    // One card with two addresses, in the work profile's address book.
    QVERIFY(fixture.makeThunderbirdBook(
        fixture.thunderbirdProfile("d4e5f6.work") + "/abook.sqlite",
        {{"c1", "PrimaryEmail", "boss@work.example"}, {"c1", "SecondEmail", "boss@home.example"}}));
    const FoundAccounts found =
        AccountImport::find(ImportPlaces{fixture.home(), fixture.path(QStringLiteral(".config"))},
                            ClientPrograms{QStringLiteral("thunderbird"), true, true});
    QList<ImportRow> rows = AccountImport::plan(found.accounts, store);
    QList<ImportRow> chosen;
    for (const ImportRow &row : std::as_const(rows)) {
        if (row.account.account == QLatin1String("Work") ||
            row.account.account == QLatin1String("home") ||
            row.account.account == QLatin1String("pop.fm.example") ||
            row.account.account == QLatin1String("Ann's IMAP"))
            chosen << row;
    }
    QCOMPARE(chosen.size(), 4);
    // Chosen rows keep the plan's order, so the work account comes second, after the IMAP one, and
    // is renamed since Work exists.
    QCOMPARE(chosen[1].profileName, QStringLiteral("Work (2)"));
    // A profile made meanwhile under a chosen name is not written over.
    QCOMPARE(store.saveProfile(QStringLiteral("home"), old), 0L);

    const ImportOutcome outcome = AccountImport::importRows(chosen, context, true);
    // The skipped IMAP row is neither created nor listed as failed.
    QCOMPARE(outcome.created, (QStringList{"Work (2)", "home (2)", "pop.fm.example"}));
    QVERIFY(outcome.failed.isEmpty());
    // The two addresses of the card c1.
    QCOMPARE(outcome.trustedSenders, 2);
    // The context's names show just the profiles the import created.
    QCOMPARE(context.names().stringList(), outcome.created);

    ProfileSettings s;
    // The profiles that existed before keep their old host.
    QVERIFY(store.readStoredProfile(QStringLiteral("Work"), &s));
    QCOMPARE(s.EmailHost, QStringLiteral("pop.old.example"));
    QVERIFY(store.readStoredProfile(QStringLiteral("home"), &s));
    QCOMPARE(s.EmailHost, QStringLiteral("pop.old.example"));
    QVERIFY(store.readStoredProfile(QStringLiteral("Work (2)"), &s));
    QCOMPARE(s.EmailHost, QStringLiteral("pop.work.example"));
    QCOMPARE(s.Port, QStringLiteral("1110"));
    QCOMPARE(s.Security, QStringLiteral("STARTTLS"));
    QCOMPARE(s.EmailClient, QStringLiteral("thunderbird -P work"));
    // The work profile is stored without its password.
    QVERIFY(s.EmailPassword.isEmpty());
    QVERIFY(store.readStoredProfile(QStringLiteral("pop.fm.example"), &s));
    QCOMPARE(s.EmailClient, QStringLiteral("fetchmail pop.fm.example"));

    // The work profile's address book went to its trusted senders.
    TrustedSenders trusted;
    QCOMPARE(trusted.load(TrustedSenders::path(QStringLiteral("Work (2)"))).outcome,
             TrustedSendersRead::Outcome::Read);
    QCOMPARE(trusted.count(), 2);
    // Only the profile from an account with an address book gets trusted senders; home (2) comes
    // from mpop.
    QVERIFY(!QFile::exists(TrustedSenders::path(QStringLiteral("home (2)"))));

    // No password of the files reached the store.
    QFile stored(home.storeFile());
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // The whole store as written, searched for the fixture files' passwords; the host's presence
    // shows the new profiles reached it.
    const QByteArray bytes = stored.readAll();
    QVERIFY(bytes.contains("pop.work.example"));
    QVERIFY(!bytes.contains("secret-fetchmail-password"));
    QVERIFY(!bytes.contains("secret-mpop-password"));
}

QTEST_GUILESS_MAIN(TestAccountImport)
#include "tst_accountimport.moc"
