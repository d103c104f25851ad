// Reading and writing filter list files.

#include "FileSizeLimit.h"
#include "FilterListFile.h"
#include "FilterListPath.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using Outcome = FilterListRead::Outcome;
// Registering Outcome as a metatype lets it serve as a QTest column type, which addColumn<Outcome>
// and QFETCH both require.
Q_DECLARE_METATYPE(Outcome)

namespace {
// The marker returned when the file cannot be opened makes a comparison fail visibly, instead of
// an unreadable file matching an expected empty array such as the zero-byte row of roundTrip.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// Parent folders are made first so a list can be placed in a home whose data folder does not exist
// yet. QVERIFY and QCOMPARE here return only from this helper, so the calling test carries on
// after a failure.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestFilterListFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and every data row, so each row starts from a new home with
    // no list file in it. The expectations below take m_path to be Home-Sender.dat inside
    // m_home->dataDir().
    void init()
    {
        m_home.reset(new TempHome);
        m_path = FilterListPath(QStringLiteral("Home"), kSenderListSuffix);
    }

    void reads_data();
    void reads();
    void directoryIsNoList();
    void readFailure_data();
    void readFailure();
    void roundTrip_data();
    void roundTrip();
    void writeCreatesDataFolder();
    void failedWriteKeepsOldList();
    void writeFailureWhenDataFolderIsOccupied();

private:
    std::unique_ptr<TempHome> m_home;
    QString m_path;
};

// The rows pin the line-end rules: CR LF, a lone CR and a lone LF each end a line, and any run of
// CRs before LF is one end. A final line end adds no empty item, but a second one does, so
// "a\r\n\r\n" gives {"a", ""}. Spaces and duplicates of either case are kept as they are.
void TestFilterListFile::reads_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("missing file") << false << QByteArray() << Outcome::NoFile << QStringList();
    QTest::newRow("empty file") << true << QByteArray() << Outcome::Items << QStringList();
    QTest::newRow("spaces kept") << true << QByteArray("  shop \r\n   \r\n") << Outcome::Items
                                 << QStringList{"  shop ", "   "};
    QTest::newRow("blank lines, last line without CR LF")
        << true << QByteArray("a\r\n\r\nb\r\n\r\nc") << Outcome::Items
        << QStringList{"a", "", "b", "", "c"};
    QTest::newRow("second CR LF at the end")
        << true << QByteArray("a\r\n\r\n") << Outcome::Items << QStringList{"a", ""};
    QTest::newRow("duplicates") << true << QByteArray("x\r\nX\r\nx\r\n") << Outcome::Items
                                << QStringList{"x", "X", "x"};
    QTest::newRow("lone LF") << true << QByteArray("a\nb\n\nc") << Outcome::Items
                             << QStringList{"a", "b", "", "c"};
    QTest::newRow("lone CR") << true << QByteArray("a\rb\r\rc\r") << Outcome::Items
                             << QStringList{"a", "b", "", "c"};
    QTest::newRow("mixed endings, CR LF is one")
        << true << QByteArray("a\r\n\rb\n\r\nc") << Outcome::Items
        << QStringList{"a", "", "b", "", "c"};
    // What converting line ends twice leaves: an empty item there would
    // match every row.
    QTest::newRow("CR CR LF is one line end")
        << true << QByteArray("a\r\r\nb\r\r\n") << Outcome::Items << QStringList{"a", "b"};
    QTest::newRow("any run of CRs before LF")
        << true << QByteArray("a\r\r\r\nb") << Outcome::Items << QStringList{"a", "b"};
    QTest::newRow("blank line after converting twice")
        << true << QByteArray("a\r\r\n\r\r\nb\r\r\n") << Outcome::Items
        << QStringList{"a", "", "b"};
    QTest::newRow("UTF-8") << true << QByteArray("Caf\xc3\xa9 \xe2\x82\xac\r\n") << Outcome::Items
                           << QStringList{QStringLiteral("Café €")};
    QTest::newRow("UTF-8 with a byte order mark") << true
                                                  << QByteArray("\xef\xbb\xbf"
                                                                "abc\r\n")
                                                  << Outcome::Items << QStringList{"abc"};
    // Bytes that are not valid UTF-8 are read as Windows-1252, where 0xE9 is é, 0x80 is €, and
    // 0x93 and 0x94 are curly quotes.
    QTest::newRow("not UTF-8: Windows-1252")
        << true << QByteArray("Caf\xe9 \x80\r\n\x93quoted\x94\r\n") << Outcome::Items
        << QStringList{QStringLiteral("Café €"), QStringLiteral("“quoted”")};
}

void TestFilterListFile::reads()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, bytes);
    QFETCH(Outcome, outcome);
    QFETCH(QStringList, items);
    // When exists is false nothing is written, and the fresh home holds no list, so the read must
    // report NoFile.
    if (exists)
        writeBytes(m_path, bytes);

    const FilterListRead read = ReadFilterList(m_path);
    QCOMPARE(read.outcome, outcome);
    QCOMPARE(read.items, items);
}

// A directory at the list's path is reported as NoFile rather than as a Failure.
void TestFilterListFile::directoryIsNoList()
{
    QVERIFY(QDir().mkpath(m_path));
    const FilterListRead read = ReadFilterList(m_path);
    QCOMPARE(read.outcome, Outcome::NoFile);
}

void TestFilterListFile::readFailure_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("read fails after opening") << QStringLiteral("read");
    QTest::newRow("no permission to open") << QStringLiteral("permission");
}

void TestFilterListFile::readFailure()
{
    QFETCH(QString, how);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (how == QLatin1String("read")) {
        // An ordinary file whose every read fails, whoever runs the test.
        if (!QFileInfo(QStringLiteral("/proc/self/mem")).isFile())
            QSKIP("needs /proc/self/mem");
        // On Linux, /proc/self/mem opens as a regular file, but reading from offset zero fails
        // because that address is not mapped.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), m_path));
    } else {
        // Root ignores permission bits, so the open would succeed and the row would prove nothing.
        if (geteuid() == 0)
            QSKIP("permission bits do not stop root");
        writeBytes(m_path, "a\r\n");
        // With every permission bit cleared, opening the file for reading fails.
        QVERIFY(QFile::setPermissions(m_path, QFileDevice::Permissions()));
    }

    const FilterListRead read = ReadFilterList(m_path);
    QCOMPARE(read.outcome, Outcome::Failure);
    QVERIFY(read.items.isEmpty());
    QVERIFY(read.failure.number != 0);
    QVERIFY(!read.failure.description.isEmpty());
    // The message names only the file, not its folder, and puts CR LF between the error line and
    // the sentence.
    QCOMPARE(ReadFailureText(read.failure, m_path),
             QStringLiteral("Error %1: %2\r\nUnable to access Home-Sender.dat.")
                 .arg(read.failure.number)
                 .arg(read.failure.description));
}

void TestFilterListFile::roundTrip_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QByteArray>("bytes");

    // An empty list writes zero bytes, and every item, the last included, ends with CR LF.
    QTest::newRow("empty list, 0 bytes") << QStringList() << QByteArray();
    QTest::newRow("one item") << QStringList{"shop"} << QByteArray("shop\r\n");
    QTest::newRow("order, spaces, blanks, duplicates")
        << QStringList{"zeta", " win", "", "   ", "alpha", "zeta"}
        << QByteArray("zeta\r\n win\r\n\r\n   \r\nalpha\r\nzeta\r\n");
    QTest::newRow("UTF-8") << QStringList{QStringLiteral("Café €")}
                           << QByteArray("Caf\xc3\xa9 \xe2\x82\xac\r\n");
}

void TestFilterListFile::roundTrip()
{
    QFETCH(QStringList, items);
    QFETCH(QByteArray, bytes);
    // The older, longer content shows that writing replaces the whole file instead of leaving its
    // tail behind the new bytes.
    writeBytes(m_path, "an older, longer list\r\nthat is replaced\r\n");

    // WriteFilterList returns an empty optional on success and a FileFailure otherwise, hence the
    // negation.
    QVERIFY(!WriteFilterList(m_path, items));
    QCOMPARE(fileBytes(m_path), bytes);
    const FilterListRead read = ReadFilterList(m_path);
    QCOMPARE(read.outcome, Outcome::Items);
    QCOMPARE(read.items, items);
}

void TestFilterListFile::writeCreatesDataFolder()
{
    // The data folder must not exist yet, so this shows the write creates it.
    QVERIFY(!QFileInfo::exists(m_home->dataDir()));
    QVERIFY(!WriteFilterList(m_path, {"a"}));
    QCOMPARE(fileBytes(m_path), QByteArray("a\r\n"));
}

void TestFilterListFile::failedWriteKeepsOldList()
{
    const QByteArray old = "old item\r\n";
    writeBytes(m_path, old);
    // 200 copies of a 35-character item, each followed by CR LF, come to 7400 bytes, far above the
    // 64 passed to FileSizeLimit.
    const QStringList longer(200, QStringLiteral("a much longer list than the old one"));

    std::optional<FileFailure> failure;
    {
        // The limit lives only in this block, so the checks below run without it.
        FileSizeLimit limit(64);
        failure = WriteFilterList(m_path, longer);
    }
    QVERIFY(failure);
    QVERIFY(!failure->description.isEmpty());
    // The old list survives byte for byte. The listing includes hidden files so that any leftover
    // temporary file would show up.
    QCOMPARE(fileBytes(m_path), old);
    // Nothing half-written is left beside it either.
    QCOMPARE(QDir(m_home->dataDir()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"Home-Sender.dat"});
}

void TestFilterListFile::writeFailureWhenDataFolderIsOccupied()
{
    // A file where the data folder should be: the list cannot be created.
    writeBytes(m_home->dataDir(), "not a folder");

    // With a file where the data folder should be, the list file cannot be created.
    const std::optional<FileFailure> failure = WriteFilterList(m_path, {"a"});
    QVERIFY(failure);
    QVERIFY(!failure->description.isEmpty());
    QCOMPARE(WriteFailureText(*failure, m_path),
             QStringLiteral("Error %1: %2\r\nOutput to Home-Sender.dat failed.")
                 .arg(failure->number)
                 .arg(failure->description));
    // The file that occupies the folder's place must be left unchanged.
    QCOMPARE(fileBytes(m_home->dataDir()), QByteArray("not a folder"));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The moc include is needed because
// this Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestFilterListFile)
#include "tst_filterlistfile.moc"
