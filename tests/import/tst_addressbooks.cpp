// The address books read for the trusted senders: Thunderbird's books and
// collected addresses, Evolution's contacts and vCard files; SQLite files
// read without disturbing the program that owns them.

#include "AddressBooks.h"
#include "ImportFixture.h"
#include "VCard.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

// Hashes the whole file with SHA-256, so comparing a digest taken before and one taken after shows
// whether any byte changed. A file that cannot be opened gives an empty array, and two such
// digests compare equal.
QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are made first, so a fixture can write into a profile folder that
    // does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A QVERIFY failure here ends only this helper; QTest still records it against the running
    // test function.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Folded lines, groups, parameters with quoted colons, escapes, several
// addresses, the 2.1, 3.0 and 4.0 forms.
const QByteArray kCards = "BEGIN:VCARD\r\n"
                          "VERSION:4.0\r\n"
                          "FN:Ann Lee\r\n"
                          "EMAIL;TYPE=work;PREF=1:ann@work.exa\r\n"
                          " mple\r\n"
                          "item1.EMAIL;TYPE=\"home:private\":ann\\,lee@home.example\r\n"
                          "NOTE:EMAIL:not@an-email.example\r\n"
                          "END:VCARD\r\n"
                          "BEGIN:VCARD\n"
                          "VERSION:2.1\n"
                          "EMAIL;INTERNET;PREF:bob@x.example\n"
                          "email:\tcarol@y.example\n"
                          "EMAIL:\n"
                          "END:VCARD\n";

} // namespace

class TestAddressBooks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void vcardAddresses();
    void thunderbirdBooks();
    void readWhileTheOwnerHoldsTheBook();
    void evolutionContacts();
    void unreadableBooksAreSaid();
};

void TestAddressBooks::vcardAddresses()
{
    // Traced through kCards in file order: the folded "exa" and " mple" lines rejoin; the quoted
    // colon inside TYPE does not start the value; the escaped comma comes back as a plain comma;
    // NOTE is ignored although its value holds "EMAIL:"; the lowercase "email" name is matched and
    // its tab is stripped; the empty EMAIL adds nothing. Both CRLF and bare LF endings are read.
    QCOMPARE(VCard::emailValues(kCards), (QStringList{"ann@work.example", "ann,lee@home.example",
                                                      "bob@x.example", "carol@y.example"}));
    ImportFixture fixture;
    writeFile(fixture.path("contacts.vcf"), kCards);
    // The same cards read from a file give the same four addresses. The file itself is the one
    // book listed, and nothing is reported.
    const AddressBookRead read = AddressBooks::vcardFile(fixture.path("contacts.vcf"));
    QCOMPARE(read.addresses.size(), 4);
    QCOMPARE(read.books, QStringList{fixture.path("contacts.vcf")});
    QVERIFY(read.problems.isEmpty());
}

void TestAddressBooks::thunderbirdBooks()
{
    ImportFixture fixture;
    const QString profile = fixture.thunderbirdProfile("a1b2c3.default");
    // c1 gives two addresses, PrimaryEmail and SecondEmail. c2's address is taken from inside its
    // stored vCard. DisplayName and LastModifiedDate add nothing.
    QVERIFY(fixture.makeThunderbirdBook(
        profile + "/abook.sqlite",
        {{"c1", "DisplayName", "Ann Lee"},
         {"c1", "PrimaryEmail", "ann@x.example"},
         {"c1", "SecondEmail", "ann@y.example"},
         {"c2", "_vCard", "BEGIN:VCARD\r\nVERSION:4.0\r\nEMAIL:dan@z.example\r\nEND:VCARD\r\n"},
         {"c2", "LastModifiedDate", "1700000000"}}));
    QVERIFY(fixture.makeThunderbirdBook(profile + "/abook-1.sqlite",
                                        {{"c9", "PrimaryEmail", "eve@other.example"}}));
    // history.sqlite is read as a third book, so its collected address counts like any other.
    QVERIFY(fixture.makeThunderbirdBook(profile + "/history.sqlite",
                                        {{"h1", "PrimaryEmail", "newsletter@shop.example"}}));
    const AddressBookRead read = AddressBooks::thunderbird(profile);
    QVERIFY2(read.problems.isEmpty(), qPrintable(read.problems.join('\n')));
    QCOMPARE(read.books.size(), 3);
    // Sorted before comparing, so the order in which the three books are read does not matter.
    QStringList addresses = read.addresses;
    addresses.sort();
    QCOMPARE(addresses, (QStringList{"ann@x.example", "ann@y.example", "dan@z.example",
                                     "eve@other.example", "newsletter@shop.example"}));
    // Every Thunderbird profile below home, and Evolution's books (none here).
    const AddressBookRead all =
        AddressBooks::everything(fixture.home(), fixture.path("data"), fixture.path("cache"));
    // everything() finds the same profile by searching below home and gives the same five
    // addresses. No Evolution books exist under data or cache, so they add none.
    QCOMPARE(all.addresses.size(), 5);
}

void TestAddressBooks::readWhileTheOwnerHoldsTheBook()
{
    ImportFixture fixture;
    const QString profile = fixture.thunderbirdProfile("d4e5f6.work");
    const QString book = profile + "/abook.sqlite";
    QVERIFY(fixture.makeThunderbirdBook(book, {{"c1", "PrimaryEmail", "ann@x.example"}}));
    // The owner has the book open in the middle of a change, as a running
    // Thunderbird may: the read takes no lock, waits for none, reads the
    // file as it stands and leaves it, and the owner's change, untouched.
    sqlite3 *owner = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(book).constData(), &owner), SQLITE_OK);
    // With the DELETE journal mode and BEGIN EXCLUSIVE, the owner holds SQLite's exclusive lock
    // until COMMIT, and the pending insert sits in a journal file beside the book. A reader that
    // asked for a lock would wait or get SQLITE_BUSY.
    QVERIFY(ImportFixture::exec(owner, "PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE;"
                                       "INSERT INTO properties VALUES ('c2', 'PrimaryEmail', "
                                       "'bob@x.example');"));
    // The digest and the file list are taken while the change is pending. The checks after the
    // read therefore show that it wrote nothing into the book and added or removed no file next to
    // it, the owner's journal included.
    const QByteArray before = digest(book);
    const QStringList entriesBefore = QDir(profile).entryList(QDir::Files);
    const AddressBookRead read = AddressBooks::thunderbird(profile);
    QVERIFY2(read.problems.isEmpty(), qPrintable(read.problems.join('\n')));
    // Only the committed address is seen; bob is still inside the owner's open transaction.
    QCOMPARE(read.addresses, QStringList{"ann@x.example"});
    QCOMPARE(digest(book), before);
    QCOMPARE(QDir(profile).entryList(QDir::Files), entriesBefore);
    // The owner can still commit after the read, so its transaction was left as it was.
    QVERIFY(ImportFixture::exec(owner, "COMMIT;"));
    sqlite3_close(owner);
}

void TestAddressBooks::evolutionContacts()
{
    ImportFixture fixture;
    // The data folder's system book. The second card has no EMAIL line and adds no address.
    QVERIFY(fixture.makeEvolutionBook(
        fixture.path("data/evolution/addressbook/system/contacts.db"),
        {QString::fromLatin1(
             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEMAIL;TYPE=WORK:ann@evo.exam\r\n"
             " ple\r\nEMAIL;TYPE=HOME:ann@home.example\r\nEND:VCARD\r\n"),
         QString::fromLatin1("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No Mail\r\nEND:VCARD\r\n")}));
    // A book under the cache folder is read as well, which makes two books in all.
    QVERIFY(fixture.makeEvolutionBook(
        fixture.path("cache/evolution/addressbook/1234abcd/contacts.db"),
        {QString::fromLatin1("BEGIN:VCARD\r\nVERSION:3.0\r\nEMAIL:colleague@online.example\r\n"
                             "END:VCARD\r\n")}));
    const AddressBookRead read =
        AddressBooks::evolution(fixture.path("data"), fixture.path("cache"));
    QVERIFY2(read.problems.isEmpty(), qPrintable(read.problems.join('\n')));
    // Compared without sorting, so the data book's addresses come before the cache book's. The
    // folded "exam"/"ple" line rejoins.
    QCOMPARE(read.addresses,
             (QStringList{"ann@evo.example", "ann@home.example", "colleague@online.example"}));
    QCOMPARE(read.books.size(), 2);
}

void TestAddressBooks::unreadableBooksAreSaid()
{
    ImportFixture fixture;
    const QString profile = fixture.thunderbirdProfile("a1b2c3.default");
    // Text where a database is expected must be reported, not skipped quietly.
    writeFile(profile + "/abook.sqlite", "this is no database, only text of some length\n");
    // A database of another shape than an address book.
    sqlite3 *db = nullptr;
    // A valid SQLite file that has no address-book table.
    QCOMPARE(sqlite3_open(QFile::encodeName(profile + "/history.sqlite").constData(), &db),
             SQLITE_OK);
    QVERIFY(ImportFixture::exec(db, "CREATE TABLE other (x TEXT);"));
    sqlite3_close(db);
    const AddressBookRead read = AddressBooks::thunderbird(profile);
    // One problem for each bad file, abook.sqlite first. Each begins with the file's path and ": "
    // so the user can tell which book failed.
    QCOMPARE(read.problems.size(), 2);
    QVERIFY(read.problems[0].startsWith(profile + "/abook.sqlite: "));
    QVERIFY(read.problems[1].startsWith(profile + "/history.sqlite: "));
    QVERIFY(read.addresses.isEmpty());
    // A missing vCard file is reported with a message ending "no such file". first() needs a
    // non-empty list, so this also relies on the problem being reported.
    QVERIFY(AddressBooks::vcardFile(fixture.path("missing.vcf"))
                .problems.first()
                .endsWith("no such file"));
}

QTEST_GUILESS_MAIN(TestAddressBooks)
#include "tst_addressbooks.moc"
