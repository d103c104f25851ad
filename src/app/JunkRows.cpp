/*
 * Translates between message-list rows and the junk classifier, keeping no state between calls.
 * messageOf builds the classifier's message from a row, and completedRun uses it to sort a
 * committed deletion run's listed rows into deleted and kept messages. Scoring a row runs through
 * verdictOf, then withTrust, then setScore, which fills the row's percentage, suggestion flag and
 * reasons. reasonsText and progressText turn a score and the learning progress into text a user
 * reads.
 */
#include "JunkRows.h"

#include "JunkConstants.h"
#include "MessagePreview.h"

#include <QSet>

namespace JunkRows {

JunkMessage messageOf(const MessageRow &row)
{
    JunkMessage m;
    // The key combines uid, size, Message-ID, sender, subject and date; the deleted and kept
    // messages of completedRun carry this key into learning.
    m.key = JunkMessage::learningKey(row.uid, row.octets, row.messageId, row.sender, row.subject,
                                     row.date);
    m.from = row.sender;
    m.subject = row.subject;
    m.date = row.date;
    m.priority = row.priority;
    m.octets = row.octets;
    m.header = row.header;
    m.hasMessageId = !row.messageId.isEmpty();
    // The preview bytes are read as UTF-8; a preview that is only the pane's no-text line sets
    // noTextInFirstLines and leaves the preview empty.
    const QString preview = QString::fromUtf8(row.preview);
    // The pane's own line for a message without text is not the message's.
    if (MessagePreview::saysNoText(preview))
        m.noTextInFirstLines = true;
    else
        m.preview = preview;
    return m;
}

JunkCompletedRun completedRun(const QList<MessageRow> &listed, const DeletionResult &result,
                              const QDateTime &completedAt)
{
    JunkCompletedRun run;
    run.completedAt = completedAt;
    // An uncommitted run comes back with only its completion time and both lists empty, so it
    // teaches nothing.
    if (!result.committed)
        return run;
    // Rows are keyed by their number in the listing session, one key each.
    QSet<QString> notDeleted;
    for (const QList<MessageRow> *rows : {&result.notFound, &result.refused})
        for (const MessageRow &row : *rows)
            notDeleted.insert(row.key);
    // A row not marked for deletion counts as good; a delete-marked row counts as junk only when
    // the server neither lost nor refused it, and such rows go in neither list. Example: 5 listed,
    // 2 marked, 1 of them refused gives 3 kept and 1 deleted.
    for (const MessageRow &row : listed) {
        if (row.mark != kMarkDelete)
            run.kept.append(messageOf(row));
        else if (!notDeleted.contains(row.key))
            run.deleted.append(messageOf(row));
    }
    return run;
}

JunkScore withTrust(const JunkScore &score, const SenderVerdict &verdict)
{
    JunkScore out = score;
    JunkReason reason;
    reason.token = QStringLiteral("trust");
    reason.text = verdict.reason;
    // Trust only changes an existing score: it forces the good band and puts the trust reason
    // first, dropping the last reason when the list then exceeds kReasonsEachWay.
    if (verdict.trusted()) {
        if (!out.scored)
            return out; // nothing to show before enough was learned
        out.band = JunkBand::Good;
        reason.probability = 0.0;
        out.towardsGood.prepend(reason);
        if (out.towardsGood.size() > JunkConstants::kReasonsEachWay)
            out.towardsGood.removeLast();
    } else if (verdict.failed()) {
        // A failed claim lifts the score to at least 99: scored 40 becomes 99, scored 100 stays
        // 100, and an unscored message becomes scored at 99, so it shows before learning is ready.
        out.percent = out.scored ? std::max(out.percent, 99) : 99;
        out.probability = std::max(out.probability, 0.99);
        out.scored = true;
        out.band = JunkBand::Junk;
        reason.probability = 1.0;
        out.towardsJunk.prepend(reason);
        if (out.towardsJunk.size() > JunkConstants::kReasonsEachWay)
            out.towardsJunk.removeLast();
    }
    return out;
}

void setScore(MessageRow &row, const JunkScore &score, const SenderVerdict &verdict)
{
    setScore(row, withTrust(score, verdict));
    // The note is added only when the cell shows a score (junkPercent is not -1), on its own line
    // with its first letter upper-cased.
    if (verdict.kind == SenderVerdict::Kind::Unconfirmed && row.junkPercent >= 0)
        row.junkReasons +=
            QLatin1Char('\n') + verdict.reason.front().toUpper() + verdict.reason.mid(1);
}

SenderVerdict verdictOf(const MessageRow &row, const TrustedSenders &senders,
                        const QString &serverId)
{
    // With no header or no trusted senders there is nothing to judge, so the default verdict is
    // returned.
    if (row.header.isEmpty() || senders.count() == 0)
        return {};
    return SenderTrust::judge(SenderClaims::of(row.header), senders, serverId);
}

void setScore(MessageRow &row, const JunkScore &score)
{
    // -1 marks an unscored row: its cell stays empty, it is not suggested and carries no reasons.
    row.junkPercent = score.scored ? score.percent : -1;
    row.junkSuggested = score.scored && score.band == JunkBand::Junk;
    row.junkReasons = score.scored ? reasonsText(score) : QString();
}

QString reasonsText(const JunkScore &score)
{
    const auto join = [](const QList<JunkReason> &reasons) {
        QStringList texts;
        for (const JunkReason &reason : reasons)
            texts << reason.text;
        return texts.join(QStringLiteral("; "));
    };
    QStringList parts;
    if (!score.towardsJunk.isEmpty())
        parts << QStringLiteral("Towards junk: ") + join(score.towardsJunk);
    if (!score.towardsGood.isEmpty())
        parts << QStringLiteral("Towards good: ") + join(score.towardsGood);
    // A scored message with no reasons either way still gets a line for the reasons display.
    if (parts.isEmpty())
        return QStringLiteral("Nothing in this message was seen before.");
    return parts.join(QLatin1Char('\n'));
}

QString progressText(const JunkLearningProgress &progress)
{
    // Empty once progress is ready, which clears the status line; otherwise each learned count is
    // shown against its minimum from JunkConstants.
    if (progress.ready())
        return QString();
    return QStringLiteral("Learned %1/%2 junk, %3/%4 good")
        .arg(progress.junkLearned)
        .arg(JunkConstants::kMinimumJunkLearned)
        .arg(progress.goodLearned)
        .arg(JunkConstants::kMinimumGoodLearned);
}

} // namespace JunkRows
