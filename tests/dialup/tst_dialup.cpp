// The dial-up connection against a scripted remote-access service, and the
// NetworkManager back-end against a stand-in nmcli program.

#include "APICalls.h"
#include "DialErrorText.h"
#include "NmcliRemoteAccess.h"
#include "ScriptedRemoteAccess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns one named field of the dial record's byte buffer as a QString, via BytesToString, so
// checks compare text and not raw bytes.
QString fieldText(const RasDialParams &params, RasField field)
{
    return BytesToString(params.field(field));
}
} // namespace

// A Qt Test class: each private slot is one test case, and a slot ending in _data supplies the
// rows that its partner slot runs once per row.
class TestDialup : public QObject {
    Q_OBJECT
private slots:
    void errorText_data();
    void errorText();
    void dialFillsTheRecord();
    void entryNotFoundIsReportedAndNotDialled();
    void otherLookupFailureIsReported();
    void dialFailureLeavesTheCodeForTheCaller();
    void hangUpWithoutDialStillSetsOffline();
    void twoSessionsDialAndHangUpTwice();
    void entryNameLength_data();
    void entryNameLength();
    void enumeration_data();
    void enumeration();
    void byteFields();
    void nmcliListsOnlyDialupConnections();
    void nmcliListingFailures_data();
    void nmcliListingFailures();
    void nmcliDialsAndHangsUp();
    void nmcliLeavesAConnectionThatWasUp();
    void nmcliMissing();
};

// Each row pairs a code with the exact expected text "code: description". Codes missing from the
// table (720 and 797 inside its range, 0, a negative) all expect the fallback "Unable To Connect".
// The rows for 601 and 743 check both ends of the table.
void TestDialup::errorText_data()
{
    QTest::addColumn<long>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("no answer") << 678L << "678: No Answer";
    QTest::newRow("no dialtone") << 680L << "680: No Dialtone";
    QTest::newRow("entry missing") << 623L << "623: Cannot Find Phonebook Entry";
    QTest::newRow("first of the table") << 601L << "601: Invalid Port Handle";
    QTest::newRow("last of the table") << 743L << "743: Remote Requires Encryption";
    QTest::newRow("spelt as shown") << 708L << "708: Acctount Expired";
    QTest::newRow("unlisted 720") << 720L << "720: Unable To Connect";
    QTest::newRow("unlisted 797") << 797L << "797: Unable To Connect";
    QTest::newRow("zero") << 0L << "0: Unable To Connect";
    QTest::newRow("negative") << -5L << "-5: Unable To Connect";
}

void TestDialup::errorText()
{
    QFETCH(long, code);
    QFETCH(QString, text);
    // The whole string is compared, so the numeric prefix and the description must both match.
    QCOMPARE(DialErrorText(code), text);
}

// The phonebook holds one entry with stored credentials; DialUp must look that entry up and then
// dial, in that order, copying the stored user name and password into the record it sends.
void TestDialup::dialFillsTheRecord()
{
    ScriptedRemoteAccess ras;
    ras.entries = {QStringLiteral("Office")};
    ras.stored.insert(QStringLiteral("Office"), {QStringLiteral("jo"), QStringLiteral("s3cret")});
    APICalls api(ras);

    api.DialUp(QStringLiteral("Office"));

    QCOMPARE(api.ApiResult(), 0L);
    QVERIFY(api.RasConnection() != 0);
    QCOMPARE(api.DialUserName(), QStringLiteral("jo"));
    QCOMPARE(api.DialPassword(), QStringLiteral("s3cret"));
    // The call log holds "name argument" strings: exactly one look-up and then one dial, with no
    // hang-up yet.
    QCOMPARE(ras.calls, QStringList({"RasGetEntryDialParams Office", "RasDial Office"}));
    const RasDialParams &sent = ras.lastDial;
    QCOMPARE(sent.dwSize(), 1052u);
    QCOMPARE(fieldText(sent, RasDialParams::EntryName), QStringLiteral("Office"));
    QCOMPARE(fieldText(sent, RasDialParams::UserName), QStringLiteral("jo"));
    QCOMPARE(fieldText(sent, RasDialParams::Password), QStringLiteral("s3cret"));
    // The domain reads "*" although none was stored, while the phone and callback numbers stay
    // empty.
    QCOMPARE(fieldText(sent, RasDialParams::Domain), QStringLiteral("*"));
    QCOMPARE(fieldText(sent, RasDialParams::PhoneNumber), QString());
    QCOMPARE(fieldText(sent, RasDialParams::CallbackNumber), QString());
    // Every byte from the sub-entry offset to the end of the buffer must stay zero, so nothing
    // written into the named fields runs past them.
    for (int i = RasDialParams::SubEntryOffset; i < RasDialParams::kBufferSize; ++i)
        QCOMPARE(int(sent.bytes[i]), 0);
}

// "Home" is not in the phonebook: the look-up reports EntryNotFound with code 623, no dial
// follows, and the connection handle stays 0.
void TestDialup::entryNotFoundIsReportedAndNotDialled()
{
    ScriptedRemoteAccess ras;
    ras.entries = {QStringLiteral("Office")};
    APICalls api(ras);

    api.DialUp(QStringLiteral("Home"));

    QCOMPARE(api.LastLookup(), DialLookup::EntryNotFound);
    QCOMPARE(api.ApiResult(), 623L);
    // The caller's report, after it has said that the entry was not found.
    QCOMPARE(DialErrorText(api.ApiResult()), QStringLiteral("623: Cannot Find Phonebook Entry"));
    // callCount counts logged calls by name, so zero shows that the dial was skipped.
    QCOMPARE(ras.callCount(QStringLiteral("RasDial")), 0);
    QCOMPARE(api.RasConnection(), RasConnHandle(0));
}

void TestDialup::otherLookupFailureIsReported()
{
    ScriptedRemoteAccess ras;
    ras.entries = {QStringLiteral("Office")};
    // serviceFailure makes the look-up itself fail with 621 although the entry exists; LastLookup
    // then says Failed, not EntryNotFound, so the caller can tell the two apart.
    ras.serviceFailure = 621;
    APICalls api(ras);

    api.DialUp(QStringLiteral("Office"));

    QCOMPARE(api.LastLookup(), DialLookup::Failed);
    QCOMPARE(api.ApiResult(), 621L);
    QCOMPARE(ras.callCount(QStringLiteral("RasDial")), 0);
}

void TestDialup::dialFailureLeavesTheCodeForTheCaller()
{
    ScriptedRemoteAccess ras;
    ras.entries = {QStringLiteral("Office")};
    // dialResults scripts what each RasDial returns; here the first dial returns 680.
    ras.dialResults = {680};
    APICalls api(ras);
    QString status;
    // The lambda captures status by reference and keeps only the last text pushed, so the check
    // sees the state after HangUp.
    api.setStatusSink([&](const QString &s) { status = s; });

    api.DialUp(QStringLiteral("Office"));
    QCOMPARE(api.LastLookup(), DialLookup::Found);
    QCOMPARE(api.ApiResult(), 680L);
    // The report is formed before HangUp, because HangUp overwrites ApiResult, which is 0
    // afterwards.
    const QString report = DialErrorText(api.ApiResult());
    api.HangUp();

    QCOMPARE(report, QStringLiteral("680: No Dialtone"));
    // The handle of the failed dial is released by the caller's hang-up.
    QCOMPARE(ras.calls.last(), QStringLiteral("RasHangUp 1"));
    QCOMPARE(api.ApiResult(), 0L);
    QCOMPARE(status, QStringLiteral("Offline"));
}

// The profile's entry name is empty, and DialUp with a null name must make no call at all and
// leave ApiResult at 0.
void TestDialup::hangUpWithoutDialStillSetsOffline()
{
    ScriptedRemoteAccess ras;
    ras.entries = {QString()};
    APICalls api(ras);
    QString status;
    api.setStatusSink([&](const QString &s) { status = s; });

    // A profile without a dial-up entry: no call before the session...
    api.DialUp(QString());
    QCOMPARE(api.ApiResult(), 0L);
    QVERIFY(ras.calls.isEmpty());
    // ...and the hang-up at its end still runs, on the null handle.
    api.HangUp();

    // The only call is the hang-up on handle 0. Its InvalidHandle result stays in ApiResult, and
    // status still becomes "Offline".
    QCOMPARE(ras.calls, QStringList{"RasHangUp 0"});
    QCOMPARE(api.ApiResult(), long(RasError::InvalidHandle));
    QCOMPARE(status, QStringLiteral("Offline"));
}

// As the expected log shows, each session repeats the look-up, and the handles run 1 and then 2 in
// dial order, so the second hang-up names handle 2.
void TestDialup::twoSessionsDialAndHangUpTwice()
{
    ScriptedRemoteAccess ras;
    ras.entries = {QStringLiteral("Office")};
    APICalls api(ras);
    for (int session = 0; session < 2; ++session) {
        api.DialUp(QStringLiteral("Office"));
        QCOMPARE(api.ApiResult(), 0L);
        api.HangUp();
    }
    QCOMPARE(ras.calls,
             QStringList({"RasGetEntryDialParams Office", "RasDial Office", "RasHangUp 1",
                          "RasGetEntryDialParams Office", "RasDial Office", "RasHangUp 2"}));
}

// The limit counts bytes, not characters: 256 'a' fit and 257 do not. U+00E9 takes two bytes in
// UTF-8, so 128 of them make 256 bytes and fit, while 129 make 258 and do not.
void TestDialup::entryNameLength_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fits");
    QTest::newRow("256 characters") << QString(256, QLatin1Char('a')) << true;
    QTest::newRow("257 characters") << QString(257, QLatin1Char('a')) << false;
    // UTF-8 is the code page: two bytes each.
    QTest::newRow("128 two-byte characters") << QString(128, QChar(0xe9)) << true;
    QTest::newRow("129 two-byte characters") << QString(129, QChar(0xe9)) << false;
}

void TestDialup::entryNameLength()
{
    QFETCH(QString, name);
    QFETCH(bool, fits);
    ScriptedRemoteAccess ras;
    ras.entries = {name};
    APICalls api(ras);

    api.DialUp(name);

    // A name too long for any entry is no failed look-up: the caller's
    // report of the code is the one box.
    QCOMPARE(api.LastLookup(), DialLookup::Found);
    if (fits) {
        QCOMPARE(api.ApiResult(), 0L);
        // A name that fits comes back unchanged from the dial record's entry-name field.
        QCOMPARE(fieldText(ras.lastDial, RasDialParams::EntryName), name);
    } else {
        // Refused before any call: never cut short and dialled.
        QCOMPARE(api.ApiResult(), 623L);
        QVERIFY(ras.calls.isEmpty());
    }
}

// The columns are the number of phonebook entries, the expected return code and the count read
// back. 256 is the most that fit; at 257 the call returns BufferTooSmall with a count of 0, so no
// partial list of names is kept.
void TestDialup::enumeration_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<long>("result");
    QTest::addColumn<int>("count");
    QTest::newRow("empty phonebook") << 0 << 0L << 0;
    QTest::newRow("three") << 3 << 0L << 3;
    QTest::newRow("256 fill the table") << 256 << 0L << 256;
    QTest::newRow("257 do not fit") << 257 << long(RasError::BufferTooSmall) << 0;
}

void TestDialup::enumeration()
{
    QFETCH(int, entries);
    QFETCH(long, result);
    QFETCH(int, count);
    ScriptedRemoteAccess ras;
    // Names run "Entry 0" to "Entry n-1", so the checks on the first and last name confirm the
    // order and that none was dropped.
    for (int i = 0; i < entries; ++i)
        ras.entries += QStringLiteral("Entry %1").arg(i);
    APICalls api(ras);

    QCOMPARE(api.GetPhonebookEntries(), result);
    QCOMPARE(int(api.PhonebookEntryCount()), count);
    const QStringList names = api.phonebookNames();
    QCOMPARE(names.size(), count);
    // first() and last() need a non-empty list, so they are checked only when names were returned.
    if (count > 0) {
        QCOMPARE(names.first(), QStringLiteral("Entry 0"));
        QCOMPARE(names.last(), QStringLiteral("Entry %1").arg(count - 1));
    }
}

// StringToBytes writes into an 8-byte field and returns false when the text and its terminating
// zero would not fit, or when the text contains a zero.
void TestDialup::byteFields()
{
    std::array<std::uint8_t, 8> field{};
    field.fill(0);
    QVERIFY(StringToBytes(field, QStringLiteral("abc")));
    QCOMPARE(BytesToString(field), QStringLiteral("abc"));
    // Seven characters and the zero fill eight bytes; eight do not fit.
    QVERIFY(StringToBytes(field, QStringLiteral("abcdefg")));
    QVERIFY(!StringToBytes(field, QStringLiteral("abcdefgh")));
    // After the refused eight-character write the field still reads "abcdefg", so a failed write
    // leaves the earlier content in place.
    QCOMPARE(BytesToString(field), QStringLiteral("abcdefg"));
    QVERIFY(!StringToBytes(field, QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
    // A field without a zero reads to its end, never beyond.
    field.fill('x');
    QCOMPARE(BytesToString(field), QString(8, QLatin1Char('x')));
    // A zero in the first byte reads as an empty string, whatever bytes follow it.
    field[0] = 0;
    QCOMPARE(BytesToString(field), QString());
}

namespace {
// Puts a stand-in nmcli first on PATH: it logs its arguments one per line
// between brackets and answers from the files beside it: "connections"
// (NAME:UUID:TYPE:ACTIVE lines), "bt-<uuid>" (a Bluetooth connection's
// kind), "show-exit" and "up" (exit codes).
class FakeNmcli {
public:
    // Saves PATH, writes the fake nmcli script into the temporary directory, makes it executable
    // by its owner, seeds the answer files, and only then puts the directory first on PATH. The
    // destructor puts the saved PATH back.
    FakeNmcli()
    {
        m_oldPath = qgetenv("PATH");
        const QString script = m_dir.filePath(QStringLiteral("nmcli"));
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the stand-in nmcli");
        // The script appends one log line per call, with each argument in brackets. "for last"
        // leaves the final argument in $last. The case on all arguments picks the answer: a
        // bluetooth.type query prints bt-<last>, "connection show" prints connections and exits
        // with show-exit's content, "connection up" exits with up's content, and anything else
        // exits 0. %1 is the directory path.
        f.write(QStringLiteral("#!/bin/sh\n"
                               "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> '%1/log'\n"
                               "echo >> '%1/log'\n"
                               "for last; do :; done\n"
                               "case \"$*\" in\n"
                               "  *bluetooth.type*) cat \"%1/bt-$last\" ;;\n"
                               "  *'connection show'*) cat '%1/connections'; exit \"$(cat "
                               "'%1/show-exit')\" ;;\n"
                               "  *'connection up'*) exit \"$(cat '%1/up')\" ;;\n"
                               "esac\n"
                               "exit 0\n")
                    .arg(m_dir.path())
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Names may hold backslash-escaped colons ("Mobile\:2", which is listed as "Mobile:2").
        // The types cover ethernet, wireless, gsm, vpn, cdma, pppoe and two Bluetooth connections;
        // only the wired and DSL connections are active.
        write(QStringLiteral("connections"), "Wired connection 1:u-wired:802-3-ethernet:yes\n"
                                             "Home Wi-Fi:u-wifi:802-11-wireless:no\n"
                                             "Office:u-office:gsm:no\n"
                                             "My VPN\\:work:u-vpn:vpn:no\n"
                                             "Mobile\\:2:u-cdma:cdma:no\n"
                                             "DSL:u-dsl:pppoe:yes\n"
                                             "Phone DUN:u-dun:bluetooth:no\n"
                                             "Phone PAN:u-pan:bluetooth:no\n"
                                             "Wifi $(touch pwned):u-odd:gsm:no\n");
        // These files give each Bluetooth connection's kind; only u-dun, of kind dun, is expected
        // in the listing.
        write(QStringLiteral("bt-u-dun"), "dun\n");
        write(QStringLiteral("bt-u-pan"), "panu\n");
        write(QStringLiteral("show-exit"), "0");
        write(QStringLiteral("up"), "0");
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_oldPath);
    }
    ~FakeNmcli() { qputenv("PATH", m_oldPath); }
    // A file that cannot be opened is skipped without an error. Tests rewrite show-exit and up
    // between steps to change the exit code of later calls.
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(m_dir.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
    // Returns one entry per call, skipping empty lines; when the log file is missing because no
    // call was made, the list is empty.
    QStringList log() const
    {
        QFile f(m_dir.filePath(QStringLiteral("log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The calls that change a connection's state.
    QStringList upAndDown() const
    {
        QStringList calls;
        for (const QString &line : log()) {
            if (line.contains(QLatin1String("[up]")) || line.contains(QLatin1String("[down]")))
                calls += line;
        }
        return calls;
    }
    bool exists(const QString &name) const { return QFile::exists(m_dir.filePath(name)); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};
} // namespace

void TestDialup::nmcliListsOnlyDialupConnections()
{
    FakeNmcli nmcli;
    // As the dial log later shows, 45 becomes the value passed with --wait on "connection up".
    NmcliRemoteAccess ras(45);
    APICalls api(ras);
    QCOMPARE(api.GetPhonebookEntries(), 0L);
    // Mobile broadband, PPPoE and Bluetooth dial-up; never the machine's
    // own wired, Wi-Fi or VPN connections.
    QCOMPARE(api.phonebookNames(),
             QStringList({"Office", "Mobile:2", "DSL", "Phone DUN", "Wifi $(touch pwned)"}));

    // Not offered, so not dialled either.
    api.DialUp(QStringLiteral("Wired connection 1"));
    QCOMPARE(api.LastLookup(), DialLookup::EntryNotFound);
    QCOMPARE(api.ApiResult(), 623L);
    // upAndDown stays empty, so neither a "connection up" nor a "connection down" command reached
    // nmcli.
    api.HangUp();
    QCOMPARE(nmcli.upAndDown(), QStringList());
}

// Each row sets the exit code of "connection show" and the code GetPhonebookEntries must return
// for it.
void TestDialup::nmcliListingFailures_data()
{
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<long>("result");
    // No NetworkManager running: no dial-up service at all.
    QTest::newRow("not running") << QByteArray("8") << long(RasError::CannotOpenPhonebook);
    QTest::newRow("other failure") << QByteArray("1") << long(RasError::CannotLoadPhonebook);
}

void TestDialup::nmcliListingFailures()
{
    QFETCH(QByteArray, exitCode);
    QFETCH(long, result);
    FakeNmcli nmcli;
    nmcli.write(QStringLiteral("show-exit"), exitCode);
    NmcliRemoteAccess ras;
    APICalls api(ras);
    QCOMPARE(api.GetPhonebookEntries(), result);
    // After a failed listing no entries are counted.
    QCOMPARE(api.PhonebookEntryCount(), 0u);
}

void TestDialup::nmcliDialsAndHangsUp()
{
    FakeNmcli nmcli;
    NmcliRemoteAccess ras(45);
    APICalls api(ras);

    // The name containing a shell command substitution is dialled by its uuid, u-odd, and the log
    // shows the words reached the program as separate literal arguments.
    api.DialUp(QStringLiteral("Wifi $(touch pwned)"));
    QCOMPARE(api.ApiResult(), 0L);
    api.HangUp();
    // Rewriting the up file changes the exit code of every later "connection up" call.
    nmcli.write(QStringLiteral("up"), "3"); // nmcli's time-out
    api.DialUp(QStringLiteral("Mobile:2"));
    // Exit code 3 maps to RequestTimeout, and the hang-up that follows still sends "down" for
    // u-cdma, as the expected log shows.
    QCOMPARE(api.ApiResult(), long(RasError::RequestTimeout));
    api.HangUp();

    QCOMPARE(nmcli.upAndDown(), QStringList({"[--wait][45][connection][up][uuid][u-odd]",
                                             "[connection][down][uuid][u-odd]",
                                             "[--wait][45][connection][up][uuid][u-cdma]",
                                             "[connection][down][uuid][u-cdma]"}));
    // Arguments go to the program as they are, never through a shell.
    QVERIFY(!nmcli.exists(QStringLiteral("pwned")));
    // The file is looked for both in the script's directory and in the current directory.
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));
}

void TestDialup::nmcliLeavesAConnectionThatWasUp()
{
    FakeNmcli nmcli;
    NmcliRemoteAccess ras(45);
    APICalls api(ras);
    // Two sessions over the DSL line that was up before: used, never taken
    // down.
    for (int session = 0; session < 2; ++session) {
        api.DialUp(QStringLiteral("DSL"));
        QCOMPARE(api.ApiResult(), 0L);
        api.HangUp();
        QCOMPARE(api.ApiResult(), 0L);
    }
    // DSL was listed as active before the first dial, and no up or down call appears, so it is
    // neither brought up nor taken down across both sessions.
    QCOMPARE(nmcli.upAndDown(), QStringList());
}

void TestDialup::nmcliMissing()
{
    QTemporaryDir empty;
    const QByteArray oldPath = qgetenv("PATH");
    // PATH names only an empty directory, so no nmcli program can be found.
    qputenv("PATH", empty.path().toUtf8());
    NmcliRemoteAccess ras;
    RasDialParams params;
    params.setDwSize(RasDialParams::kDeclaredSize);
    StringToBytes(params.field(RasDialParams::EntryName), QStringLiteral("Office"));
    RasConnHandle handle = 0;
    // RasDial is called on the back-end directly, with a record that holds only its size and the
    // entry name.
    const long dial = ras.RasDial(params, &handle);
    APICalls api(ras);
    const long enumeration = api.GetPhonebookEntries();
    // PATH is restored before any check, because a failing QCOMPARE returns from the function and
    // would leave the empty PATH for the tests that follow.
    qputenv("PATH", oldPath);

    QCOMPARE(dial, long(RasError::CannotOpenPhonebook));
    QCOMPARE(handle, RasConnHandle(0));
    QCOMPARE(enumeration, long(RasError::CannotOpenPhonebook));
    QCOMPARE(api.PhonebookEntryCount(), 0u);
}

// Creates a QCoreApplication with no GUI and runs every test slot.
QTEST_GUILESS_MAIN(TestDialup)
#include "tst_dialup.moc"
