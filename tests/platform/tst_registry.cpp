// The registry stand-in: names without case, enumeration order, value
// limits, the store file's format, atomic replacement and corrupt files.

#include "FileSizeLimit.h"
#include "RegistryFile.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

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
    void failedSaveKeepsMemoryEqualToFile();
    void shortWriteKeepsTheOldStore();
};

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
    QCOMPARE(tree.openKey(QStringLiteral("Software\\Nothing")), RegResult::NotFound);
}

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
    QString text = QStringLiteral("untouched");
    QCOMPARE(tree.queryValue(QStringLiteral("K"), QStringLiteral("V"), &text, 256), result);
    QCOMPARE(text, result == RegResult::Success ? value : QStringLiteral("untouched"));
}

void tst_Registry::enumerationOrder()
{
    RegistryTree tree;
    for (const char *name : {"beta", "Alpha", "gamma", "ALPHA2", "Beta\\Nested"})
        tree.createKey(QStringLiteral("Software\\Trawlet\\") + QLatin1String(name), QString(),
                       true);
    QStringList names;
    QString name;
    long r = 0;
    for (int i = 0; (r = tree.enumKey(QStringLiteral("Software\\Trawlet"), i, &name, 2000)) == 0;
         ++i)
        names << name;
    QCOMPARE(r, RegResult::NoMoreItems);
    QCOMPARE(names, QStringList({"Alpha", "ALPHA2", "beta", "gamma"}));
    QCOMPARE(tree.enumKey(QStringLiteral("Software\\Trawlet"), 0, &name, 3), RegResult::MoreData);
    QCOMPARE(tree.enumKey(QStringLiteral("Software\\Absent"), 0, &name, 2000), RegResult::NotFound);
}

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
    QCOMPARE(tree.openKey(QStringLiteral("Software\\Trawlet\\Work\\Deeper")), RegResult::Success);
}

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

void tst_Registry::fileRoundTrip()
{
    TempHome home;
    RegistryFile file(home.storeFile());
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
    QCOMPARE(again.keys().last().className, QStringLiteral("Trawlet"));

    QFile raw(home.storeFile());
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    QVERIFY(bytes.startsWith("Windows Registry Editor Version 5.00\r\n"));
    QVERIFY(bytes.contains("[HKEY_CURRENT_USER\\Software\\Trawlet\\Home]\r\n"));
    QVERIFY(bytes.contains("\"Empty\"=\"\"\r\n"));
}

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

void tst_Registry::importsUtf16Export()
{
    // regedit exports UTF-16 with a byte order mark.
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Trawlet]\r\n"
                                        "\"Last Profile\"=\"Home\"\r\n"
                                        "\"Count\"=dword:00000002\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Trawlet\\Home]\r\n"
                                        "\"EmailHost\"=\"pop.example.org\"\r\n");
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

void tst_Registry::corruptFileKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a registry file") << QByteArray("hello world\n");
    QTest::newRow("value outside key")
        << QByteArray("Windows Registry Editor Version 5.00\r\n\"A\"=\"b\"\r\n");
    QTest::newRow("unterminated string") << QByteArray(
        "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software]\r\n\"A\"=\"b\r\n");
    QTest::newRow("other hive") << QByteArray(
        "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n");
}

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
    aside.seek(0);
    QCOMPARE(aside.readAll(), content);
}

void tst_Registry::failedSaveKeepsMemoryEqualToFile()
{
    TempHome home;
    RegistryFile file(home.storeFile());
    file.load();
    file.createKey(QStringLiteral("Software\\Trawlet"), QStringLiteral("Trawlet"), true);
    // Occupy the store's folder with a file of the same name as the
    // temporary file would need: replace the folder by a plain file.
    const QString folder = QFileInfo(home.storeFile()).absolutePath();
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QCOMPARE(file.setValue(QStringLiteral("Software\\Trawlet"), QStringLiteral("Last Profile"),
                           QStringLiteral("x")),
             RegResult::AccessDenied);
    QString text;
    QCOMPARE(file.queryValue(QStringLiteral("Software\\Trawlet"), QStringLiteral("Last Profile"),
                             &text, 256),
             RegResult::NotFound);
}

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

QTEST_GUILESS_MAIN(tst_Registry)
#include "tst_registry.moc"
