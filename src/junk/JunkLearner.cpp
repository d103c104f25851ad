/*
 * Turns a finished deletion run, or the user's "Not Junk" and its undoing, into changes to the
 * junk database, each inside one transaction opened with begin() and closed with commit(), or
 * handed to failure() at the first error. The changes are first gathered in a Plan: a delta per
 * token text, the messages to store with their token texts, and the change to each class total.
 * Plan::write then applies them in a fixed order. Moving a message between classes is a takeBack
 * of its stored tokens under the old class followed by a teach under the new one, so both land in
 * one set of deltas. recordRun keeps the deleted-message history in a transaction of its own, and
 * learnRun runs it before any learning.
 */
#include "JunkLearner.h"

#include "JunkConstants.h"
#include "JunkTokenizer.h"

#include <QSet>

namespace {
// The changes of one step, gathered before they are written: the token
// counts change once per token, however many messages held it.
struct Plan {
    // A message to store under its key once its tokens have ids; the tokens are kept as texts
    // because ids exist only after addToTokens.
    struct Message {
        QString key;
        JunkClass learnedAs;
        QStringList tokens;
    };
    // One delta per token text, summed over every teach and takeBack in the plan, so a token is
    // written once however many messages hold it.
    QHash<QString, JunkDatabase::Delta> deltas;
    QList<Message> messages;
    qint64 good = 0;
    qint64 junk = 0;

    // Adds one to each token's count in the class and one to that class total, and queues the
    // message to be stored. For example, teaching a junk message with tokens "subj:win" and
    // "body:win" gives each of those tokens junk +1 and the junk total +1.
    void teach(const QString &key, JunkClass learnedAs, QStringList tokens)
    {
        for (const QString &token : std::as_const(tokens)) {
            JunkDatabase::Delta &d = deltas[token];
            (learnedAs == JunkClass::Junk ? d.junk : d.good) += 1;
        }
        (learnedAs == JunkClass::Junk ? junk : good) += 1;
        messages.append({key, learnedAs, std::move(tokens)});
    }
    // The mirror of teach, except that it queues no message: the stored record stays unless a
    // later teach in the same plan writes the key again or the caller drops it.
    void takeBack(JunkClass learnedAs, const QStringList &tokens)
    {
        for (const QString &token : tokens) {
            JunkDatabase::Delta &d = deltas[token];
            (learnedAs == JunkClass::Junk ? d.junk : d.good) -= 1;
        }
        (learnedAs == JunkClass::Junk ? junk : good) -= 1;
    }
    // The order matters: the token rows must exist before a message can list their ids, and the
    // totals are added only after every message is stored.
    bool write(JunkDatabase &database) const
    {
        QHash<QString, qint64> ids;
        // Fills ids with a token text to id map, which the loop below uses to turn each message's
        // token texts into ids.
        if (!database.addToTokens(deltas, &ids))
            return false;
        for (const Message &m : messages) {
            QList<qint64> tokenIds;
            tokenIds.reserve(m.tokens.size());
            for (const QString &token : m.tokens) {
                // A token that has no id in the map is left out of the message's stored list
                // rather than failing the step.
                if (const auto it = ids.constFind(token); it != ids.cend())
                    tokenIds.append(it.value());
            }
            if (!database.putLearned(m.key, m.learnedAs, std::move(tokenIds)))
                return false;
        }
        database.addToTotals(good, junk);
        return true;
    }
};

// The answer for any step that finds the database closed; no transaction has been begun at that
// point.
JunkProblem unavailable()
{
    JunkProblem problem;
    problem.kind = JunkProblem::Kind::Unavailable;
    problem.description =
        QStringLiteral("The junk filter's database is not open, so nothing was learned.");
    return problem;
}
} // namespace

JunkLearner::JunkLearner(JunkDatabase &database) : m_database(database)
{
}

// Copies the listed fields, converts the time to UTC and cuts the preview to kHistoryPreviewChars.
// The hints are packed into bits, and NoMessageId is set when the flag is false: a message with no
// Message-ID that is HTML only gets NoMessageId | HtmlOnly.
JunkDeletedEntry JunkLearner::historyEntry(const JunkMessage &message, const QDateTime &deletedAt)
{
    JunkDeletedEntry e;
    e.deletedAt = deletedAt.toUTC();
    e.messageKey = message.key;
    e.sender = message.from;
    e.subject = message.subject;
    e.date = message.date;
    e.octets = message.octets;
    e.preview = message.preview.left(JunkConstants::kHistoryPreviewChars);
    e.hints = (message.hasMessageId ? 0 : JunkDeletedEntry::NoMessageId) |
              (message.htmlOnly ? JunkDeletedEntry::HtmlOnly : 0) |
              (message.noTextInFirstLines ? JunkDeletedEntry::NoText : 0) |
              (message.attachmentInFirstLines ? JunkDeletedEntry::Attachment : 0);
    return e;
}

// Undoes historyEntry for the fields it keeps. The header and priority stay empty and the preview
// is only as long as the history kept it, so the tokens of this message can differ from those of
// the message as first listed.
JunkMessage JunkLearner::messageOf(const JunkDeletedEntry &entry)
{
    JunkMessage m;
    m.key = entry.messageKey;
    m.from = entry.sender;
    m.subject = entry.subject;
    m.date = entry.date;
    m.octets = entry.octets;
    m.preview = entry.preview;
    m.hasMessageId = !(entry.hints & JunkDeletedEntry::NoMessageId);
    m.htmlOnly = entry.hints & JunkDeletedEntry::HtmlOnly;
    m.noTextInFirstLines = entry.hints & JunkDeletedEntry::NoText;
    m.attachmentInFirstLines = entry.hints & JunkDeletedEntry::Attachment;
    return m;
}

// The whole history write is one transaction: each deleted message is added with the run's
// completion time, then pruneDeleted is called with that same time, then commit. A run with no
// deletions still prunes and commits.
JunkProblem JunkLearner::recordRun(const JunkCompletedRun &run)
{
    if (!m_database.isOpen())
        return unavailable();
    const QString what = QStringLiteral("The record of the deleted messages could not be saved.");
    if (!m_database.begin())
        return m_database.failure(what);
    for (const JunkMessage &m : run.deleted) {
        if (!m_database.addDeleted(historyEntry(m, run.completedAt)))
            return m_database.failure(what);
    }
    if (!m_database.pruneDeleted(run.completedAt) || !m_database.commit())
        return m_database.failure(what);
    return JunkProblem();
}

// The seen set is shared by both loops and deleted messages come first, so a key listed both as
// deleted and as kept is learned only as junk. Messages with an empty key are skipped. The lessons
// are written only after the commit succeeds, so on failure the caller's value is left as it was.
JunkProblem JunkLearner::learnFromRun(const JunkCompletedRun &run, JunkLessons *lessons)
{
    JunkLessons done;
    if (!m_database.isOpen())
        return unavailable();
    const QString what = QStringLiteral("What the deletion run taught could not be saved.");
    if (!m_database.begin())
        return m_database.failure(what);
    Plan plan;
    QSet<QString> seen;
    bool ok = true;
    for (const JunkMessage &m : run.deleted) {
        if (m.key.isEmpty() || seen.contains(m.key))
            continue;
        seen.insert(m.key);
        // ok going false means the lookup itself failed, which is told apart from a key that has
        // no record.
        const auto before = m_database.learned(m.key, &ok);
        if (!ok)
            return m_database.failure(what);
        if (before && before->learnedAs == JunkClass::Junk)
            continue;
        if (before) {
            QStringList taught;
            if (!m_database.tokenTexts(before->tokenIds, &taught))
                return m_database.failure(what);
            // The tokens stored for the earlier lesson are taken back, not a fresh tokenization,
            // so the counts undone are exactly the counts that were added.
            plan.takeBack(JunkClass::Good, taught);
            ++done.movedToJunk;
        }
        plan.teach(m.key, JunkClass::Junk, JunkTokenizer::tokens(m));
        ++done.junkLearned;
    }
    for (const JunkMessage &m : run.kept) {
        if (m.key.isEmpty() || seen.contains(m.key))
            continue;
        seen.insert(m.key);
        const auto before = m_database.learned(m.key, &ok);
        if (!ok)
            return m_database.failure(what);
        // Any earlier lesson, junk or good, makes a kept message count for nothing: leaving a
        // message unmarked never moves it.
        if (before)
            continue;
        plan.teach(m.key, JunkClass::Good, JunkTokenizer::tokens(m));
        ++done.goodLearned;
    }
    if (!plan.write(m_database) || !m_database.commit())
        return m_database.failure(what);
    if (lessons)
        *lessons = done;
    return JunkProblem();
}

// The lessons are reset first, so they read as all zero when learning is off, the database closed,
// or the learning fails. Learning goes ahead even when the record failed, and the record's problem
// is the one returned.
JunkProblem JunkLearner::learnRun(const JunkCompletedRun &run, bool learning, JunkLessons *lessons)
{
    if (lessons)
        *lessons = JunkLessons();
    const JunkProblem recorded = recordRun(run);
    if (!learning || !m_database.isOpen())
        return recorded;
    const JunkProblem learned = learnFromRun(run, lessons);
    return recorded.failed() ? recorded : learned;
}

// One transaction. A missing entry is rolled back and reported as Failed. An entry already marked
// is rolled back and reported as done with zero lessons, so a repeated call changes nothing. A
// message learned as junk is moved to good using its stored tokens. One never learned is tokenized
// from its history entry through messageOf. In every remaining case, learned as good or with an
// empty key, nothing is learned, yet the entry is still marked.
JunkProblem JunkLearner::notJunk(qint64 entryId, JunkLessons *lessons)
{
    JunkLessons done;
    if (!m_database.isOpen())
        return unavailable();
    const QString what = QStringLiteral("\"Not Junk\" could not be saved.");
    if (!m_database.begin())
        return m_database.failure(what);
    bool ok = true;
    const auto entry = m_database.deletedEntry(entryId, &ok);
    if (!ok)
        return m_database.failure(what);
    if (!entry) {
        // Dropped from the history as old, or the database was started
        // again since the list was read: nothing to learn from, and the
        // user is told.
        m_database.rollback();
        JunkProblem problem;
        problem.kind = JunkProblem::Kind::Failed;
        problem.description =
            QStringLiteral("This message is no longer in the record of deleted messages, so "
                           "nothing was learned from it.");
        return problem;
    }
    if (entry->notJunk) {
        m_database.rollback();
        if (lessons)
            *lessons = done;
        return JunkProblem();
    }
    Plan plan;
    const auto before = m_database.learned(entry->messageKey, &ok);
    if (!ok)
        return m_database.failure(what);
    if (before && before->learnedAs == JunkClass::Junk) {
        QStringList taught;
        if (!m_database.tokenTexts(before->tokenIds, &taught))
            return m_database.failure(what);
        plan.takeBack(JunkClass::Junk, taught);
        plan.teach(entry->messageKey, JunkClass::Good, taught);
        ++done.movedToGood;
        ++done.goodLearned;
    } else if (!before && !entry->messageKey.isEmpty()) {
        plan.teach(entry->messageKey, JunkClass::Good, JunkTokenizer::tokens(messageOf(*entry)));
        ++done.goodLearned;
    }
    if (!plan.write(m_database) || !m_database.setNotJunk(entryId) || !m_database.commit())
        return m_database.failure(what);
    if (lessons)
        *lessons = done;
    return JunkProblem();
}

// Uses the lessons that notJunk reported to decide what to undo. When they hold no good lesson,
// only the mark is cleared. When the message is still learned as good, its tokens leave good and
// either go back to junk (it was moved) or its record is dropped (it was new). When it is no
// longer learned as good, its lessons are left alone. A missing or unmarked entry is rolled back
// and reported as success.
JunkProblem JunkLearner::takeBackNotJunk(qint64 entryId, const JunkLessons &done)
{
    if (!m_database.isOpen())
        return unavailable();
    const QString what = QStringLiteral("Taking back \"Not Junk\" could not be saved.");
    if (!m_database.begin())
        return m_database.failure(what);
    bool ok = true;
    const auto entry = m_database.deletedEntry(entryId, &ok);
    if (!ok)
        return m_database.failure(what);
    if (!entry || !entry->notJunk) {
        m_database.rollback();
        return JunkProblem();
    }
    Plan plan;
    // drop removes the record after the plan is written, so the message reads as never learned, as
    // it did before notJunk.
    bool drop = false;
    if (done.goodLearned > 0 && !entry->messageKey.isEmpty()) {
        const auto now = m_database.learned(entry->messageKey, &ok);
        if (!ok)
            return m_database.failure(what);
        if (now && now->learnedAs == JunkClass::Good) {
            QStringList taught;
            if (!m_database.tokenTexts(now->tokenIds, &taught))
                return m_database.failure(what);
            plan.takeBack(JunkClass::Good, taught);
            if (done.movedToGood > 0)
                plan.teach(entry->messageKey, JunkClass::Junk, taught);
            else
                drop = true;
        }
    }
    if (!plan.write(m_database) || (drop && !m_database.dropLearned(entry->messageKey)) ||
        !m_database.setNotJunk(entryId, false) || !m_database.commit())
        return m_database.failure(what);
    return JunkProblem();
}

// The forgetting is committed before compacting, which runs outside the transaction; when the
// compaction fails, the reported problem says the forgetting itself took place.
JunkProblem JunkLearner::forgetEverything()
{
    if (!m_database.isOpen())
        return unavailable();
    const QString what = QStringLiteral("What was learned could not be forgotten.");
    if (!m_database.begin() || !m_database.forgetLearning() || !m_database.commit())
        return m_database.failure(what);
    // Forgotten words must not linger in free pages of the file.
    if (!m_database.compact())
        return m_database.failure(QStringLiteral("What was learned was forgotten, but the file "
                                                 "could not be compacted."));
    return JunkProblem();
}
