#include "JunkRows.h"

#include "JunkConstants.h"
#include "MessagePreview.h"

#include <QSet>

namespace JunkRows {

JunkMessage messageOf(const MessageRow &row)
{
    JunkMessage m;
    m.key = JunkMessage::learningKey(row.uid, row.octets, row.messageId, row.sender, row.subject,
                                     row.date);
    m.from = row.sender;
    m.subject = row.subject;
    m.date = row.date;
    m.priority = row.priority;
    m.octets = row.octets;
    m.header = row.header;
    m.hasMessageId = !row.messageId.isEmpty();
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
    if (!result.committed)
        return run;
    // Rows are keyed by their number in the listing session, one key each.
    QSet<QString> notDeleted;
    for (const QList<MessageRow> *rows : {&result.notFound, &result.refused})
        for (const MessageRow &row : *rows)
            notDeleted.insert(row.key);
    for (const MessageRow &row : listed) {
        if (row.mark != kMarkDelete)
            run.kept.append(messageOf(row));
        else if (!notDeleted.contains(row.key))
            run.deleted.append(messageOf(row));
    }
    return run;
}

void setScore(MessageRow &row, const JunkScore &score)
{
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
    if (parts.isEmpty())
        return QStringLiteral("Nothing in this message was seen before.");
    return parts.join(QLatin1Char('\n'));
}

QString progressText(const JunkLearningProgress &progress)
{
    if (progress.ready())
        return QString();
    return QStringLiteral("Learned %1/%2 junk, %3/%4 good")
        .arg(progress.junkLearned)
        .arg(JunkConstants::kMinimumJunkLearned)
        .arg(progress.goodLearned)
        .arg(JunkConstants::kMinimumGoodLearned);
}

} // namespace JunkRows
