#pragma once
// What the user's decisions teach, as one transaction per step. A
// completed deletion run: each deleted message goes into the history (a
// transaction of its own, first: the record of what is gone from the
// server never waits on learning) and is learned as junk, each message
// listed and left unmarked is learned as good. Each message is learned once, by its key; a message
// learned as good and deleted later moves to junk (what it taught as good is taken back). Leaving a
// message unmarked never moves it out of junk: only "Not Junk" on its history entry does that.

#include "JunkDatabase.h"
#include "JunkMessage.h"

#include <QDateTime>
#include <QList>

// A deletion run whose deletions the server committed.
struct JunkCompletedRun {
    QDateTime completedAt;
    QList<JunkMessage> deleted;
    QList<JunkMessage> kept; // listed in the session and left unmarked
};

// What a step changed.
struct JunkLessons {
    int junkLearned = 0; // new junk, moves from good included
    int goodLearned = 0; // new good, moves from junk included
    int movedToJunk = 0; // of junkLearned: had been learned as good
    int movedToGood = 0; // of goodLearned: had been learned as junk
};

class JunkLearner {
public:
    explicit JunkLearner(JunkDatabase &database);

    // Records the run's deletions in the history, on their own.
    JunkProblem recordRun(const JunkCompletedRun &run);
    // Learns from the run (the history untouched).
    JunkProblem learnFromRun(const JunkCompletedRun &run, JunkLessons *lessons = nullptr);
    // Both: the record first, then, when learning is on for the profile,
    // the learning, whether or not the record could be written. The first
    // problem.
    JunkProblem learnRun(const JunkCompletedRun &run, bool learning,
                         JunkLessons *lessons = nullptr);
    // The user says a deleted message was not junk: it moves from junk to
    // good in what was learned (or is learned as good when it never was),
    // and its entry says so. The user's own word teaches even when
    // learning from decisions is off.
    JunkProblem notJunk(qint64 entryId, JunkLessons *lessons = nullptr);
    // Takes back a "Not Junk" on the entry: what it taught (done, as
    // notJunk reported it) is undone, the message learned as junk again
    // or not at all as before, and the entry is junk again.
    JunkProblem takeBackNotJunk(qint64 entryId, const JunkLessons &done);
    // Forgets every token and learned message; the history stays.
    JunkProblem forgetEverything();

    // The history entry of a deleted message.
    static JunkDeletedEntry historyEntry(const JunkMessage &message, const QDateTime &deletedAt);
    // The message as far as its history entry keeps it.
    static JunkMessage messageOf(const JunkDeletedEntry &entry);

private:
    JunkDatabase &m_database;
};
