#pragma once
// One profile's junk database (SQLite, mode 0600, write-ahead log): the
// token counts, the key and tokens of every message learned, and the
// history of deleted messages. The token counts are also held in memory,
// always equal to what the file holds, so that scoring never waits for the
// disk. Changes go through one transaction at a time (begin, the changes,
// commit); memory follows only a commit. A damaged or unreadable file is
// set aside and a new one started; nothing here throws. Open a profile's
// database through one object at a time in a program: each holds its own
// copy of the counts.

#include "JunkProblem.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

enum class JunkClass { Good = 0, Junk = 1 };

// How often a token was seen, in messages of each class.
struct JunkTokenCounts {
    qint64 id = 0;
    qint64 good = 0;
    qint64 junk = 0;
};

// A message as it was learned.
struct JunkLearnedMessage {
    JunkClass learnedAs = JunkClass::Good;
    QList<qint64> tokenIds;
};

// One entry of the deleted-message history.
struct JunkDeletedEntry {
    qint64 id = 0;
    QDateTime deletedAt; // UTC
    QString messageKey;  // the learning key, to find what was learned
    QString sender;
    QString subject;
    QString date;
    qint64 octets = -1;
    QString preview; // the first lines, shortened
    int hints = 0;   // JunkDeletedEntry::Hint bits
    bool notJunk = false;

    enum Hint { NoMessageId = 1, HtmlOnly = 2, NoText = 4, Attachment = 8 };
};

class JunkDatabase {
public:
    explicit JunkDatabase(const QString &path);
    ~JunkDatabase();
    JunkDatabase(const JunkDatabase &) = delete;
    JunkDatabase &operator=(const JunkDatabase &) = delete;

    QString path() const { return m_path; }

    // How open() treats a file it cannot use.
    enum class Repair {
        // A damaged or unreadable file is set aside and a new one started;
        // a missing one is created.
        SetAside,
        // Nothing is changed: a missing, damaged or foreign file is told
        // (Unavailable, Damaged), never set aside or created. For readers
        // that the user is not looking at, such as a background check.
        Never,
    };
    // Opens the file, creating it and its folder as needed, and reads the
    // token counts. A damaged or unreadable file is set aside and a new one
    // started (SetAside, said once, here); Busy when another program holds
    // it locked (a lock is never damage); Unavailable when there is no
    // usable database at all.
    JunkProblem open(Repair repair = Repair::SetAside);
    bool isOpen() const { return m_db != nullptr; }
    void close();
    // Whether the file opened is no longer at the path (deleted, or
    // replaced by another): what is written now would be lost.
    bool fileGone() const;

    // What was learned, from memory.
    qint64 junkMessages() const { return m_junkMessages; }
    qint64 goodMessages() const { return m_goodMessages; }
    // The counts of a token; nullptr when it was never learned.
    const JunkTokenCounts *counts(const QString &token) const;
    qsizetype tokenCount() const { return m_tokens.size(); }

    // --- One transaction ---
    bool begin();
    // Commits, and memory takes the changes made since begin().
    bool commit();
    // Drops the changes; memory stays as it was.
    void rollback();
    // After a failed step: the step's problem, with the file set aside and
    // a new one started when the failure showed damage. Rolls back first.
    JunkProblem failure(const QString &what);

    // Within a transaction: how a message was learned, if it was.
    std::optional<JunkLearnedMessage> learned(const QString &messageKey, bool *ok);
    // Adds the deltas to the tokens' counts (creating tokens as needed,
    // dropping those that reach zero both ways) and returns each token's
    // id in the map given. Keeps the number of tokens within
    // JunkConstants::kMaxTokensKept: past it, down to nine tenths of it,
    // the tokens with the least evidence go first (the fewest messages
    // held them), of those the least recent; a token the step brings that
    // goes at once is never written, and is missing from the map.
    struct Delta {
        qint64 good = 0;
        qint64 junk = 0;
    };
    bool addToTokens(const QHash<QString, Delta> &deltas, QHash<QString, qint64> *ids);
    // The texts of token ids (for taking back what a message taught).
    bool tokenTexts(const QList<qint64> &ids, QStringList *texts);
    bool putLearned(const QString &messageKey, JunkClass learnedAs, QList<qint64> tokenIds);
    // Forgets that the message was learned (its tokens' counts are the
    // caller's to take back).
    bool dropLearned(const QString &messageKey);
    // Adds to the message totals (negative to take back).
    void addToTotals(qint64 good, qint64 junk);
    // Forgets every token and learned message (the history stays).
    bool forgetLearning();

    // History, within a transaction.
    bool addDeleted(const JunkDeletedEntry &entry);
    // Drops entries older than the age limit or beyond the count limit.
    bool pruneDeleted(const QDateTime &now);
    bool setNotJunk(qint64 entryId, bool notJunk = true);
    std::optional<JunkDeletedEntry> deletedEntry(qint64 entryId, bool *ok);

    // The history, newest first; with a match, only the entries where it
    // holds for the sender, subject or first lines. Outside a transaction.
    bool deletedEntries(QList<JunkDeletedEntry> *entries,
                        const std::function<bool(QStringView)> &matches = {});

    // Compacts the file after forgetting, so that what was forgotten is not
    // left in free pages. Outside a transaction.
    bool compact();

    // The integer key under which a learning key is stored.
    static qint64 keyNumber(const QString &messageKey);

private:
    class Statement;
    bool exec(const char *sql);
    sqlite3_stmt *prepared(int which, const char *sql);
    bool fail(int rc);
    bool createSchema();
    bool loadCounts();
    JunkProblem openFile();
    JunkProblem setAside(const QString &problem);
    // Closes after a failure that is not damage; Unavailable.
    JunkProblem unusable(const QString &what);
    // After a failure while opening: Busy for a lock, else the file is set
    // aside (or, under Repair::Never, told as Damaged).
    JunkProblem notOpened(const QString &why);
    bool damaged(int rc) const;
    static bool busy(int rc);
    // The number of tokens, and a token's counts, as the transaction
    // leaves them so far.
    qint64 tokensInTransaction() const;
    const JunkTokenCounts *countsInTransaction(const QString &token) const;
    // The tokens a step of these deltas leaves beyond the limit: those it
    // brings (returned) and those stored (with their ids).
    QSet<QString> tokensBeyondLimit(const QHash<QString, Delta> &deltas,
                                    QList<std::pair<QString, qint64>> *stored) const;
    bool dropToken(const QString &text, qint64 id);

    QString m_path;
    sqlite3 *m_db = nullptr;
    quint64 m_device = 0, m_inode = 0; // of the file opened
    QList<sqlite3_stmt *> m_statements;
    int m_lastCode = 0;
    QString m_lastText;
    bool m_inTransaction = false;
    bool m_settingAside = false;
    Repair m_repair = Repair::SetAside;

    QHash<QString, JunkTokenCounts> m_tokens;
    qint64 m_junkMessages = 0;
    qint64 m_goodMessages = 0;
    // The transaction's changes, applied to memory on commit.
    QHash<QString, JunkTokenCounts> m_pendingTokens;
    QSet<QString> m_pendingRemovals;
    qint64 m_pendingGood = 0;
    qint64 m_pendingJunk = 0;
    bool m_pendingForget = false;
};
