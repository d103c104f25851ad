/*
 * Keeps a profile's junk-filter learning in an SQLite file: token counts, the token ids each
 * learned message added, and a history of deleted messages. open() checks the file's identity and
 * schema version, creates the schema in an empty file and loads every token's counts into a hash,
 * which counts() serves without touching the disk. A file that is foreign, damaged or of another
 * version is renamed aside and a fresh one started, unless repair is Repair::Never. Learning runs
 * between begin() and commit() or rollback(): writes go straight to the file, but the in-memory
 * changes wait in pending fields and are merged only once COMMIT succeeds. That keeps the hash
 * equal to what is stored. Failures record their SQLite code and text through fail(), and the open
 * and failure paths turn them into a JunkProblem.
 */
#include "JunkDatabase.h"

#include "JunkConstants.h"
#include "WholeFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <sys/stat.h>
#include <vector>

namespace {
// "TrJk": marks the file as ours, so that another program's database at
// this path is set aside rather than written into.
constexpr int kApplicationId = 0x54724a6b;
// Stored as user_version. openFile sets aside any file that carries another value.
constexpr int kSchemaVersion = 1;

// Slots in m_statements for the statements prepared() keeps for the life of the connection;
// kCachedCount is the number of slots.
enum Cached {
    kLearnedSelect,
    kLearnedPut,
    kTokenInsert,
    kTokenUpdate,
    kTokenDelete,
    kTokenText,
    kDeletedInsert,
    kCachedCount
};

// A learned message's token ids: sorted, each as the difference to the one
// before in 7-bit groups, so that a message costs a few bytes per token.
QByteArray encodeIds(QList<qint64> ids)
{
    // Sorting makes every delta non-negative. Example: ids 5, 3, 300 sort to 3, 5, 300, giving
    // deltas 3, 2, 295. 295 is written low group first with the continuation bit, as 0xA7 then
    // 0x02, so the blob is 03 02 A7 02.
    std::sort(ids.begin(), ids.end());
    QByteArray out;
    out.reserve(ids.size() * 3);
    qint64 previous = 0;
    for (qint64 id : ids) {
        quint64 delta = quint64(id - previous);
        previous = id;
        while (delta >= 0x80) {
            out.append(char(0x80 | (delta & 0x7f)));
            delta >>= 7;
        }
        out.append(char(delta));
    }
    return out;
}

// Reverses encodeIds: seven-bit groups gather into a delta until a byte without the high bit
// arrives, and the running sum gives each id. Returns false when a value runs past ten groups or
// the bytes end in the middle of a value.
bool decodeIds(QByteArrayView bytes, QList<qint64> *ids)
{
    ids->clear();
    quint64 value = 0;
    int shift = 0;
    qint64 previous = 0;
    for (char c : bytes) {
        if (shift > 63)
            return false;
        value |= quint64(uchar(c) & 0x7f) << shift;
        if (uchar(c) & 0x80) {
            shift += 7;
            continue;
        }
        previous += qint64(value);
        ids->append(previous);
        value = 0;
        shift = 0;
    }
    return shift == 0;
}

QString columnText(sqlite3_stmt *statement, int column)
{
    // A NULL column gives a null pointer and so a null QString. The byte count is read after the
    // text so it matches the UTF-8 form just fetched.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed when
    // this function returns.
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// An empty result means the path may be opened; any reason returned is passed to setAside.
QString readableFileProblem(const QFileInfo &info)
{
    if (info.isSymLink())
        return QStringLiteral("it is a symbolic link");
    if (!info.isFile())
        return QStringLiteral("it is not a regular file");
    return QString();
}
} // namespace

// A statement prepared for one use and finalised at the end of the scope.
class JunkDatabase::Statement {
public:
    // On a failed prepare the error is recorded, ok() is false and the handle stays null, so
    // next() returns false.
    Statement(JunkDatabase *db, const char *sql) : m_db(db)
    {
        m_rc = sqlite3_prepare_v2(db->m_db, sql, -1, &m_statement, nullptr);
        if (m_rc != SQLITE_OK)
            db->fail(m_rc);
    }
    // sqlite3_finalize does nothing on a null handle, so a statement that failed to prepare needs
    // no special case.
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // ROW and DONE count as success, so ok() stays true after stepping through the last row.
    bool ok() const { return m_rc == SQLITE_OK || m_rc == SQLITE_ROW || m_rc == SQLITE_DONE; }
    sqlite3_stmt *get() const { return m_statement; }
    // True for a row; false at the end or on failure (then !ok()).
    bool next()
    {
        if (!m_statement)
            return false;
        m_rc = sqlite3_step(m_statement);
        if (m_rc == SQLITE_ROW)
            return true;
        if (m_rc != SQLITE_DONE)
            m_db->fail(m_rc);
        return false;
    }

private:
    JunkDatabase *m_db;
    sqlite3_stmt *m_statement = nullptr;
    int m_rc = SQLITE_OK;
};

JunkDatabase::JunkDatabase(const QString &path) : m_path(path)
{
}

JunkDatabase::~JunkDatabase()
{
    close();
}

void JunkDatabase::close()
{
    // The rollback runs first, while the connection is still open. Statements are finalised before
    // sqlite3_close_v2 so that the connection closes at once instead of waiting for them.
    if (m_inTransaction)
        rollback();
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    m_statements.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    // The in-memory counts go with the connection, so once closed, counts() returns null for every
    // token and both totals are zero.
    m_tokens.clear();
    m_junkMessages = 0;
    m_goodMessages = 0;
}

qint64 JunkDatabase::keyNumber(const QString &messageKey)
{
    // A digest, not the key itself: a key can be long (a Message-ID), and
    // 63 bits leave no collision to fear among a mailbox's messages.
    const QByteArray digest =
        QCryptographicHash::hash(messageKey.toUtf8(), QCryptographicHash::Sha256);
    // The first 8 bytes of the SHA-256 are read big-endian and shifted right once, so the number
    // is always non-negative as a qint64.
    return qint64(qFromBigEndian<quint64>(digest.constData()) >> 1);
}

// Always returns false, so a caller can write its result as success or fail(rc) in one expression.
bool JunkDatabase::fail(int rc)
{
    // Uses the connection's own message when a connection exists, otherwise the generic text for
    // the code.
    m_lastCode = rc;
    m_lastText =
        m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    return false;
}

bool JunkDatabase::damaged(int rc) const
{
    // The low byte is the primary code of an extended result code; the connection is opened with
    // SQLITE_OPEN_EXRESCODE, so extended codes do arrive here.
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool JunkDatabase::exec(const char *sql)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK || fail(rc);
}

// Prepares on first use and keeps the statement across calls (SQLITE_PREPARE_PERSISTENT). Each
// call resets it and clears its bindings, so the caller always starts with no parameters set. A
// failed prepare leaves the slot empty, to be tried again on the next call.
sqlite3_stmt *JunkDatabase::prepared(int which, const char *sql)
{
    if (m_statements.isEmpty())
        m_statements.resize(kCachedCount, nullptr);
    sqlite3_stmt *&statement = m_statements[which];
    if (!statement) {
        const int rc =
            sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc != SQLITE_OK) {
            fail(rc);
            statement = nullptr;
            return nullptr;
        }
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return statement;
}

JunkProblem JunkDatabase::open(Repair repair)
{
    // Reopening starts from nothing: any connection, transaction and counts are dropped, and the
    // last error is cleared.
    close();
    m_repair = repair;
    m_lastCode = 0;
    m_lastText.clear();
    return openFile();
}

bool JunkDatabase::fileGone() const
{
    // Compares the device and inode recorded at open with what the path points to now. A file
    // renamed, deleted or replaced under the open connection is therefore noticed. A closed
    // database reports false.
    if (!m_db)
        return false;
    struct stat st {};
    return ::stat(QFile::encodeName(m_path).constData(), &st) != 0 ||
           quint64(st.st_dev) != m_device || quint64(st.st_ino) != m_inode;
}

bool JunkDatabase::busy(int rc)
{
    // Same low-byte test as damaged(): busy and locked both mean another connection holds the
    // file.
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

JunkProblem JunkDatabase::notOpened(const QString &why)
{
    // Only a busy or locked file is left in place to be tried later; any other failure to open
    // goes to setAside.
    if (!busy(m_lastCode))
        return setAside(why);
    JunkProblem problem;
    problem.kind = JunkProblem::Kind::Busy;
    problem.description =
        QStringLiteral("The junk filter's database %1 is in use by another program, so nothing "
                       "is scored or learned for now; it is tried again later.")
            .arg(m_path);
    problem.libraryText = m_lastText;
    close();
    return problem;
}

JunkProblem JunkDatabase::openFile()
{
    const QFileInfo info(m_path);
    if (makePrivateFolder(info.absolutePath())) {
        JunkProblem problem;
        problem.kind = JunkProblem::Kind::Unavailable;
        problem.description =
            QStringLiteral("The folder %1 could not be created.").arg(info.absolutePath());
        return problem;
    }
    // A dangling symbolic link counts as existing, so it reaches readableFileProblem and is set
    // aside instead of being opened through.
    const bool exists = info.exists() || info.isSymLink();
    // Repair::Never neither creates nor repairs: a missing file is only reported, and setAside
    // only describes the problem.
    if (!exists && m_repair == Repair::Never) {
        JunkProblem problem;
        problem.kind = JunkProblem::Kind::Unavailable;
        problem.description = QStringLiteral("There is no junk filter database at %1.").arg(m_path);
        return problem;
    }
    if (exists) {
        if (const QString why = readableFileProblem(info); !why.isEmpty())
            return setAside(why);
        // Only the owner may read what was learned from the mail.
        if (m_repair == Repair::SetAside)
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else {
        // NewOnly fails if a file appeared at the path meanwhile, so an existing file is never
        // truncated here.
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            JunkProblem problem;
            problem.kind = JunkProblem::Kind::Unavailable;
            problem.description = QStringLiteral("The file %1 could not be created.").arg(m_path);
            problem.libraryText = file.errorString();
            return problem;
        }
        // Exactly 0600, whatever the umask took away.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // The write-ahead log and the shared-memory file take the database
    // file's permissions.
    const int rc = sqlite3_open_v2(
        QFile::encodeName(m_path).constData(), &m_db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE, nullptr);
    // sqlite3_open_v2 can return a handle even when it fails, so the handle is closed and m_db
    // kept null.
    if (rc != SQLITE_OK) {
        fail(rc);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return notOpened(QStringLiteral("it could not be opened"));
    }
    // Another process's lock is waited on for up to kBusyTimeoutMs before a call returns busy.
    sqlite3_busy_timeout(m_db, JunkConstants::kBusyTimeoutMs);
    // Records device and inode for fileGone. If stat fails, they keep whatever they held before.
    if (struct stat st{}; ::stat(QFile::encodeName(m_path).constData(), &st) == 0) {
        m_device = quint64(st.st_dev);
        m_inode = quint64(st.st_ino);
    }

    int applicationId = 0;
    int version = 0;
    bool hasTables = false;
    {
        // The three reads sit in their own scope, so their statements are finalised before a
        // schema is created or the file is set aside.
        Statement id(this, "PRAGMA application_id");
        if (id.next())
            applicationId = sqlite3_column_int(id.get(), 0);
        Statement user(this, "PRAGMA user_version");
        if (user.next())
            version = sqlite3_column_int(user.get(), 0);
        Statement tables(this, "SELECT count(*) FROM sqlite_schema");
        if (tables.next())
            hasTables = sqlite3_column_int(tables.get(), 0) > 0;
        if (!id.ok() || !user.ok() || !tables.ok())
            return notOpened(QStringLiteral("it could not be read"));
    }
    // A new or empty file has no tables and neither id set.
    if (!hasTables && applicationId == 0 && version == 0) {
        if (m_repair == Repair::Never)
            return unusable(
                QStringLiteral("The junk filter's database %1 holds nothing yet.").arg(m_path));
        if (!createSchema())
            return unusable(QStringLiteral("The junk filter's database could not be created."));
    } else if (applicationId != kApplicationId) {
        return setAside(QStringLiteral("it is not a junk filter database"));
    } else if (version != kSchemaVersion) {
        return setAside(QStringLiteral("it was written by another version of the program"));
    }
    // A learning step touches token rows all over the file: a page cache of
    // a few megabytes keeps it from reading the same pages again.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL") ||
        !exec("PRAGMA cache_size=-8192"))
        return unusable(QStringLiteral("The junk filter's database could not be opened."));
    // A damaged or busy read goes through notOpened, which sets a damaged file aside but leaves a
    // busy one for later.
    if (!loadCounts()) {
        if (damaged(m_lastCode) || busy(m_lastCode))
            return notOpened(QStringLiteral("it could not be read"));
        return unusable(QStringLiteral("The junk filter's database could not be read."));
    }
    return JunkProblem();
}

JunkProblem JunkDatabase::unusable(const QString &what)
{
    // A busy failure is reported as the Busy problem rather than Unavailable.
    if (busy(m_lastCode))
        return notOpened(what);
    JunkProblem problem;
    problem.kind = JunkProblem::Kind::Unavailable;
    problem.description = what;
    problem.libraryText = m_lastText;
    // Undoes a createSchema that stopped between BEGIN and COMMIT, before the connection is
    // closed.
    if (m_db)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    close();
    return problem;
}

bool JunkDatabase::createSchema()
{
    // Everything runs in one IMMEDIATE transaction, so a failure leaves no half-built schema. The
    // application id and user_version written last are what openFile checks on the next open.
    return exec("PRAGMA journal_mode=WAL") && exec("BEGIN IMMEDIATE") &&
           exec("CREATE TABLE tokens (id INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT NOT NULL "
                "UNIQUE,"
                " good INTEGER NOT NULL, junk INTEGER NOT NULL);"
                "CREATE TABLE learned (key INTEGER PRIMARY KEY, class INTEGER NOT NULL,"
                " tokens BLOB NOT NULL);"
                "CREATE TABLE deleted (id INTEGER PRIMARY KEY, at INTEGER NOT NULL,"
                " message_key TEXT NOT NULL, sender TEXT NOT NULL, subject TEXT NOT NULL,"
                " date TEXT NOT NULL, octets INTEGER NOT NULL, preview TEXT NOT NULL,"
                " hints INTEGER NOT NULL, not_junk INTEGER NOT NULL DEFAULT 0);"
                "CREATE INDEX deleted_at ON deleted (at);"
                "PRAGMA application_id=1416776299;"
                "PRAGMA user_version=1;") &&
           exec("COMMIT");
}

bool JunkDatabase::loadCounts()
{
    // Reloads from scratch. The totals are counted from the learned rows, one per message, rather
    // than read from a stored counter.
    m_tokens.clear();
    m_junkMessages = 0;
    m_goodMessages = 0;
    {
        Statement count(this, "SELECT count(*) FROM tokens");
        if (count.next())
            m_tokens.reserve(sqlite3_column_int64(count.get(), 0));
        if (!count.ok())
            return false;
    }
    Statement tokens(this, "SELECT id, text, good, junk FROM tokens");
    while (tokens.next()) {
        JunkTokenCounts counts;
        counts.id = sqlite3_column_int64(tokens.get(), 0);
        counts.good = sqlite3_column_int64(tokens.get(), 2);
        counts.junk = sqlite3_column_int64(tokens.get(), 3);
        m_tokens.insert(columnText(tokens.get(), 1), counts);
    }
    if (!tokens.ok())
        return false;
    Statement totals(this, "SELECT class, count(*) FROM learned GROUP BY class");
    while (totals.next()) {
        const qint64 n = sqlite3_column_int64(totals.get(), 1);
        // Any class other than Junk counts towards the good total.
        if (sqlite3_column_int(totals.get(), 0) == int(JunkClass::Junk))
            m_junkMessages = n;
        else
            m_goodMessages = n;
    }
    return totals.ok();
}

JunkProblem JunkDatabase::setAside(const QString &why)
{
    // Saved here because opening the fresh file below can overwrite the last error.
    const QString libraryText = m_lastText;
    close();
    if (m_repair == Repair::Never) {
        JunkProblem problem;
        problem.kind = JunkProblem::Kind::Damaged;
        problem.description =
            QStringLiteral("The junk filter's database %1 cannot be used (%2); it is set aside "
                           "when the profile is next used in the main window.")
                .arg(m_path, why);
        problem.libraryText = libraryText;
        return problem;
    }
    // Set while the fresh file is being opened below. A failure there ends at this point instead
    // of renaming the new file aside as well.
    if (m_settingAside) {
        // The new file failed as well: no second round.
        JunkProblem problem;
        problem.kind = JunkProblem::Kind::Unavailable;
        problem.description =
            QStringLiteral("A new junk filter database could not be started at %1 (%2).")
                .arg(m_path, why);
        problem.libraryText = libraryText;
        return problem;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Example: the first choice is the path plus .corrupt- and the stamp; if that name is taken,
    // -2 is added, then -3, and so on.
    QString aside = m_path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = m_path + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);

    JunkProblem problem;
    problem.libraryText = libraryText;
    if (!QFile::rename(m_path, aside)) {
        problem.kind = JunkProblem::Kind::Unavailable;
        problem.description =
            QStringLiteral("The junk filter's database %1 cannot be used (%2) and could not be "
                           "set aside, so nothing is learned.")
                .arg(m_path, why);
        return problem;
    }
    // The log belongs to the file set aside; the shared memory is rebuilt.
    const QString wal = m_path + QStringLiteral("-wal");
    // The log moves with the file it belongs to. The shared-memory file is removed because SQLite
    // rebuilds it, and any rollback journal left by the old file is removed too.
    if (QFileInfo::exists(wal))
        QFile::rename(wal, aside + QStringLiteral("-wal"));
    QFile::remove(m_path + QStringLiteral("-shm"));
    QFile::remove(m_path + QStringLiteral("-journal"));

    problem.kind = JunkProblem::Kind::SetAside;
    problem.setAsidePath = aside;
    problem.description = QStringLiteral("The junk filter's database could not be used (%1). It "
                                         "was set aside as %2, and learning starts again.")
                              .arg(why, aside);
    m_settingAside = true;
    // The retry runs with m_repair unchanged, so the now empty path gets a fresh schema.
    const JunkProblem fresh = openFile();
    m_settingAside = false;
    // The old file was still set aside, so its new path stays in the result. The kind becomes
    // Unavailable and both descriptions are given.
    if (fresh.failed()) {
        problem.kind = JunkProblem::Kind::Unavailable;
        problem.description += QStringLiteral("\r\n") + fresh.description;
        if (!fresh.libraryText.isEmpty())
            problem.libraryText = fresh.libraryText;
    }
    return problem;
}

JunkProblem JunkDatabase::failure(const QString &what)
{
    // A failed step undoes its transaction first, and its pending in-memory changes are discarded
    // with it.
    if (m_inTransaction)
        rollback();
    // A damaged file is renamed aside and reopened fresh. Any other failure with an open
    // connection leaves it open and reports Failed.
    if (m_db && damaged(m_lastCode))
        return setAside(QStringLiteral("it is damaged"));
    JunkProblem problem;
    problem.kind = m_db ? JunkProblem::Kind::Failed : JunkProblem::Kind::Unavailable;
    problem.description = what;
    problem.libraryText = m_lastText;
    if (!m_db) {
        close();
    }
    return problem;
}

const JunkTokenCounts *JunkDatabase::counts(const QString &token) const
{
    const auto it = m_tokens.constFind(token);
    // The pointer is into the hash and stays valid only until the hash changes, as it does at
    // commit or close.
    return it == m_tokens.cend() ? nullptr : &it.value();
}

bool JunkDatabase::begin()
{
    if (!m_db) {
        m_lastCode = SQLITE_MISUSE;
        m_lastText = QStringLiteral("no database is open");
        return false;
    }
    // IMMEDIATE takes the write lock at once. A busy database therefore fails here, before
    // anything is written, rather than part-way through a step.
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    m_inTransaction = true;
    // Pending state is cleared so that a step starts with nothing left over from an earlier one.
    m_pendingTokens.clear();
    m_pendingRemovals.clear();
    m_pendingGood = 0;
    m_pendingJunk = 0;
    m_pendingForget = false;
    return true;
}

bool JunkDatabase::commit()
{
    if (!m_inTransaction)
        return false;
    // A failed COMMIT rolls back, and the in-memory counts stay as they were, matching the file.
    if (!exec("COMMIT")) {
        rollback();
        return false;
    }
    m_inTransaction = false;
    // A forget empties memory first. Then the step's new and changed tokens are merged in and its
    // removed ones taken out, so memory matches the tables just committed.
    if (m_pendingForget) {
        m_tokens.clear();
        m_junkMessages = 0;
        m_goodMessages = 0;
    }
    for (auto it = m_pendingTokens.cbegin(); it != m_pendingTokens.cend(); ++it)
        m_tokens.insert(it.key(), it.value());
    for (const QString &token : std::as_const(m_pendingRemovals))
        m_tokens.remove(token);
    m_goodMessages += m_pendingGood;
    m_junkMessages += m_pendingJunk;
    m_pendingTokens.clear();
    m_pendingRemovals.clear();
    return true;
}

void JunkDatabase::rollback()
{
    // ROLLBACK is sent only when a transaction is open; the pending changes are thrown away in
    // either case.
    if (m_db && m_inTransaction)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_inTransaction = false;
    m_pendingTokens.clear();
    m_pendingRemovals.clear();
    m_pendingGood = 0;
    m_pendingJunk = 0;
    m_pendingForget = false;
}

std::optional<JunkLearnedMessage> JunkDatabase::learned(const QString &messageKey, bool *ok)
{
    *ok = false;
    sqlite3_stmt *s = prepared(kLearnedSelect, "SELECT class, tokens FROM learned WHERE key = ?");
    if (!s)
        return std::nullopt;
    sqlite3_bind_int64(s, 1, keyNumber(messageKey));
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) {
        *ok = true;
        return std::nullopt;
    }
    if (rc != SQLITE_ROW) {
        fail(rc);
        return std::nullopt;
    }
    JunkLearnedMessage message;
    message.learnedAs =
        sqlite3_column_int(s, 0) == int(JunkClass::Junk) ? JunkClass::Junk : JunkClass::Good;
    const QByteArrayView blob(static_cast<const char *>(sqlite3_column_blob(s, 1)),
                              sqlite3_column_bytes(s, 1));
    // A blob that cannot be decoded is reported with a corruption code, which damaged()
    // recognises.
    if (!decodeIds(blob, &message.tokenIds)) {
        m_lastCode = SQLITE_CORRUPT;
        m_lastText = QStringLiteral("a learned message's tokens cannot be read");
        return std::nullopt;
    }
    *ok = true;
    return message;
}

qint64 JunkDatabase::tokensInTransaction() const
{
    // Counts the tokens the file would hold if the transaction committed now. Example: 1,000
    // committed tokens, one pending new token and one pending removal of a committed token give
    // 1,000. After forgetLearning, only pending tokens count.
    qint64 count = m_pendingForget ? 0 : m_tokens.size();
    for (auto it = m_pendingTokens.cbegin(); it != m_pendingTokens.cend(); ++it)
        count += m_pendingForget || !m_tokens.contains(it.key()) ? 1 : 0;
    for (const QString &token : std::as_const(m_pendingRemovals))
        count -= !m_pendingForget && m_tokens.contains(token) ? 1 : 0;
    return count;
}

const JunkTokenCounts *JunkDatabase::countsInTransaction(const QString &token) const
{
    // Pending counts win over committed ones. A token forgotten or removed in this transaction has
    // no counts.
    if (const auto pending = m_pendingTokens.constFind(token); pending != m_pendingTokens.cend())
        return &pending.value();
    if (m_pendingForget || m_pendingRemovals.contains(token))
        return nullptr;
    return counts(token);
}

bool JunkDatabase::dropToken(const QString &text, qint64 id)
{
    sqlite3_stmt *s = prepared(kTokenDelete, "DELETE FROM tokens WHERE id = ?");
    if (!s)
        return false;
    sqlite3_bind_int64(s, 1, id);
    if (const int rc = sqlite3_step(s); rc != SQLITE_DONE)
        return fail(rc);
    // The removal is recorded so that commit takes the token out of memory and countsInTransaction
    // stops finding it.
    m_pendingTokens.remove(text);
    m_pendingRemovals.insert(text);
    return true;
}

QSet<QString> JunkDatabase::tokensBeyondLimit(const QHash<QString, Delta> &deltas,
                                              QList<std::pair<QString, qint64>> *stored) const
{
    // What the step leaves: every token with its evidence (the messages
    // that held it) and how recent it is (its id: ids only grow; a token
    // the step brings is the most recent of all).
    struct Kept {
        qint64 evidence;
        qint64 order;
        const QString *text;
        qint64 id; // 0 for a token the step brings
    };
    std::vector<Kept> kept;
    qint64 newTokens = 0;
    // This first pass only counts the tokens the step would add, to decide whether any pruning is
    // needed.
    for (auto it = deltas.cbegin(); it != deltas.cend(); ++it) {
        const JunkTokenCounts *now = countsInTransaction(it.key());
        const qint64 good = std::max<qint64>(0, (now ? now->good : 0) + it->good);
        const qint64 junk = std::max<qint64>(0, (now ? now->junk : 0) + it->junk);
        if (!now && good + junk > 0)
            ++newTokens;
    }
    const qint64 count = tokensInTransaction() + newTokens;
    if (count <= JunkConstants::kMaxTokensKept)
        return {};
    // Well below the limit, so that not every step prunes.
    const qint64 excess = count - JunkConstants::kMaxTokensKept * 9 / 10;
    kept.reserve(size_t(count));
    const auto keep = [&](const QString &text, const JunkTokenCounts &counts) {
        const auto delta = deltas.constFind(text);
        const qint64 good = counts.good + (delta != deltas.cend() ? delta->good : 0);
        const qint64 junk = counts.junk + (delta != deltas.cend() ? delta->junk : 0);
        if (std::max<qint64>(0, good) + std::max<qint64>(0, junk) > 0)
            kept.push_back({std::max<qint64>(0, good) + std::max<qint64>(0, junk), counts.id, &text,
                            counts.id});
    };
    // After forgetLearning the committed tokens are gone, so only pending ones are candidates.
    if (!m_pendingForget) {
        for (auto it = m_tokens.cbegin(); it != m_tokens.cend(); ++it)
            if (!m_pendingTokens.contains(it.key()) && !m_pendingRemovals.contains(it.key()))
                keep(it.key(), it.value());
    }
    for (auto it = m_pendingTokens.cbegin(); it != m_pendingTokens.cend(); ++it)
        keep(it.key(), it.value());
    // Tokens the step brings get orders far above the stored ids, so among equal evidence they are
    // dropped last.
    qint64 serial = std::numeric_limits<qint64>::max() / 2;
    for (auto it = deltas.cbegin(); it != deltas.cend(); ++it) {
        if (countsInTransaction(it.key()))
            continue;
        const qint64 evidence = std::max<qint64>(0, it->good) + std::max<qint64>(0, it->junk);
        if (evidence > 0)
            kept.push_back({evidence, serial++, &it.key(), 0});
    }
    // The least evidence first, then the least recent.
    const auto drop = std::min<size_t>(size_t(excess), kept.size());
    std::nth_element(
        kept.begin(), kept.begin() + qsizetype(drop), kept.end(), [](const Kept &a, const Kept &b) {
            return a.evidence != b.evidence ? a.evidence < b.evidence : a.order < b.order;
        });
    QSet<QString> brought;
    for (size_t i = 0; i < drop; ++i) {
        if (kept[i].id == 0)
            brought.insert(*kept[i].text);
        else
            stored->append({*kept[i].text, kept[i].id});
    }
    return brought;
}

bool JunkDatabase::addToTokens(const QHash<QString, Delta> &deltas, QHash<QString, qint64> *ids)
{
    // Past the limit, tokens go before anything is written: those the
    // step would bring are never written, those stored are deleted.
    QList<std::pair<QString, qint64>> storedBeyond;
    // Pruning comes first, so the limit already holds for the counts written below.
    const QSet<QString> broughtBeyond = tokensBeyondLimit(deltas, &storedBeyond);
    QSet<QString> dropped;
    for (const auto &[text, id] : std::as_const(storedBeyond)) {
        if (!dropToken(text, id))
            return false;
        dropped.insert(text);
    }
    for (auto it = deltas.cbegin(); it != deltas.cend(); ++it) {
        const QString &text = it.key();
        if (broughtBeyond.contains(text) || dropped.contains(text))
            continue;
        JunkTokenCounts counts;
        const JunkTokenCounts *now = countsInTransaction(text);
        const bool known = now != nullptr;
        if (known)
            counts = *now;
        // Counts never go below zero, so taking back more than was learned cannot leave a negative
        // row.
        counts.good = std::max<qint64>(0, counts.good + it->good);
        counts.junk = std::max<qint64>(0, counts.junk + it->junk);
        if (!known) {
            // A token new to the file whose counts end at zero is not written at all.
            if (counts.good == 0 && counts.junk == 0)
                continue;
            sqlite3_stmt *s =
                prepared(kTokenInsert, "INSERT INTO tokens (text, good, junk) VALUES (?, ?, ?)");
            if (!s)
                return false;
            bindText(s, 1, text);
            sqlite3_bind_int64(s, 2, counts.good);
            sqlite3_bind_int64(s, 3, counts.junk);
            if (const int rc = sqlite3_step(s); rc != SQLITE_DONE)
                return fail(rc);
            // The id comes from the insert just made on this connection. AUTOINCREMENT keeps ids
            // growing, which tokensBeyondLimit relies on to judge how recent a token is.
            counts.id = sqlite3_last_insert_rowid(m_db);
        } else if (counts.good == 0 && counts.junk == 0) {
            // A stored token brought back to zero is deleted rather than kept with zero counts.
            if (!dropToken(text, counts.id))
                return false;
            continue;
        } else {
            sqlite3_stmt *s =
                prepared(kTokenUpdate, "UPDATE tokens SET good = ?, junk = ? WHERE id = ?");
            if (!s)
                return false;
            sqlite3_bind_int64(s, 1, counts.good);
            sqlite3_bind_int64(s, 2, counts.junk);
            sqlite3_bind_int64(s, 3, counts.id);
            if (const int rc = sqlite3_step(s); rc != SQLITE_DONE)
                return fail(rc);
        }
        // A token removed earlier in the same transaction and now written again is no longer a
        // removal.
        m_pendingRemovals.remove(text);
        m_pendingTokens.insert(text, counts);
        if (ids)
            ids->insert(text, counts.id);
    }
    return true;
}

// Looks up one id at a time through the cached statement. texts keeps the order of ids, leaving
// out any that are gone.
bool JunkDatabase::tokenTexts(const QList<qint64> &ids, QStringList *texts)
{
    texts->clear();
    for (qint64 id : ids) {
        sqlite3_stmt *s = prepared(kTokenText, "SELECT text FROM tokens WHERE id = ?");
        if (!s)
            return false;
        sqlite3_bind_int64(s, 1, id);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            texts->append(columnText(s, 0));
        else if (rc != SQLITE_DONE)
            return fail(rc);
        // A token no longer there was already taken back to zero.
    }
    return true;
}

bool JunkDatabase::putLearned(const QString &messageKey, JunkClass learnedAs,
                              QList<qint64> tokenIds)
{
    // INSERT OR REPLACE makes relearning a message overwrite its earlier row, which is keyed by
    // the digest of the message key.
    sqlite3_stmt *s = prepared(
        kLearnedPut, "INSERT OR REPLACE INTO learned (key, class, tokens) VALUES (?, ?, ?)");
    if (!s)
        return false;
    const QByteArray blob = encodeIds(std::move(tokenIds));
    sqlite3_bind_int64(s, 1, keyNumber(messageKey));
    sqlite3_bind_int(s, 2, int(learnedAs));
    sqlite3_bind_blob(s, 3, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s);
    return rc == SQLITE_DONE || fail(rc);
}

bool JunkDatabase::dropLearned(const QString &messageKey)
{
    // A one-off statement, finalised when s goes out of scope.
    Statement s(this, "DELETE FROM learned WHERE key = ?");
    if (!s.ok())
        return false;
    sqlite3_bind_int64(s.get(), 1, keyNumber(messageKey));
    s.next();
    return s.ok();
}

void JunkDatabase::addToTotals(qint64 good, qint64 junk)
{
    // Totals reach memory only at commit. No table is changed here, because the stored totals are
    // the learned rows themselves.
    m_pendingGood += good;
    m_pendingJunk += junk;
}

bool JunkDatabase::forgetLearning()
{
    // The deletion history is kept. The in-memory counts are cleared only when the transaction
    // commits.
    if (!exec("DELETE FROM tokens; DELETE FROM learned;"))
        return false;
    m_pendingForget = true;
    m_pendingTokens.clear();
    m_pendingRemovals.clear();
    m_pendingGood = 0;
    m_pendingJunk = 0;
    return true;
}

bool JunkDatabase::compact()
{
    // VACUUM rewrites the file without its free pages. The checkpoint then moves the log back into
    // the file and truncates the log to zero.
    return m_db && exec("VACUUM") && exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

bool JunkDatabase::addDeleted(const JunkDeletedEntry &entry)
{
    sqlite3_stmt *s = prepared(
        kDeletedInsert, "INSERT INTO deleted (at, message_key, sender, subject, date, octets,"
                        " preview, hints, not_junk) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!s)
        return false;
    // Times are stored as milliseconds since the epoch and read back in UTC.
    sqlite3_bind_int64(s, 1, entry.deletedAt.toMSecsSinceEpoch());
    bindText(s, 2, entry.messageKey);
    bindText(s, 3, entry.sender);
    bindText(s, 4, entry.subject);
    bindText(s, 5, entry.date);
    sqlite3_bind_int64(s, 6, entry.octets);
    // The preview is cut to kHistoryPreviewChars characters before it is stored.
    bindText(s, 7, entry.preview.left(JunkConstants::kHistoryPreviewChars));
    sqlite3_bind_int(s, 8, entry.hints);
    sqlite3_bind_int(s, 9, entry.notJunk ? 1 : 0);
    const int rc = sqlite3_step(s);
    return rc == SQLITE_DONE || fail(rc);
}

bool JunkDatabase::pruneDeleted(const QDateTime &now)
{
    // Entries older than kHistoryMaxDays before now are removed first.
    const qint64 oldest = now.addDays(-JunkConstants::kHistoryMaxDays).toMSecsSinceEpoch();
    Statement byAge(this, "DELETE FROM deleted WHERE at < ?");
    if (!byAge.ok())
        return false;
    sqlite3_bind_int64(byAge.get(), 1, oldest);
    byAge.next();
    if (!byAge.ok())
        return false;
    // Entries are numbered as they are recorded: the lowest are the oldest.
    Statement byCount(this, "DELETE FROM deleted WHERE id <= (SELECT id FROM deleted"
                            " ORDER BY id DESC LIMIT 1 OFFSET ?)");
    if (!byCount.ok())
        return false;
    // OFFSET kHistoryMaxEntries picks the newest entry past the limit, and that entry and every
    // older one are deleted. With 10,005 entries the five lowest ids go; with 10,000 or fewer the
    // subquery gives NULL and nothing is deleted.
    sqlite3_bind_int(byCount.get(), 1, JunkConstants::kHistoryMaxEntries);
    byCount.next();
    return byCount.ok();
}

bool JunkDatabase::setNotJunk(qint64 entryId, bool notJunk)
{
    // An id with no entry changes nothing and still returns true.
    Statement s(this, "UPDATE deleted SET not_junk = ? WHERE id = ?");
    if (!s.ok())
        return false;
    sqlite3_bind_int(s.get(), 1, notJunk ? 1 : 0);
    sqlite3_bind_int64(s.get(), 2, entryId);
    s.next();
    return s.ok();
}

namespace {
// The column order here matches the indexes readEntry reads.
const char kEntryColumns[] = "SELECT id, at, message_key, sender, subject, date, octets, preview,"
                             " hints, not_junk FROM deleted";

JunkDeletedEntry readEntry(sqlite3_stmt *s)
{
    JunkDeletedEntry e;
    e.id = sqlite3_column_int64(s, 0);
    e.deletedAt = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(s, 1), Qt::UTC);
    e.messageKey = columnText(s, 2);
    e.sender = columnText(s, 3);
    e.subject = columnText(s, 4);
    e.date = columnText(s, 5);
    e.octets = sqlite3_column_int64(s, 6);
    e.preview = columnText(s, 7);
    e.hints = sqlite3_column_int(s, 8);
    e.notJunk = sqlite3_column_int(s, 9) != 0;
    return e;
}
} // namespace

std::optional<JunkDeletedEntry> JunkDatabase::deletedEntry(qint64 entryId, bool *ok)
{
    *ok = false;
    Statement s(this, (QByteArray(kEntryColumns) + " WHERE id = ?").constData());
    if (!s.ok())
        return std::nullopt;
    sqlite3_bind_int64(s.get(), 1, entryId);
    // ok is true both for a found entry and for an id with no entry; only a failed read leaves it
    // false.
    if (s.next()) {
        *ok = true;
        return readEntry(s.get());
    }
    *ok = s.ok();
    return std::nullopt;
}

bool JunkDatabase::deletedEntries(QList<JunkDeletedEntry> *entries,
                                  const std::function<bool(QStringView)> &matches)
{
    entries->clear();
    // Without a connection the list stays empty and the call fails without reaching SQLite.
    if (!m_db)
        return false;
    // Newest first; entries recorded in the same millisecond fall back to id order.
    Statement s(this, (QByteArray(kEntryColumns) + " ORDER BY at DESC, id DESC").constData());
    while (s.next()) {
        JunkDeletedEntry e = readEntry(s.get());
        // An empty matches function keeps every entry; otherwise the sender, subject or preview
        // has to match.
        if (!matches || matches(e.sender) || matches(e.subject) || matches(e.preview))
            entries->append(std::move(e));
    }
    return s.ok();
}
