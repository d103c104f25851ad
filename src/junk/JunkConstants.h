#pragma once
// Every number that decides how the junk classifier reads and judges a
// message, in one place, each with where it comes from. Change them only
// with the accuracy benchmark (bench_junkaccuracy) run before and after, on
// its held-out messages.

#include <QtGlobal>

namespace JunkConstants {

// --- Per-token probability (Gary Robinson, "A Statistical Approach to the
// Spam Problem", Linux Journal, 2003) ---
//
// f(w) = (s * x + n * p(w)) / (s + n), where p(w) is the token's share of
// junk (its junk count over all junk learned, against its good count over
// all good learned), n the number of messages that held it, s the strength
// given to the background belief and x that belief.

// s: how many messages' worth of evidence the assumed probability is worth.
// SpamBayes's default "unknown_word_strength" is 0.45, bogofilter's "robs"
// 0.0178; Robinson suggests starting at 1. Learning per user starts from a
// handful of messages, so a token seen once must already count: 0.2 did
// best on the accuracy benchmark's tuning set (held out from both the
// training and the test messages), with its neighbours 0.15 and 0.3 close
// behind; 1 missed twice the junk after 100 messages, 0.0178 let single
// words swing scores.
constexpr double kPriorStrength = 0.2;
// x: the probability assumed for a token never seen. 0.5 (neutral) is
// SpamBayes's "unknown_word_prob" and Robinson's suggestion; bogofilter
// estimates it from its data (0.52 shipped). Neutral keeps a new word from
// tipping a message either way.
constexpr double kAssumedProbability = 0.5;

// --- Which tokens are combined ---

// Tokens whose f(w) lies closer to 0.5 than this say too little to count.
// SpamBayes's "minimum_prob_strength" is 0.1, bogofilter's "min_dev" 0.375.
// With s = 0.2 a token seen once lies 0.417 from 0.5, so 0.3 keeps every
// one-sided token and drops the ones seen about as often in both kinds,
// which with few messages learned are mostly noise. The tuning set
// preferred 0.3 to 0.375 by a little and to 0.1 clearly (fewer junk
// missed after 100 messages: 3.4 % against 7.2 %).
constexpr double kMinimumDeviation = 0.3;
// At most this many of the most distinctive tokens are combined (SpamBayes's
// "max_discriminators", 150). A message has a few hundred at most.
constexpr int kMaxDiscriminators = 150;

// --- Bands (fractions of 1) ---

// The lower edge of the junk band unless the profile sets its own
// ("JunkThreshold", percent): SpamBayes's "spam_cutoff", 0.90.
constexpr int kDefaultJunkThresholdPercent = 90;
// Below this a message is in the good band, between the two it is unsure:
// SpamBayes's "ham_cutoff", 0.20, chosen there together with 0.90. The
// chi-square combination puts most messages near 0 or 1 and the ones it
// cannot tell near 0.5, so 0.20 keeps "unsure" for those honest
// half-answers; a profile whose junk threshold is below it has no unsure
// band.
constexpr double kGoodBandUpperEdge = 0.20;

// --- When scores are shown ---

// No score until at least this many junk and this many good messages were
// learned: with fewer, every token is seen once or twice and the scores
// swing on single words.
constexpr qint64 kMinimumJunkLearned = 10;
constexpr qint64 kMinimumGoodLearned = 10;

// How many tokens each way a score explains itself with.
constexpr int kReasonsEachWay = 3;

// --- What the tokenizer reads (bounded time and memory per message) ---

// Characters of the first lines read; the rest says little that the start
// did not, and costs time on every row.
constexpr qsizetype kMaxPreviewChars = 2000;
// Characters of each header text read (a decoded header can be long).
constexpr qsizetype kMaxHeaderChars = 500;
// Distinct tokens kept per message, header tokens first.
constexpr int kMaxTokens = 300;
// Words shorter than this are dropped (letters; a pair of CJK characters
// counts as a word of two).
constexpr qsizetype kMinWordLength = 2;
// Longer words and codes become one token naming their first character and
// length band (SpamBayes's "skip" tokens, its limit 12; ours is longer for
// compound words of German and Dutch).
constexpr qsizetype kMaxWordLength = 24;
// A host, address or priority longer than this is not kept as it stands.
constexpr qsizetype kMaxNameLength = 64;
// Parent domains kept of a sender's or a link's host, counted from the top
// level domain.
constexpr int kMaxDomainLevels = 5;

// --- The database ---

// Deleted-message history: at most this many entries, none older than
// this many days; the oldest go first.
constexpr int kHistoryMaxEntries = 10000;
constexpr int kHistoryMaxDays = 90;
// Characters of the first lines kept per history entry.
constexpr qsizetype kHistoryPreviewChars = 600;
// Tokens kept at most. Most tokens are seen once and never again (names,
// numbers, one-off words); past this many, the oldest of those go, so that
// the file, the memory holding the counts and the time to open both stay
// bounded however long a profile learns (about 20 MB of file and 25 MB of
// memory at the limit). The accuracy benchmark keeps under it.
constexpr qint64 kMaxTokensKept = 150000;
// How long a learning step waits for another process holding the
// database before it gives up (and learns nothing this time).
constexpr int kBusyTimeoutMs = 250;

} // namespace JunkConstants
