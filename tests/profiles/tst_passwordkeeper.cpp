// Where a profile's password is kept: read from the keyring only when the
// profile keeps it there, moved there on save when a keyring answers,
// kept scrambled otherwise, and its entry removed with the profile.

#include "PasswordKeeper.h"
#include "ScriptedKeyring.h"

#include <QTest>

using Status = KeyringResult::Status;
// QTest columns of a custom type need it known to Qt's meta-type system; without this declaration,
// addColumn<Status> and QFETCH of a Status would not compile.
Q_DECLARE_METATYPE(Status)

namespace {
// Every profile made here has the same host and user id, so entryFor gives the same keyring entry
// unless a test changes those fields. inKeyring sets PasswordStore to "keyring"; an empty
// PasswordStore keeps the password scrambled in the store.
ProfileSettings profile(bool inKeyring, const QString &password = QString())
{
    ProfileSettings s;
    s.EmailHost = QStringLiteral("pop.example.org");
    s.EmailUserId = QStringLiteral("joe");
    s.EmailPassword = password;
    s.PasswordStore = inKeyring ? QStringLiteral("keyring") : QString();
    return s;
}
const QString kHome = QStringLiteral("Home");
} // namespace

class tst_PasswordKeeper : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The keyring is asked only when the profile keeps its password there and none is loaded yet.
    // A password already known this run is used as it is, with no call. A missing entry and an
    // empty one both answer NotFound. A locked or absent keyring passes its own status through.
    void fetch_data()
    {
        QTest::addColumn<bool>("inKeyring");
        QTest::addColumn<QString>("loaded"); // the password as loaded
        QTest::addColumn<QString>("stored"); // in the keyring; "-" for no entry
        QTest::addColumn<Status>("state");   // how the keyring answers
        QTest::addColumn<Status>("expected");
        QTest::addColumn<QString>("password"); // afterwards
        QTest::addColumn<QStringList>("calls");
        const QStringList read{QStringLiteral("read Home")};
        QTest::newRow("scrambled: the keyring is not asked")
            << false << "plain"
            << "other" << Status::Ok << Status::Ok << "plain" << QStringList();
        QTest::newRow("read from the keyring")
            << true << ""
            << "from keyring" << Status::Ok << Status::Ok << "from keyring" << read;
        QTest::newRow("read once a run")
            << true << "known"
            << "from keyring" << Status::Ok << Status::Ok << "known" << QStringList();
        QTest::newRow("locked") << true << ""
                                << "x" << Status::Locked << Status::Locked << "" << read;
        QTest::newRow("no entry") << true << ""
                                  << "-" << Status::Ok << Status::NotFound << "" << read;
        QTest::newRow("an empty entry is no password")
            << true << ""
            << "" << Status::Ok << Status::NotFound << "" << read;
        QTest::newRow("no keyring answers")
            << true << ""
            << "x" << Status::Unavailable << Status::Unavailable << "" << read;
    }
    // stored "-" leaves the keyring with no entry at all, which is how "no entry" differs from "an
    // empty entry". calls records each keyring request, so an empty list proves the keyring was
    // not asked.
    void fetch()
    {
        QFETCH(bool, inKeyring);
        QFETCH(QString, loaded);
        QFETCH(QString, stored);
        QFETCH(Status, state);
        QFETCH(Status, expected);
        QFETCH(QString, password);
        QFETCH(QStringList, calls);
        ScriptedKeyring keyring;
        ProfileSettings settings = profile(inKeyring, loaded);
        if (stored != QLatin1String("-"))
            keyring.entries.append({PasswordKeeper::entryFor(kHome, settings), stored});
        keyring.state = state;
        const KeyringResult result = PasswordKeeper(&keyring).fetch(kHome, &settings);
        QCOMPARE(result.status, expected);
        QVERIFY(result.password.isEmpty()); // only ever in the settings
        QCOMPARE(settings.EmailPassword, password);
        QCOMPARE(keyring.calls, calls);
    }

    // Runs keep, settle and forget in the order a profile's life uses them, on one keyring.
    void keepsInTheKeyringWhenOneAnswers()
    {
        ScriptedKeyring keyring;
        PasswordKeeper keeper(&keyring);
        // A scrambled password moves to the keyring on save.
        ProfileSettings entered = profile(false, QStringLiteral("pw"));
        // On Ok, keep stores the password and marks the profile as keeping it in the keyring,
        // which is what passwordInKeyring reports.
        QCOMPARE(keeper.keep(kHome, &entered).status, Status::Ok);
        QVERIFY(entered.passwordInKeyring());
        QCOMPARE(*keyring.find(PasswordKeeper::entryFor(kHome, entered)), QStringLiteral("pw"));

        // A new server: the entry moves with it, once the store names it.
        const ProfileSettings previous = entered;
        entered.EmailHost = QStringLiteral("mail.example.org");
        entered.EmailPassword = QStringLiteral("pw2");
        // Another host names another entry, so keep adds a second entry and leaves the first.
        // settle, told the store saved, then removes the entry that previous names, leaving only
        // the new one.
        QCOMPARE(keeper.keep(kHome, &entered).status, Status::Ok);
        QCOMPARE(keyring.entries.size(), 2);
        keeper.settle(kHome, previous, entered, true);
        QCOMPARE(keyring.entries.size(), 1);
        QCOMPARE(*keyring.find(PasswordKeeper::entryFor(kHome, entered)), QStringLiteral("pw2"));

        // forget removes the entry named by the settings it is given, here the one for the new
        // host.
        QCOMPARE(keeper.forget(kHome, entered).status, Status::Ok);
        QVERIFY(keyring.entries.isEmpty());
        // A scrambled profile has no entry to remove.
        keyring.calls.clear();
        // calls was cleared first, so the empty list shows this forget made no keyring request at
        // all.
        QCOMPARE(keeper.forget(kHome, profile(false)).status, Status::Ok);
        QVERIFY(keyring.calls.isEmpty());
    }

    // An OAuth2 profile's refresh token leaves the keyring with the profile.
    void oauthSignInGoesWithTheProfile()
    {
        ScriptedKeyring keyring;
        PasswordKeeper keeper(&keyring);
        // The profile is not a keyring one; its OAuth2 Authentication alone makes forget remove
        // the refresh-token entry, which is an entryFor entry with its secret kind changed.
        ProfileSettings oauth = profile(false);
        oauth.Authentication = QStringLiteral("OAuth2");
        KeyringEntry token = PasswordKeeper::entryFor(kHome, oauth);
        token.secret = KeyringEntry::Secret::RefreshToken;
        keyring.entries.append({token, QStringLiteral("refresh")});
        // An entry for the profile Work, with the same host and user, must survive: entries are
        // told apart by profile name too.
        keyring.entries.append({PasswordKeeper::entryFor(QStringLiteral("Work"), oauth), "pw"});
        QCOMPARE(keeper.forget(kHome, oauth).status, Status::Ok);
        QVERIFY(!keyring.find(token));
        QCOMPARE(keyring.entries.size(), 1);
    }

    // Each row is a keyring status other than Ok, which keep must report unchanged.
    void keepsScrambledOtherwise_data()
    {
        QTest::addColumn<Status>("state");
        QTest::newRow("no keyring answers") << Status::Unavailable;
        QTest::newRow("locked") << Status::Locked;
        QTest::newRow("refused") << Status::Failed;
    }
    void keepsScrambledOtherwise()
    {
        QFETCH(Status, state);
        ScriptedKeyring keyring;
        // The former profile had the keyring entry "old" under user id joe. The new one changes
        // the user id to joe2, so it names another entry.
        const ProfileSettings previous = profile(true);
        keyring.entries.append({PasswordKeeper::entryFor(kHome, previous), "old"});
        keyring.state = state;
        ProfileSettings entered = profile(true, QStringLiteral("new"));
        entered.EmailUserId = QStringLiteral("joe2");
        PasswordKeeper keeper(&keyring);
        const KeyringResult result = keeper.keep(kHome, &entered);
        QCOMPARE(result.status, state);
        // After a failed keep, the profile is not marked as keyring-kept and the entered password
        // stays in the settings, so the store saves it scrambled.
        QVERIFY(!entered.passwordInKeyring());
        QCOMPARE(entered.EmailPassword, QStringLiteral("new"));
        // Even when told the store saved, settle removes nothing while the keyring does not answer
        // Ok.
        keeper.settle(kHome, previous, entered, true);
        QCOMPARE(keyring.entries.size(), 1); // nothing removed that might still be needed

        // Without a keyring service at all, as before.
        ProfileSettings plain = profile(false, QStringLiteral("pw"));
        // With no keyring at all (a null pointer), keep answers Unavailable and the password stays
        // with the profile.
        QCOMPARE(PasswordKeeper(nullptr).keep(kHome, &plain).status, Status::Unavailable);
        QVERIFY(!plain.passwordInKeyring());
    }

    // The store still names the former entry until its save succeeded: the
    // former entry goes only then, and never when the new one is the same.
    void formerEntryGoesOnlyAfterTheStoreSaved_data()
    {
        // newUserId "joe" names the same entry as the former profile, which keep then overwrites
        // in place, so one entry remains whatever the store did. entriesLeft is 2 only when the
        // store refused and the entry changed.
        QTest::addColumn<QString>("newUserId");
        QTest::addColumn<bool>("storeSaved");
        QTest::addColumn<int>("entriesLeft");
        QTest::newRow("saved") << "joe2" << true << 1;
        QTest::newRow("store refused the write") << "joe2" << false << 2;
        QTest::newRow("same entry, saved") << "joe" << true << 1;
        QTest::newRow("same entry, refused") << "joe" << false << 1;
    }
    void formerEntryGoesOnlyAfterTheStoreSaved()
    {
        QFETCH(QString, newUserId);
        QFETCH(bool, storeSaved);
        QFETCH(int, entriesLeft);
        ScriptedKeyring keyring;
        const ProfileSettings former = profile(true);
        keyring.entries.append({PasswordKeeper::entryFor(kHome, former), "old"});
        PasswordKeeper keeper(&keyring);
        ProfileSettings entered = profile(true, QStringLiteral("new"));
        entered.EmailUserId = newUserId;
        QCOMPARE(keeper.keep(kHome, &entered).status, Status::Ok);
        // Writing the new entry never touches the former one.
        QCOMPARE(keyring.entries.size(), newUserId == former.EmailUserId ? 1 : 2);
        // settle is the second step. keep has already written the new entry; only now, knowing
        // whether the store's save succeeded, may the former entry go.
        keeper.settle(kHome, former, entered, storeSaved);
        QCOMPARE(keyring.entries.size(), entriesLeft);
        // The new password is in place whether or not the former entry stayed.
        QCOMPARE(*keyring.find(PasswordKeeper::entryFor(kHome, entered)), QStringLiteral("new"));
        // When the store refused, it still names the former entry, so that entry must keep its
        // password "old".
        if (!storeSaved && newUserId != former.EmailUserId)
            QCOMPARE(*keyring.find(PasswordKeeper::entryFor(kHome, former)), QStringLiteral("old"));
    }
};

QTEST_GUILESS_MAIN(tst_PasswordKeeper)
#include "tst_passwordkeeper.moc"
