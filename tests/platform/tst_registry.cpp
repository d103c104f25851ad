// The registry stand-in: names without case, enumeration order, value
// limits, the store file's format, atomic replacement and corrupt files.

#include "FileSizeLimit.h"
#include "RegistryFile.h"
#include "TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Tests the in-memory key tree (RegistryTree) and the file-backed store (RegistryFile) that loads
// and saves a regedit-style text file. Tests either build a tree directly or write store bytes
// into a TempHome, then call RegistryFile::load and check its LoadReport (corrupt, readOnly,
// problem, keptAsidePath, setAside) before querying values back. The static parse and serialize
// pair is also tested on bytes alone, with no file. The tests rely on each change made through a
// RegistryFile being on disk by the time a second RegistryFile loads the same path. FileSizeLimit
// scopes are used to make writes fail partway.
const QString kHome = QStringLiteral("Software\\Trawlet\\Home");
const QByteArray kV5 = "Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Trawlet\\Home]\r\n";

// A text of random characters from the kinds that are hard to store:
// control characters (CR, LF and NUL among them), quotes, backslashes,
// characters outside the BMP, halves of surrogate pairs, and plain letters.
QString randomText(QRandomGenerator &random)
{
    // The entries 0xd800 and 0xdfff become lone surrogate halves, so generated texts can hold
    // unpaired UTF-16 units; each draw picks one entry by index through bounded(size).
    static const char16_t awkward[] = {u'\r', u'\n',     0,         u'\t',  0x1b,   0x7f,
                                       u'"',  u'\\',     u'=',      u'[',   u']',   u';',
                                       u'@',  u'\u00e9', u'\u20ac', 0xfeff, 0xd800, 0xdfff};
    QString text;
    // bounded(0, 40) gives 0 to 39 steps, so the empty text is among the cases.
    const int length = random.bounded(0, 40);
    for (int i = 0; i < length; ++i) {
        // Each of the four branches is equally likely; the default branch (3) adds printable ASCII
        // from 0x20 to 0x7e.
        switch (random.bounded(4)) {
        case 0:
            text += QChar(awkward[random.bounded(int(std::size(awkward)))]);
            break;
        case 1: {
            // Code points U+10000 to U+10FFFF, which fromUcs4 turns into a surrogate pair, so one
            // step can add two QChars and a text can reach 78 units.
            const char32_t outside = char32_t(random.bounded(0x10000, 0x110000));
            text += QString::fromUcs4(&outside, 1);
            break;
        }
        case 2:
            // C0 control characters 0x00 to 0x1f, NUL included.
            text += QChar(char16_t(random.bounded(0, 0x20)));
            break;
        default:
            text += QChar(char16_t(random.bounded(0x20, 0x7f)));
        }
    }
    return text;
}

// An unreadable or absent file yields an empty array, so a comparison against expected bytes fails
// instead of crashing.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parses the store bytes and returns the kHome value called name; "<unparsed>" marks a failed
// parse (the reason goes to problem if given), and "<missing>" stays when the query fails, because
// a failed query leaves the output string untouched (see valueLimit). The 100000 limit keeps
// length out of the result.
QString loadedValue(const QByteArray &store, const QString &name, QString *problem = nullptr)
{
    RegistryTree tree;
    QString why;
    if (!RegistryFile::parse(store, &tree, &why)) {
        if (problem)
            *problem = why;
        return QStringLiteral("<unparsed>");
    }
    QString text = QStringLiteral("<missing>");
    tree.queryValue(kHome, name, &text, 100000);
    return text;
}
} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows that the
// slot of the same name fetches with QFETCH.
class tst_Registry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namesIgnoreCase();
    void valueLimit_data();
    void valueLimit();
    void enumerationOrder();
    void deleteKey();
    void readOnlyRefusesChanges();
    void fileRoundTrip();
    void fileIsPrivateAndReplacedWhole();
    void importsUtf16Export();
    void corruptFileKeptAside_data();
    void corruptFileKeptAside();
    void badLinesSetAside_data();
    void badLinesSetAside();
    void badLinesKeptAsideWhenTheCopyFails();
    void failedSaveKeepsMemoryEqualToFile();
    void shortWriteKeepsTheOldStore();
    void everyWrittenStoreLoadsBack();
    void unquotableStringsAreWrittenAsHex();
    void namesWithLineBreaksAreRefused();
    void readsStringsWrittenAsHex_data();
    void readsStringsWrittenAsHex();
    void ansiExportReadAsWindows1252();
    void otherValueTypes_data();
    void otherValueTypes();
    void onlyRegularFilesOfSaneSizeAreRead_data();
    void onlyRegularFilesOfSaneSizeAreRead();
    void keyWithManyValues();
};

// Key paths and value names match without regard to case. A later write under another case
// replaces the value but keeps the first spelling, and the class name given at creation is kept.
void tst_Registry::namesIgnoreCase()
{
    RegistryTree tree;
    QCOMPARE(
        tree.createKey(QStringLiteral("Software\\Trawlet\\Home"), QStringLiteral("Trawlet"), true),
        RegResult::Success);
    QCOMPARE(tree.setValue(QStringLiteral("software\\TRAWLET\\home"), QStringLiteral("EmailUserId"),
                           QStringLiteral("ann")),
             RegResult::Success);
    QString text;
    QCOMPARE(tree.queryValue(QStringLiteral("Software\\Trawlet\\Home"),
                             QStringLiteral("EmailUserid"), &text, 256),
             RegResult::Success);
    QCOMPARE(text, QStringLiteral("ann"));
    // Writing under another case replaces the value and keeps the first name.
    tree.setValue(QStringLiteral("Software\\Trawlet\\Home"), QStringLiteral("EMAILUSERID"),
                  QStringLiteral("bob"));
    // keys() returns Key records holding path, className and values. The record whose path ends in
    // "Home" is the key created above.
    const auto keys = tree.keys();
    const auto home = std::find_if(keys.begin(), keys.end(), [](const RegistryTree::Key &k) {
        return k.path.endsWith(QLatin1String("Home"));
    });
    QVERIFY(home != keys.end());
    QCOMPARE(home->values.size(), 1);
    QCOMPARE(home->values[0].name, QStringLiteral("EmailUserId"));
    QCOMPARE(home->values[0].data, QStringLiteral("bob"));
    QCOMPARE(home->className, QStringLiteral("Trawlet"));
    QCOMPARE(tree.queryValue(QStringLiteral("Software\\Trawlet\\Home"), QStringLiteral("Missing"),
                             &text, 256),
             RegResult::NotFound);
    // openKey never creates a key, so a path that was never created reports NotFound.
    QCOMPARE(tree.openKey(QStringLiteral("Software\\Nothing")), RegResult::NotFound);
}

// Each row gives a value length and the expected query result for a limit of 256: up to 255
// characters fit, and 256 or more give MoreData.
void tst_Registry::valueLimit_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<long>("result");
    QTest::newRow("empty") << 0 << RegResult::Success;
    QTest::newRow("255 fits") << 255 << RegResult::Success;
    QTest::newRow("256 too long") << 256 << RegResult::MoreData;
    QTest::newRow("1000 too long") << 1000 << RegResult::MoreData;
}

void tst_Registry::valueLimit()
{
    QFETCH(int, length);
    QFETCH(long, result);
    RegistryTree tree;
    tree.createKey(QStringLiteral("K"), QString(), true);
    const QString value(length, QLatin1Char('x'));
    tree.setValue(QStringLiteral("K"), QStringLiteral("V"), value);
    // The sentinel shows that a MoreData query leaves the output string unchanged.
    QString text = QStringLiteral("untouched");
    QCOMPARE(tree.queryValue(QStringLiteral("K"), QStringLiteral("V"), &text, 256), result);
    QCOMPARE(text, result == RegResult::Success ? value : QStringLiteral("untouched"));
}

// Only direct children are listed, in case-insensitive order. "Beta\\Nested" reuses the existing
// "beta" key, so it adds a grandchild but no second "Beta" entry among the children.
void tst_Registry::enumerationOrder()
{
    RegistryTree tree;
    for (const char *name : {"beta", "Alpha", "gamma", "ALPHA2", "Beta\\Nested"})
        tree.createKey(QStringLiteral("Software\\Trawlet\\") + QLatin1String(name), QString(),
                       true);
    QStringList names;
    QString name;
    long r = 0;
    // 0 is Success; the loop stops at the first other result, which must be NoMoreItems once the
    // four children are listed.
    for (int i = 0; (r = tree.enumKey(QStringLiteral("Software\\Trawlet"), i, &name, 2000)) == 0;
         ++i)
        names << name;
    QCOMPARE(r, RegResult::NoMoreItems);
    QCOMPARE(names, QStringList({"Alpha", "ALPHA2", "beta", "gamma"}));
    // "Alpha" has 5 characters; by the rule in valueLimit, a limit of 3 holds at most 2, so the
    // call gives MoreData.
    QCOMPARE(tree.enumKey(QStringLiteral("Software\\Trawlet"), 0, &name, 3), RegResult::MoreData);
    // A parent that does not exist gives NotFound rather than NoMoreItems.
    QCOMPARE(tree.enumKey(QStringLiteral("Software\\Absent"), 0, &name, 2000), RegResult::NotFound);
}

// deleteKey takes a parent path and a child name, and matches the name without regard to case. A
// second delete of the same key gives NotFound.
void tst_Registry::deleteKey()
{
    RegistryTree tree;
    tree.createKey(QStringLiteral("Software\\Trawlet\\Home"), QString(), true);
    tree.createKey(QStringLiteral("Software\\Trawlet\\Work\\Deeper"), QString(), true);
    QCOMPARE(tree.deleteKey(QStringLiteral("Software\\Trawlet"), QStringLiteral("HOME")),
             RegResult::Success);
    QCOMPARE(tree.openKey(QStringLiteral("Software\\Trawlet\\Home")), RegResult::NotFound);
    QCOMPARE(tree.deleteKey(QStringLiteral("Software\\Trawlet"), QStringLiteral("Home")),
             RegResult::NotFound);
    // A key with subkeys is refused, as the platform call does.
    QCOMPARE(tree.deleteKey(QStringLiteral("Software\\Trawlet"), QStringLiteral("Work")),
             RegResult::AccessDenied);
    // The refused delete left the whole subtree in place.
    QCOMPARE(tree.openKey(QStringLiteral("Software\\Trawlet\\Work\\Deeper")), RegResult::Success);
}

// Once read-only, createKey on an existing key succeeds only with false as its last argument. True
// is refused even for a key that exists, a new key is refused either way, and setValue and
// deleteKey are refused.
void tst_Registry::readOnlyRefusesChanges()
{
    RegistryTree tree;
    tree.createKey(QStringLiteral("K"), QString(), true);
    tree.setReadOnly(true);
    QCOMPARE(tree.createKey(QStringLiteral("K"), QString(), false), RegResult::Success);
    QCOMPARE(tree.createKey(QStringLiteral("K"), QString(), true), RegResult::AccessDenied);
    QCOMPARE(tree.createKey(QStringLiteral("New"), QString(), false), RegResult::AccessDenied);
    QCOMPARE(tree.setValue(QStringLiteral("K"), QStringLiteral("V"), QStringLiteral("x")),
             RegResult::AccessDenied);
    QCOMPARE(tree.deleteKey(QString(), QStringLiteral("K")), RegResult::AccessDenied);
}

// A second RegistryFile on the same path reads back what the first wrote: quotes, backslashes,
// non-ASCII text, the characters = ; [ ], an empty value, and the value with an empty name.
void tst_Registry::fileRoundTrip()
{
    TempHome home;
    RegistryFile file(home.storeFile());
    // Loading a store that does not yet exist is not reported as corrupt.
    QVERIFY(!file.load().corrupt);
    file.createKey(QStringLiteral("Software\\Trawlet\\Home"), QStringLiteral("Trawlet"), true);
    const QString tricky = QStringLiteral("quote \" back\\slash \u00e9\u00fc \u20ac=;[x]");
    file.setValue(QStringLiteral("Software\\Trawlet\\Home"), QStringLiteral("EmailHost"), tricky);
    file.setValue(QStringLiteral("Software\\Trawlet\\Home"), QStringLiteral("Empty"), QString());
    file.setValue(QStringLiteral("Software\\Trawlet\\Home"), QString(), QStringLiteral("default"));

    RegistryFile again(home.storeFile());
    QVERIFY(!again.load().corrupt);
    QString text;
    QCOMPARE(again.queryValue(QStringLiteral("Software\\Trawlet\\Home"),
                              QStringLiteral("EmailHost"), &text, 256),
             0);
    QCOMPARE(text, tricky);
    QCOMPARE(again.queryValue(QStringLiteral("Software\\Trawlet\\Home"), QStringLiteral("Empty"),
                              &text, 256),
             0);
    QCOMPARE(text, QString());
    QCOMPARE(again.queryValue(QStringLiteral("Software\\Trawlet\\Home"), QString(), &text, 256), 0);
    QCOMPARE(text, QStringLiteral("default"));
    // createKey on a deep path also creates Software and Software\Trawlet, which come before Home
    // in keys(), so the last key is Home.
    QCOMPARE(again.keys().last().className, QStringLiteral("Trawlet"));

    // The raw file uses the version 5 header with CRLF line ends and writes an empty string as "".
    QFile raw(home.storeFile());
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    QVERIFY(bytes.startsWith("Windows Registry Editor Version 5.00\r\n"));
    QVERIFY(bytes.contains("[HKEY_CURRENT_USER\\Software\\Trawlet\\Home]\r\n"));
    QVERIFY(bytes.contains("\"Empty\"=\"\"\r\n"));
}

// After the first change, the store's permission bits are exactly 0600; the 07777 mask drops the
// file-type bits. The folder holds only registry.reg, both after the store is created and after it
// is rewritten.
void tst_Registry::fileIsPrivateAndReplacedWhole()
{
    TempHome home;
    RegistryFile file(home.storeFile());
    file.load();
    file.createKey(QStringLiteral("Software\\Trawlet"), QStringLiteral("Trawlet"), true);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(home.storeFile()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    // No temporary file is left beside the store.
    QCOMPARE(QDir(QFileInfo(home.storeFile()).absolutePath()).entryList(QDir::Files),
             QStringList{QStringLiteral("registry.reg")});
    file.setValue(QStringLiteral("Software\\Trawlet"), QStringLiteral("Last Profile"),
                  QStringLiteral("Home"));
    QCOMPARE(QDir(QFileInfo(home.storeFile()).absolutePath()).entryList(QDir::Files),
             QStringList{QStringLiteral("registry.reg")});
}

// The bytes are the QString's UTF-16 units after an FF FE mark.
void tst_Registry::importsUtf16Export()
{
    // regedit exports UTF-16 with a byte order mark.
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Trawlet]\r\n"
                                        "\"Last Profile\"=\"Home\"\r\n"
                                        "\"Count\"=dword:00000002\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Trawlet\\Home]\r\n"
                                        "\"EmailHost\"=\"pop.example.org\"\r\n");
    // The two-byte FF FE prefix is the byte order mark the parser must accept before the text.
    QByteArray bytes("\xFF\xFE", 2);
    bytes += QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    RegistryTree tree;
    QString problem;
    QVERIFY2(RegistryFile::parse(bytes, &tree, &problem), qPrintable(problem));
    QString value;
    QCOMPARE(tree.queryValue(QStringLiteral("Software\\Trawlet\\Home"), QStringLiteral("EmailHost"),
                             &value, 256),
             0);
    QCOMPARE(value, QStringLiteral("pop.example.org"));
    // Values of other types survive a rewrite unchanged.
    QVERIFY(RegistryFile::serialize(tree).contains("\"Count\"=dword:00000002\r\n"));
}

// Two kinds of input are not a store at all: text without the header, and a header that comes
// after another line.
void tst_Registry::corruptFileKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a registry file") << QByteArray("hello world\n");
    QTest::newRow("header after a line")
        << QByteArray("[HKEY_CURRENT_USER\\Software]\r\nWindows Registry Editor Version 5.00\r\n");
}

// A corrupt store is copied byte for byte to keptAsidePath and the report gives a reason. The
// RegistryFile then starts empty.
void tst_Registry::corruptFileKeptAside()
{
    QFETCH(QByteArray, content);
    TempHome home;
    home.writeStore(content);
    RegistryFile file(home.storeFile());
    const RegistryFile::LoadReport report = file.load();
    QVERIFY(report.corrupt);
    QVERIFY(!report.problem.isEmpty());
    QVERIFY(!report.keptAsidePath.isEmpty());
    QFile aside(report.keptAsidePath);
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), content);
    // The program goes on with an empty store, and writing it does not
    // touch the file kept aside.
    QCOMPARE(file.openKey(QStringLiteral("Software")), RegResult::NotFound);
    QCOMPARE(file.createKey(QStringLiteral("Software\\Trawlet"), QStringLiteral("Trawlet"), true),
             0);
    // The first readAll left the position at the end. Reading again from 0 shows the save made by
    // createKey did not alter the copy.
    aside.seek(0);
    QCOMPARE(aside.readAll(), content);
}

// Line numbers in the good store: 1 header, 2 blank, 3 Home key, 4 to 7 its four values
// (EmailPassword on 6), 8 Work key, 9 its EmailHost, 10 Zoo key, 11 its EmailHost.
void tst_Registry::badLinesSetAside_data()
{
    // The store below with one line spoilt; what is left out, as
    // "line key value", and one value that must still be there.
    QTest::addColumn<QByteArray>("spoilt");
    QTest::addColumn<QByteArray>("by");
    QTest::addColumn<QString>("leftOut");
    QTest::newRow("odd-length hex(1)") << QByteArray("\"EmailPassword\"=\"secret\"")
                                       << QByteArray("\"EmailPassword\"=hex(1):41,00,42")
                                       << QStringLiteral("6 Software\\Trawlet\\Home EmailPassword");
    QTest::newRow("unterminated string")
        << QByteArray("\"EmailPassword\"=\"secret\"") << QByteArray("\"EmailPassword\"=\"secr")
        << QStringLiteral("6 Software\\Trawlet\\Home EmailPassword");
    QTest::newRow("no value name")
        << QByteArray("\"EmailPassword\"=\"secret\"") << QByteArray("EmailPassword=\"secret\"")
        << QStringLiteral("6 Software\\Trawlet\\Home ?");
    QTest::newRow("bad dword") << QByteArray("\"EmailPassword\"=\"secret\"")
                               << QByteArray("\"EmailPassword\"=dword:xyz")
                               << QStringLiteral("6 Software\\Trawlet\\Home EmailPassword");
    // A key that cannot be read takes its values with it, and only them.
    QTest::newRow("other hive") << QByteArray("[HKEY_CURRENT_USER\\Software\\Trawlet\\Work]")
                                << QByteArray("[HKEY_LOCAL_MACHINE\\Software\\Trawlet\\Work]")
                                << QStringLiteral(
                                       "8 HKEY_LOCAL_MACHINE\\Software\\Trawlet\\Work ?,"
                                       "9 HKEY_LOCAL_MACHINE\\Software\\Trawlet\\Work EmailHost");
    QTest::newRow("unclosed key")
        << QByteArray("[HKEY_CURRENT_USER\\Software\\Trawlet\\Work]")
        << QByteArray("[HKEY_CURRENT_USER\\Software\\Trawlet\\Work")
        << QStringLiteral("8 Software\\Trawlet\\Work ?,9 Software\\Trawlet\\Work EmailHost");
}

// Bad lines do not make the store corrupt or read-only. Each one is listed with its line, key and
// value name ("?" when there is none), every line that parsed is loaded, and the original bytes
// are copied aside.
void tst_Registry::badLinesSetAside()
{
    QFETCH(QByteArray, spoilt);
    QFETCH(QByteArray, by);
    QFETCH(QString, leftOut);
    const QByteArray good = "Windows Registry Editor Version 5.00\r\n\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Trawlet\\Home]\r\n"
                            "\"EmailHost\"=\"pop.home.example\"\r\n"
                            "\"EmailUserId\"=\"joe\"\r\n"
                            "\"EmailPassword\"=\"secret\"\r\n"
                            "\"EmailClient\"=\"mailer\"\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Trawlet\\Work]\r\n"
                            "\"EmailHost\"=\"pop.work.example\"\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Trawlet\\Zoo]\r\n"
                            "\"EmailHost\"=\"pop.zoo.example\"\r\n";
    QByteArray content = good;
    // Guards the row: if spoilt were not in the store, replace would change nothing and the row
    // would test the good file.
    QVERIFY(content.contains(spoilt));
    content.replace(spoilt, by);
    TempHome home;
    home.writeStore(content);
    RegistryFile file(home.storeFile());
    const RegistryFile::LoadReport report = file.load();
    QVERIFY(!report.corrupt);
    QVERIFY(!report.readOnly);
    QStringList found;
    for (const RegistryFile::SetAside &entry : report.setAside.listed)
        found << QStringLiteral("%1 %2 %3")
                     .arg(entry.line)
                     .arg(entry.key, entry.valueNamed ? entry.value : QStringLiteral("?"));
    QCOMPARE(found.join(QLatin1Char(',')), leftOut);
    // Every dropped entry is listed here, so the count equals the list's size.
    QCOMPARE(report.setAside.count, found.size());
    // The file as it was lies beside it, and is still in place until the
    // next save.
    QCOMPARE(fileBytes(report.keptAsidePath), content);
    QCOMPARE(fileBytes(home.storeFile()), content);
    // Every line that parsed is there.
    QString text;
    QCOMPARE(file.queryValue(kHome, QStringLiteral("EmailHost"), &text, 256), 0L);
    QCOMPARE(text, QStringLiteral("pop.home.example"));
    QCOMPARE(file.queryValue(kHome, QStringLiteral("EmailClient"), &text, 256), 0L);
    QCOMPARE(file.queryValue(QStringLiteral("Software\\Trawlet\\Zoo"), QStringLiteral("EmailHost"),
                             &text, 256),
             0L);
    QCOMPARE(text, QStringLiteral("pop.zoo.example"));
    // The next save writes what was read, which loads whole.
    QCOMPARE(file.setValue(kHome, QStringLiteral("Port"), QStringLiteral("995")), 0L);
    RegistryTree again;
    QString problem;
    QVERIFY2(RegistryFile::parse(fileBytes(home.storeFile()), &again, &problem),
             qPrintable(problem));
    QCOMPARE(fileBytes(report.keptAsidePath), content);
}

// When the copy of a store with a bad line cannot be written, loading still reads the good values
// but marks the store read-only. Writes are then refused and the file stays exactly as it was.
void tst_Registry::badLinesKeptAsideWhenTheCopyFails()
{
    TempHome home;
    // hex(1):4 is a single hex digit, not a whole byte, so this line is the one entry set aside.
    const QByteArray content =
        kV5 + "\"EmailHost\"=\"pop.example.org\"\r\n\"EmailPassword\"=hex(1):4\r\n";
    home.writeStore(content);
    RegistryFile file(home.storeFile());
    RegistryFile::LoadReport report;
    {
        // No copy of the file can be written.
        FileSizeLimit limit(10);
        // The braces end the limit's scope before the checks below run.
        report = file.load();
    }
    QVERIFY(report.readOnly);
    QVERIFY(report.keptAsidePath.isEmpty());
    QCOMPARE(report.setAside.count, 1);
    // Read, but never written over.
    QString text;
    QCOMPARE(file.queryValue(kHome, QStringLiteral("EmailHost"), &text, 256), 0L);
    QCOMPARE(file.setValue(kHome, QStringLiteral("Port"), QStringLiteral("995")),
             RegResult::AccessDenied);
    QCOMPARE(fileBytes(home.storeFile()), content);
}

// A save that fails must not leave the change in memory. Here the temporary file cannot be created
// because the store's folder path is now a plain file.
void tst_Registry::failedSaveKeepsMemoryEqualToFile()
{
    TempHome home;
    RegistryFile file(home.storeFile());
    file.load();
    file.createKey(QStringLiteral("Software\\Trawlet"), QStringLiteral("Trawlet"), true);
    // Occupy the store's folder with a file of the same name as the
    // temporary file would need: replace the folder by a plain file.
    const QString folder = QFileInfo(home.storeFile()).absolutePath();
    // This removes the folder together with the store file in it, and the next lines create a file
    // under the folder's name.
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QCOMPARE(file.setValue(QStringLiteral("Software\\Trawlet"), QStringLiteral("Last Profile"),
                           QStringLiteral("x")),
             RegResult::AccessDenied);
    QString text;
    // The refused value is absent from memory, so memory still matches what is on disk.
    QCOMPARE(file.queryValue(QStringLiteral("Software\\Trawlet"), QStringLiteral("Last Profile"),
                             &text, 256),
             RegResult::NotFound);
}

// A write cut short by the size limit reports AccessDenied, and the store on disk keeps its
// previous bytes.
void tst_Registry::shortWriteKeepsTheOldStore()
{
    TempHome home;
    RegistryFile file(home.storeFile());
    file.load();
    file.createKey(QStringLiteral("Software\\Trawlet"), QStringLiteral("Trawlet"), true);
    QFile old(home.storeFile());
    QVERIFY(old.open(QIODevice::ReadOnly));
    const QByteArray stored = old.readAll();
    long result = 0;
    {
        // Room for the old store but not for the new, longer one.
        FileSizeLimit limit(stored.size() + 10);
        result = file.setValue(QStringLiteral("Software\\Trawlet"), QStringLiteral("Last Profile"),
                               QString(200, QLatin1Char('x')));
    }
    QCOMPARE(result, RegResult::AccessDenied);
    QFile again(home.storeFile());
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), stored);
}

// Runs 300 random writes. After each one a fresh RegistryFile loads the store and must return
// every value written so far, unchanged.
void tst_Registry::everyWrittenStoreLoadsBack()
{
    // Fixed seed: a failure can be replayed; the seed is in the message.
    const quint32 seed = 20240615;
    QRandomGenerator random(seed);
    TempHome home;
    RegistryFile file(home.storeFile());
    file.load();
    // Holds the latest text per key and name. A repeated pair replaces its entry, as setValue
    // replaces the stored value.
    QHash<QString, QString> written; // "key|name" -> text
    for (int round = 0; round < 300; ++round) {
        // kHome plus 0, 1 or 2 gives three sibling keys, and names V0 to V7 make repeated writes
        // to the same value common.
        const QString key = kHome + QString::number(random.bounded(3));
        const QString name = QStringLiteral("V%1").arg(random.bounded(8));
        const QString text = randomText(random);
        file.createKey(key, QStringLiteral("Trawlet"), true);
        // Values, unlike names, must accept NUL, line breaks and lone surrogates.
        QCOMPARE(file.setValue(key, name, text), RegResult::Success);
        written[key + QLatin1Char('|') + name] = text;

        // The next start reads back every value as it was written.
        RegistryFile next(home.storeFile());
        const RegistryFile::LoadReport report = next.load();
        QVERIFY2(
            !report.corrupt,
            qPrintable(
                QStringLiteral("seed %1 round %2: %3").arg(seed).arg(round).arg(report.problem)));
        // The key part contains no '|', so section 0 is the key path and section 1 onward is the
        // value name.
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            QString back;
            QCOMPARE(next.queryValue(it.key().section(QLatin1Char('|'), 0, 0),
                                     it.key().section(QLatin1Char('|'), 1), &back, 1000),
                     RegResult::Success);
            QVERIFY2(back == *it,
                     qPrintable(QStringLiteral("seed %1 round %2").arg(seed).arg(round)));
        }
    }
}

// A value containing a line feed cannot be quoted, so it is written as hex(1): UTF-16LE units plus
// a final NUL, split with a trailing backslash and a two-space indent. A quote and a backslash in
// a quotable value are escaped as \" and \\.
void tst_Registry::unquotableStringsAreWrittenAsHex()
{
    TempHome home;
    RegistryFile file(home.storeFile());
    file.load();
    file.createKey(kHome, QStringLiteral("Trawlet"), true);
    file.setValue(kHome, QStringLiteral("EmailClient"), QStringLiteral("mail-client --x\nA"));
    file.setValue(kHome, QStringLiteral("Plain"), QStringLiteral("quote \" and \\"));
    const QByteArray bytes = fileBytes(home.storeFile());
    // As regedit writes a string it cannot quote: UTF-16LE and a NUL, in
    // lines of at most 80 characters.
    const qsizetype at = bytes.indexOf("\"EmailClient\"=hex(1):");
    QVERIFY(at > 0);
    // The hex value runs from its name to the start of the "Plain" line, which the store writes
    // after it.
    const QByteArray value = bytes.mid(at, bytes.indexOf("\"Plain\"") - at);
    // Splitting on '\n' leaves the '\r' on each piece, and each piece must be at most 80 bytes.
    for (const QByteArray &line : value.split('\n'))
        QVERIFY(line.size() <= 80);
    // Removing each backslash-CRLF-indent joins the split lines into the single line compared
    // below.
    QCOMPARE(QByteArray(value).replace("\\\r\n  ", ""),
             QByteArray("\"EmailClient\"=hex(1):6d,00,61,00,69,00,6c,00,2d,00,63,00,6c,00,69,00,"
                        "65,00,6e,00,74,00,20,00,2d,00,2d,00,78,00,0a,00,41,00,00,00\r\n"));
    QVERIFY(bytes.contains("\"Plain\"=\"quote \\\" and \\\\\"\r\n"));
}

// CR, LF or NUL in a key path, class name or value name gives InvalidData and writes nothing. The
// reload finds only the three keys from the one successful call.
void tst_Registry::namesWithLineBreaksAreRefused()
{
    TempHome home;
    RegistryFile file(home.storeFile());
    file.load();
    QCOMPARE(file.createKey(QStringLiteral("Software\\Trawlet\\a\nb"), QString(), true),
             RegResult::InvalidData);
    QCOMPARE(file.createKey(kHome, QStringLiteral("class\r"), true), RegResult::InvalidData);
    QCOMPARE(file.createKey(kHome, QStringLiteral("Trawlet"), true), RegResult::Success);
    QCOMPARE(file.setValue(kHome, QStringLiteral("a") + QChar(0), QStringLiteral("x")),
             RegResult::InvalidData);
    RegistryFile next(home.storeFile());
    QVERIFY(!next.load().corrupt);
    QCOMPARE(next.keys().size(), 3); // Software, Software\Trawlet, Home
}

// Forms of hex(1) the reader accepts: embedded CR and LF, a value split over two lines, no final
// NUL, no bytes at all, and a surrogate pair. An odd byte count makes the whole parse fail.
void tst_Registry::readsStringsWrittenAsHex_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    QTest::newRow("regedit's form")
        << QByteArray("hex(1):41,00,0d,00,0a,00,42,00,00,00") << QStringLiteral("A\r\nB");
    QTest::newRow("over two lines")
        << QByteArray("hex(1):41,00,\\\r\n  42,00,00,00") << QStringLiteral("AB");
    QTest::newRow("without its NUL") << QByteArray("hex(1):41,00") << QStringLiteral("A");
    QTest::newRow("empty") << QByteArray("hex(1):") << QString();
    QTest::newRow("outside the BMP")
        << QByteArray("hex(1):3d,d8,00,de,00,00") << QStringLiteral("\U0001F600");
    QTest::newRow("odd byte count")
        << QByteArray("hex(1):41,00,42") << QStringLiteral("<unparsed>");
}

void tst_Registry::readsStringsWrittenAsHex()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QCOMPARE(loadedValue(kV5 + "\"EmailHost\"=" + data + "\r\n", QStringLiteral("EmailHost")),
             text);
}

// A REGEDIT4 store is read as Windows-1252, one character per byte. The pair C3 A9, which UTF-8
// would read as one character, becomes two here, and hex(1) holds single bytes ending at one NUL.
void tst_Registry::ansiExportReadAsWindows1252()
{
    // A scrambled password holds bytes from 0x80 up; in cp1252 0x95 is a
    // bullet and 0x80 the euro sign, in UTF-8 these bytes are no text.
    const QByteArray ansi = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Trawlet\\Home]\r\n"
                            "\"EmailPassword\"=\"\x95\x80\xC3\xA9\xD8\"\r\n"
                            "\"EmailClient\"=hex(1):6d,e9,00\r\n";
    TempHome home;
    home.writeStore(ansi);
    RegistryFile file(home.storeFile());
    QVERIFY(!file.load().corrupt);
    const QString password = QStringLiteral("\u2022\u20ac\u00c3\u00a9\u00d8");
    QString text;
    QCOMPARE(file.queryValue(kHome, QStringLiteral("EmailPassword"), &text, 256), 0L);
    QCOMPARE(text, password);
    QCOMPARE(file.queryValue(kHome, QStringLiteral("EmailClient"), &text, 256), 0L);
    QCOMPARE(text, QStringLiteral("m\u00e9"));
    // The first write keeps the characters, and the next start reads them.
    file.setValue(kHome, QStringLiteral("EmailHost"), QStringLiteral("pop.example.org"));
    RegistryFile next(home.storeFile());
    QVERIFY(!next.load().corrupt);
    QCOMPARE(next.queryValue(kHome, QStringLiteral("EmailPassword"), &text, 256), 0L);
    QCOMPARE(text, password);
}

// Each row is one value line after kV5, and whether the store parses with it. A dword takes at
// most 8 hex digits, hex bytes are comma-separated with no gaps and at most ff, and an empty hex
// list is allowed.
void tst_Registry::otherValueTypes_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("loads");
    QTest::newRow("dword") << QByteArray("\"N\"=dword:0000000a") << true;
    QTest::newRow("binary") << QByteArray("\"N\"=hex:01,ff,7e") << true;
    QTest::newRow("empty binary") << QByteArray("\"N\"=hex:") << true;
    QTest::newRow("multi-string over lines")
        << QByteArray("\"N\"=hex(7):41,00,00,00,\\\r\n  00,00") << true;
    QTest::newRow("qword") << QByteArray("\"N\"=hex(b):01,00,00,00,00,00,00,00") << true;
    QTest::newRow("space and an open quote") << QByteArray("\"Note\"= \"imported") << false;
    QTest::newRow("word") << QByteArray("\"N\"=imported") << false;
    QTest::newRow("dword not hex") << QByteArray("\"N\"=dword:xyz") << false;
    QTest::newRow("dword too long") << QByteArray("\"N\"=dword:123456789") << false;
    QTest::newRow("hex with a gap") << QByteArray("\"N\"=hex:01,,02") << false;
    QTest::newRow("hex byte too big") << QByteArray("\"N\"=hex:100") << false;
    QTest::newRow("hex type not hex") << QByteArray("\"N\"=hex(z):01") << false;
    // Would take in the value written after it at the next start.
    QTest::newRow("continued at the end") << QByteArray("\"N\"=hex:01,02,\\") << false;
}

void tst_Registry::otherValueTypes()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, loads);
    QString problem;
    RegistryTree tree;
    QCOMPARE(RegistryFile::parse(kV5 + line + "\r\n", &tree, &problem), loads);
    if (!loads) {
        QVERIFY(problem.startsWith(QStringLiteral("line 4:")));
        return;
    }
    // Kept as it stands, and what is written back loads again, with a
    // value written after it intact.
    tree.setValue(kHome, QStringLiteral("After"), QStringLiteral("x"));
    const QByteArray written = RegistryFile::serialize(tree);
    RegistryTree again;
    QVERIFY2(RegistryFile::parse(written, &again, &problem), qPrintable(problem));
    // Serializing the reparsed tree gives identical bytes, so the format is stable after one round
    // trip.
    QCOMPARE(RegistryFile::serialize(again), written);
    QString after;
    QCOMPARE(again.queryValue(kHome, QStringLiteral("After"), &after, 256), 0L);
    QCOMPARE(after, QStringLiteral("x"));
}

// Each kind puts something other than a small regular file at the store path: a FIFO, a symlink to
// /dev/zero, a folder, or a file one byte over 16 MiB.
void tst_Registry::onlyRegularFilesOfSaneSizeAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
    QTest::newRow("folder") << "folder";
    QTest::newRow("larger than 16 MB") << "large";
}

// Each kind is reported as corrupt and moved aside, so nothing is left at the path. createKey then
// writes a regular file there.
void tst_Registry::onlyRegularFilesOfSaneSizeAreRead()
{
    QFETCH(QString, kind);
    TempHome home;
    const QString path = home.storeFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        QCOMPARE(::symlink("/dev/zero", native.constData()), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write(kV5);
        // The file starts with a valid header, so only its size, 16 * 1024 * 1024 + 1 bytes, makes
        // it unreadable.
        QVERIFY(big.resize(16 * 1024 * 1024 + 1));
    }
    // Returns at once (a blocking read would hang the test until its
    // time-out) and reports the file, which is set aside.
    RegistryFile file(path);
    const RegistryFile::LoadReport report = file.load();
    QVERIFY(report.corrupt);
    QVERIFY(!report.problem.isEmpty());
    QVERIFY(!report.keptAsidePath.isEmpty());
    // QFileInfo::exists follows links, so a dangling symlink would look absent; the isSymLink
    // check catches one left behind.
    QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
    QCOMPARE(file.createKey(kHome, QStringLiteral("Trawlet"), true), RegResult::Success);
    QVERIFY(QFileInfo(path).isFile());
}

// 50,000 distinct values followed by "value7", which matches Value7 without regard to case. It
// replaces that value, so the count stays 50000 and Value7 reads "replaced".
void tst_Registry::keyWithManyValues()
{
    // Read in linear time: 50,000 values load at once (bench_store has the
    // figures).
    QByteArray store = kV5;
    for (int i = 0; i < 50000; ++i)
        store += "\"Value" + QByteArray::number(i) + "\"=\"" + QByteArray::number(i) + "\"\r\n";
    store += "\"value7\"=\"replaced\"\r\n";
    RegistryTree tree;
    QString problem;
    QVERIFY2(RegistryFile::parse(store, &tree, &problem), qPrintable(problem));
    QCOMPARE(tree.keys().last().values.size(), 50000);
    QString text;
    QCOMPARE(tree.queryValue(kHome, QStringLiteral("VALUE49999"), &text, 256), 0L);
    QCOMPARE(text, QStringLiteral("49999"));
    QCOMPARE(tree.queryValue(kHome, QStringLiteral("Value7"), &text, 256), 0L);
    QCOMPARE(text, QStringLiteral("replaced"));
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_Registry)
#include "tst_registry.moc"
