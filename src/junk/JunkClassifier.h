#pragma once
// Scores a message against what a profile has learned: the probability
// that it is junk, its band (junk, unsure, good) and the tokens that
// weighed most each way, in words. Reads the counts from memory only, so
// a row costs microseconds and never waits for the disk. Gives no score
// until enough of both kinds was learned.

#include "JunkMessage.h"

#include <QList>
#include <QString>
#include <QStringList>

class JunkDatabase;

enum class JunkBand { Good, Unsure, Junk };

// A token that weighed in a score, and what it says to a user.
struct JunkReason {
    QString token;
    double probability = 0.5; // f(w): above 0.5 towards junk
    qint64 junkCount = 0;     // junk messages learned that held it
    qint64 goodCount = 0;
    // "sender's domain winner.example: in 14 junk, 0 good"
    QString text;
};

struct JunkScore {
    bool scored = false;      // false until enough was learned (ready())
    double probability = 0.5; // of junk, 0 to 1
    // The probability in whole percent, rounded down: what the band is
    // decided on, so that "90" is never shown for a message below 90.
    int percent = 50;
    JunkBand band = JunkBand::Unsure;
    // Strongest first; at most JunkConstants::kReasonsEachWay each.
    QList<JunkReason> towardsJunk;
    QList<JunkReason> towardsGood;
};

// How far learning has come, for a status line.
struct JunkLearningProgress {
    qint64 junkLearned = 0;
    qint64 goodLearned = 0;
    qint64 junkNeeded = 0; // still to learn before scores show; 0 when ready
    qint64 goodNeeded = 0;
    bool ready() const { return junkNeeded == 0 && goodNeeded == 0; }
};

class JunkClassifier {
public:
    explicit JunkClassifier(const JunkDatabase &database);

    JunkLearningProgress progress() const;
    bool ready() const { return progress().ready(); }

    // thresholdPercent: the lower edge of the junk band (1 to 100).
    JunkScore score(const JunkMessage &message, int thresholdPercent) const;
    JunkScore scoreTokens(const QStringList &tokens, int thresholdPercent) const;

    // The band of a score in whole percent.
    static JunkBand band(int percent, int thresholdPercent);

private:
    const JunkDatabase &m_database;
};
