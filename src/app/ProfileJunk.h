#pragma once
// The junk classifier of the profile in use: its database, opened when
// first needed and again after the profile changed, the scores of rows,
// learning from completed deletion runs, "Not Junk", forgetting. A problem
// with the database never stops anything: it is kept here and told once,
// by whoever shows it outside any network wait.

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
    JunkLearningProgress progress();
    // Fills the row's junk cell with its score against the profile's
    // threshold; empty until enough was learned.
    void scoreRow(MessageRow &row);

    // A deletion run the server committed: recorded, and learned from when
    // the profile learns from decisions.
    JunkLessons learnRun(const JunkCompletedRun &run);
    // The user says a deleted message was not junk. False on failure.
    bool notJunk(qint64 entryId);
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

private:
    void note(const JunkProblem &problem);

    ProfileContext &m_profiles;
    QString m_profile; // whose database is open or was tried
    bool m_tried = false;
    std::unique_ptr<JunkDatabase> m_database;
    QStringList m_notices;
    QSet<int> m_told;       // JunkProblem::Kind values told for this database
    QString m_trustProfile; // whose trusted senders are read
    bool m_trustRead = false;
    TrustedSenders m_trusted;
};
