#pragma once
// The junk classifier of the profile in use: its database, opened when
// first needed and again after the profile changed (or after its file was
// deleted or replaced), the scores of rows, the record of completed
// deletion runs and learning from them, "Not Junk", forgetting. A problem
// with the database never stops anything: it is kept here and told once,
// by whoever shows it outside any network wait. A database another program
// holds locked is tried again at the next step the user takes (a session,
// a run's record, the deleted messages), never row by row.

#include "JunkClassifier.h"
#include "JunkDatabase.h"
#include "JunkLearner.h"
#include "TrustedSenders.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class ProfileContext;
struct MessageRow;

class ProfileJunk {
public:
    explicit ProfileJunk(ProfileContext &profiles);
    ~ProfileJunk();
    ProfileJunk(const ProfileJunk &) = delete;
    ProfileJunk &operator=(const ProfileJunk &) = delete;

    // The database of the profile in use; nullptr when it cannot be used.
    JunkDatabase *database();
    // The database when it is open already; never opens one.
    JunkDatabase *openedDatabase(const QString &profile) const;
    // Tries again a database that was busy at its last try.
    void retryWhenBusy();
    JunkLearningProgress progress();
    // Fills the row's junk cell with its score against the profile's
    // threshold; empty until enough was learned.
    void scoreRow(MessageRow &row);

    // A deletion run the server committed: recorded first, on its own, and
    // learned from when the profile learns from decisions. A record that
    // could not be written is told with the messages it would have held.
    JunkLessons learnRun(const JunkCompletedRun &run);
    // The user says a deleted message was not junk; what went wrong, for
    // the box that asked (it is not kept for later). *lessons: what it
    // taught, for taking it back.
    JunkProblem notJunk(qint64 entryId, JunkLessons *lessons = nullptr);
    // Takes back a "Not Junk" that taught done; what went wrong, as for
    // notJunk.
    JunkProblem takeBackNotJunk(qint64 entryId, const JunkLessons &done);
    // Forgets what the profile learned. False on failure.
    bool forget();
    // Closes the database, as before its file is deleted.
    void close();

    // The trusted senders of the profile in use, read from their file when
    // first needed and again after the profile changed or reloadTrust.
    const TrustedSenders &trusted();
    void reloadTrust();
    // Trusts an entry (TrustedSenders::normalEntry's form) and saves the
    // list; false when it was trusted already. A failed save is a notice.
    bool trustSender(const QString &entry);
    // The authserv-id whose Authentication-Results count: the profile's,
    // else the one learned from good mail.
    QString serverId();

    // What went wrong and was not yet told, one line each; each kind of
    // problem is told once for a profile's database.
    QStringList takeNotices();

    // The words of a record that could not be written: which messages the
    // run deleted, the first of them by sender and subject.
    static QString recordLostText(const JunkProblem &problem, const JunkCompletedRun &run);

private:
    void note(const JunkProblem &problem);
    // The database that holds the deleted-message history shown, into *db;
    // what is wrong when there is none, or when its file is gone since.
    JunkProblem historyDatabase(JunkDatabase **db);

    ProfileContext &m_profiles;
    QString m_profile; // whose database is open or was tried
    bool m_tried = false;
    bool m_busy = false; // the last try found the database locked
    std::unique_ptr<JunkDatabase> m_database;
    QStringList m_notices;
    QSet<int> m_told;       // JunkProblem::Kind values told for this database
    QString m_trustProfile; // whose trusted senders are read
    bool m_trustRead = false;
    TrustedSenders m_trusted;
};
