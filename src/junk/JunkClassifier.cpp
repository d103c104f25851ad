/*
 * Turns a message's tokens into a junk score from the learned counts the database holds in memory.
 * score() tokenizes the message and hands over to scoreTokens(), which looks up each token's
 * counts and keeps those whose probability lies far enough from 0.5. It then takes the strongest
 * of them in a fixed order, combines their probabilities and maps the result to a whole percent
 * and a band. Nothing is scored until progress() reports both kinds learned up to their minimum.
 */
#include "JunkClassifier.h"

#include "JunkConstants.h"
#include "JunkDatabase.h"
#include "JunkMath.h"
#include "JunkTokenizer.h"

#include <algorithm>
#include <cmath>

using namespace JunkConstants;

namespace {
// One kept token. The token field points into the caller's token list and counts points into the
// database's in-memory counts, so neither may change while a score is being made.
struct Clue {
    const QString *token;
    const JunkTokenCounts *counts;
    double probability;
    double strength; // |f - 0.5|
};

JunkReason reasonFor(const Clue &clue)
{
    JunkReason reason;
    reason.token = *clue.token;
    reason.probability = clue.probability;
    reason.junkCount = clue.counts->junk;
    reason.goodCount = clue.counts->good;
    reason.text = QStringLiteral("%1: in %2 junk, %3 good")
                      .arg(JunkTokenizer::describe(*clue.token))
                      .arg(clue.counts->junk)
                      .arg(clue.counts->good);
    return reason;
}
} // namespace

JunkClassifier::JunkClassifier(const JunkDatabase &database) : m_database(database)
{
}

JunkLearningProgress JunkClassifier::progress() const
{
    JunkLearningProgress p;
    p.junkLearned = m_database.junkMessages();
    p.goodLearned = m_database.goodMessages();
    // Example: 7 junk learned against a minimum of 10 gives junkNeeded 3, while 12 learned gives
    // 0, never a negative count.
    p.junkNeeded = std::max<qint64>(0, kMinimumJunkLearned - p.junkLearned);
    p.goodNeeded = std::max<qint64>(0, kMinimumGoodLearned - p.goodLearned);
    return p;
}

JunkBand JunkClassifier::band(int percent, int thresholdPercent)
{
    // A threshold of 0 becomes 1 and 150 becomes 100, so a percent of 0 is never junk.
    thresholdPercent = std::clamp(thresholdPercent, 1, 100);
    // The junk edge is checked first, so a threshold at or below the good edge leaves no unsure
    // band. With threshold 90, 19 is good, 20 to 89 unsure and 90 up junk; with threshold 10, 15
    // is junk.
    if (percent >= thresholdPercent)
        return JunkBand::Junk;
    if (percent < int(std::lround(kGoodBandUpperEdge * 100)))
        return JunkBand::Good;
    return JunkBand::Unsure;
}

JunkScore JunkClassifier::score(const JunkMessage &message, int thresholdPercent) const
{
    if (!ready())
        return JunkScore();
    return scoreTokens(JunkTokenizer::tokens(message), thresholdPercent);
}

JunkScore JunkClassifier::scoreTokens(const QStringList &tokens, int thresholdPercent) const
{
    JunkScore score;
    if (!ready())
        return score;
    const qint64 junkTotal = m_database.junkMessages();
    const qint64 goodTotal = m_database.goodMessages();
    QList<Clue> clues;
    clues.reserve(tokens.size());
    for (const QString &token : tokens) {
        const JunkTokenCounts *counts = m_database.counts(token);
        if (!counts)
            continue; // f(w) = x exactly: never distinctive
        const double f = JunkMath::tokenProbability(counts->junk, counts->good, junkTotal,
                                                    goodTotal, kPriorStrength, kAssumedProbability);
        const double strength = std::abs(f - 0.5);
        // With the deviation at 0.3, only tokens with f of at most 0.2 or at least 0.8 become
        // clues.
        if (strength >= kMinimumDeviation)
            clues.append({&token, counts, f, strength});
    }
    // The most distinctive first; ties by token, so that a score does not
    // depend on the order of a message's tokens.
    auto stronger = [](const Clue &a, const Clue &b) {
        return a.strength != b.strength ? a.strength > b.strength : *a.token < *b.token;
    };
    // partial_sort orders just the first kMaxDiscriminators clues, and the rest are cut off
    // unsorted.
    if (clues.size() > kMaxDiscriminators) {
        std::partial_sort(clues.begin(), clues.begin() + kMaxDiscriminators, clues.end(), stronger);
        clues.resize(kMaxDiscriminators);
    } else {
        std::sort(clues.begin(), clues.end(), stronger);
    }
    QList<double> probabilities;
    probabilities.reserve(clues.size());
    for (const Clue &clue : std::as_const(clues)) {
        probabilities.append(clue.probability);
        // Clues arrive strongest first, so each list takes the strongest reasons of its side. No
        // kept clue can sit at exactly 0.5, because it passed the deviation test.
        if (clue.probability > 0.5 && score.towardsJunk.size() < kReasonsEachWay)
            score.towardsJunk.append(reasonFor(clue));
        else if (clue.probability < 0.5 && score.towardsGood.size() < kReasonsEachWay)
            score.towardsGood.append(reasonFor(clue));
    }
    score.scored = true;
    score.probability = JunkMath::combine(probabilities);
    // Rounding down keeps the band honest: 0.899 gives 89, which is unsure under a threshold of
    // 90.
    score.percent = std::clamp(int(std::floor(score.probability * 100.0)), 0, 100);
    score.band = band(score.percent, thresholdPercent);
    return score;
}
