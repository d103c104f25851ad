/*
 * Collects e-mail addresses from Thunderbird and Evolution SQLite address books and from vCard
 * files, and merges each file's result into one AddressBookRead. usableFile checks each SQLite
 * file first, ReadOnlyDatabase opens it, and fixed queries read its columns; vCard text goes to
 * VCard::emailValues. A file that fails adds one problem line and no addresses, and the other
 * files are still read.
 */
#include "AddressBooks.h"

#include "ThunderbirdProfiles.h"
#include "VCard.h"
#include "WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

void AddressBookRead::add(const AddressBookRead &other)
{
    // Stops taking addresses at kMaxAddresses in total, but the other read's books and problems
    // are always appended in full.
    for (const QString &a : other.addresses) {
        if (addresses.size() >= AddressBooks::kMaxAddresses)
            break;
        addresses << a;
    }
    books += other.books;
    problems += other.problems;
}

namespace AddressBooks {

namespace {

// A whole query may take this many of SQLite's steps, and no more.
constexpr int kProgressSteps = 1000;
constexpr int kMaxProgressCalls = 200000; // about 2e8 steps
// A file this large is not an address book.
constexpr qint64 kMaxBookBytes = 512LL * 1024 * 1024;

class ReadOnlyDatabase {
public:
    explicit ReadOnlyDatabase(const QString &path)
    {
        // immutable: no lock is taken and no journal read or made, so the
        // program that owns the file goes on undisturbed.
        const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() +
                               "?mode=ro&immutable=1";
        // A failed sqlite3_open_v2 may still have made a handle that carries the message; without
        // one, a fixed text is used. Either way the destructor closes m_db, and sqlite3_close
        // accepts a null handle.
        if (sqlite3_open_v2(uri.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                            nullptr) != SQLITE_OK) {
            m_problem =
                m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("cannot be opened");
            return;
        }
        // The handler runs every kProgressSteps steps of any statement on this connection. m_calls
        // is never reset, so one budget covers all queries on a file together, such as
        // readThunderbirdBook's two.
        sqlite3_progress_handler(m_db, kProgressSteps, &ReadOnlyDatabase::progress, &m_calls);
    }
    ~ReadOnlyDatabase() { sqlite3_close(m_db); }
    ReadOnlyDatabase(const ReadOnlyDatabase &) = delete;
    ReadOnlyDatabase &operator=(const ReadOnlyDatabase &) = delete;

    const QString &problem() const { return m_problem; }

    // The first column of each row of a fixed query, as text.
    bool texts(const char *sql, QStringList *out)
    {
        // A problem sticks: once the open or a query has failed, every later call returns false at
        // once.
        if (!m_problem.isEmpty())
            return false;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            m_problem = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_finalize(stmt);
            return false;
        }
        int rc = SQLITE_ROW;
        // The cap counts what out already holds, not only this query's rows.
        while (out->size() < kMaxAddresses && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            const int bytes = sqlite3_column_bytes(stmt, 0);
            // A NULL value gives no text pointer and is skipped.
            if (text)
                *out << QString::fromUtf8(text, bytes);
        }
        // A query stopped by progress, or failing in any other way, ends with a code other than
        // ROW or DONE and records SQLite's message.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            m_problem = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(stmt);
        return m_problem.isEmpty();
    }

private:
    // A nonzero return makes SQLite interrupt the running statement; this first happens on the
    // 200001st call.
    static int progress(void *calls) { return ++*static_cast<int *>(calls) > kMaxProgressCalls; }

    sqlite3 *m_db = nullptr;
    int m_calls = 0;
    QString m_problem;
};

bool usableFile(const QString &path, AddressBookRead *read)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        read->problems << path + QStringLiteral(": not a file");
        return false;
    }
    // Files over 512 MiB are refused before SQLite opens them.
    if (info.size() > kMaxBookBytes) {
        read->problems << path + QStringLiteral(": larger than an address book can be");
        return false;
    }
    return true;
}

void readThunderbirdBook(const QString &path, AddressBookRead *read)
{
    if (!usableFile(path, read))
        return;
    ReadOnlyDatabase db(path);
    QStringList emails, cards;
    // Because of the &&, the vCard query runs only after the e-mail query succeeded. If either
    // fails, the book adds only its problem and drops the e-mails already read.
    const bool ok =
        db.texts("SELECT value FROM properties WHERE name IN "
                 "('PrimaryEmail', 'SecondEmail') LIMIT 100000",
                 &emails) &&
        db.texts("SELECT value FROM properties WHERE name = '_vCard' LIMIT 100000", &cards);
    if (!ok) {
        read->problems << path + QStringLiteral(": ") + db.problem();
        return;
    }
    AddressBookRead book;
    book.addresses = emails;
    // Plain e-mail values come first, then those inside vCards; add() trims the total to
    // kMaxAddresses.
    for (const QString &card : std::as_const(cards))
        book.addresses += VCard::emailValues(card.toUtf8());
    book.books << path;
    read->add(book);
}

void readEvolutionBook(const QString &path, AddressBookRead *read)
{
    if (!usableFile(path, read))
        return;
    ReadOnlyDatabase db(path);
    QStringList cards;
    if (!db.texts("SELECT vcard FROM folder_id LIMIT 100000", &cards)) {
        read->problems << path + QStringLiteral(": ") + db.problem();
        return;
    }
    AddressBookRead book;
    for (const QString &card : std::as_const(cards)) {
        // Stops parsing cards once the book holds kMaxAddresses. The last card may push it past
        // that, and add() trims the excess.
        if (book.addresses.size() >= kMaxAddresses)
            break;
        book.addresses += VCard::emailValues(card.toUtf8());
    }
    book.books << path;
    read->add(book);
}

} // namespace

AddressBookRead thunderbird(const QString &profileDir)
{
    AddressBookRead read;
    const QDir dir(profileDir);
    // Reads the abook*.sqlite files in name order, then history.sqlite. That pattern never matches
    // history.sqlite, so no file is read twice.
    QStringList names = dir.entryList({QStringLiteral("abook*.sqlite")}, QDir::Files, QDir::Name);
    if (dir.exists(QStringLiteral("history.sqlite")))
        names << QStringLiteral("history.sqlite");
    for (const QString &name : std::as_const(names))
        readThunderbirdBook(dir.filePath(name), &read);
    return read;
}

AddressBookRead evolution(const QString &dataHome, const QString &cacheHome)
{
    AddressBookRead read;
    for (const QString &base : {dataHome, cacheHome}) {
        const QDir books(base + QStringLiteral("/evolution/addressbook"));
        for (const QString &sub : books.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString path = books.filePath(sub + QStringLiteral("/contacts.db"));
            // A folder without contacts.db is skipped without a word; a contacts.db that is not a
            // regular file is reported by usableFile.
            if (QFileInfo::exists(path))
                readEvolutionBook(path, &read);
        }
    }
    return read;
}

AddressBookRead vcardFile(const QString &path)
{
    AddressBookRead read;
    const BoundedRead file = readRegularFile(path, VCard::kMaxFileBytes);
    if (!file.ok()) {
        read.problems << path + QStringLiteral(": ") +
                             (file.outcome == BoundedRead::Outcome::NoFile
                                  ? QStringLiteral("no such file")
                                  : file.problem);
        return read;
    }
    read.addresses = VCard::emailValues(file.bytes);
    read.books << path;
    return read;
}

AddressBookRead everything(const QString &home, const QString &dataHome, const QString &cacheHome)
{
    AddressBookRead read;
    const ThunderbirdProfiles profiles = ThunderbirdProfiles::find(home);
    read.problems += profiles.problems;
    for (const ThunderbirdProfile &profile : profiles.profiles)
        read.add(thunderbird(profile.dir));
    // Every Thunderbird profile's books come first, then Evolution's; vCard files are not read
    // here.
    read.add(evolution(dataHome, cacheHome));
    return read;
}

} // namespace AddressBooks
