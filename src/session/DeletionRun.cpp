#include "DeletionRun.h"

#include "CommandPipeline.h"
#include "HeaderRetrieval.h"
#include "MailboxListing.h"
#include "MessageListModel.h"
#include "Pop3Text.h"

#include <QSet>

DeletionRun::DeletionRun(Pop3Session &session, MessageListModel &messages,
                         std::function<void()> resetDesktop)
    : m_session(session), m_messages(messages), m_resetDesktop(std::move(resetDesktop))
{
}

namespace {
// Commands made from a list as the pipeline asks for them.
template <typename Make> CommandPipeline::Source commandsFor(qint64 count, Make make)
{
    return [i = qint64(0), count, make]() mutable -> std::optional<CommandPipeline::Command> {
        if (i >= count)
            return std::nullopt;
        return make(i++);
    };
}
} // namespace

DeletionResult DeletionRun::DeleteMarked()
{
    DeletionResult result;
    // The marks as they stand when the run starts, in the list's order.
    QList<MessageRow> marked;
    for (const MessageRow &row : m_messages.rows())
        if (row.mark == kMarkDelete)
            marked.append(row);
    const qint64 total = marked.size();

    auto end = [&]() {
        m_session.CloseConnection();
        if (m_session.viewAlive())
            m_session.view().showProgress(0);
        result.failure = m_session.failure();
        return result;
    };

    if (m_session.ConnectServer() != Pop3Session::kConnected || m_session.LoginServer() != 1 ||
        !m_session.QueryCapabilities())
        return end();

    bool anyUid = false;
    for (const MessageRow &row : marked)
        anyUid = anyUid || !row.uid.isEmpty();
    MailboxListing ids;
    bool haveUidl = false;
    if (anyUid) {
        Pop3Reply reply;
        if (!m_session.exchange("UIDL", ReplyMode::MultiLine, &reply))
            return end();
        haveUidl = reply.ok();
        ids = MailboxListing(reply);
    }

    // Where each marked message is now; 0 for one that is gone or differs.
    QList<qint64> numbers(total, 0);
    QList<qint64> checked; // positions in marked checked by size and header
    for (qint64 i = 0; i < total; ++i) {
        const MessageRow &row = marked[i];
        if (!row.uid.isEmpty() && haveUidl) {
            numbers[i] = ids.numberOfUniqueId(row.uid);
            // An id the server lists more than once names no message: such
            // a row is found as on a server without ids, and only when its
            // listed number still carries that id.
            if (numbers[i] == 0 && ids.holds(row.uid) && ids.wordOf(row.number()) == row.uid)
                checked << i;
        } else if (row.number() > 0) {
            checked << i;
        }
    }
    if (!checked.isEmpty()) {
        // The message at the listed number must still be the listed one, by
        // size and by its header values.
        CommandPipeline checks(
            m_session, commandsFor(2 * checked.size(), [&](qint64 c) {
                const QByteArray n = QByteArray::number(marked[checked[c / 2]].number());
                return c % 2 == 0
                           ? CommandPipeline::Command{"LIST " + n, ReplyMode::SingleLine}
                           : CommandPipeline::Command{"TOP " + n + " 0", ReplyMode::MultiLine};
            }));
        for (qint64 i : std::as_const(checked)) {
            Pop3Reply list, top;
            if (!checks.next(&list) || !checks.next(&top))
                return end();
            if (sameMessage(marked[i], list, top))
                numbers[i] = marked[i].number();
        }
    }
    // Each message is deleted at most once, whichever rows led to it.
    QSet<qint64> seen;
    QList<qint64> toDelete; // positions in marked
    for (qint64 i = 0; i < total; ++i) {
        if (numbers[i] > 0 && !seen.contains(numbers[i])) {
            seen.insert(numbers[i]);
            toDelete << i;
        } else {
            numbers[i] = 0;
        }
    }

    m_session.view().showProgressMaximum(total);
    CommandPipeline deletions(m_session, commandsFor(toDelete.size(), [&](qint64 d) {
                                  return CommandPipeline::Command{
                                      "DELE " + QByteArray::number(numbers[toDelete[d]]),
                                      ReplyMode::SingleLine};
                              }));
    qint64 accepted = 0;
    for (qint64 i = 0; i < total; ++i) {
        const MessageRow &row = marked[i];
        if (numbers[i] <= 0) {
            result.notFound.append(row);
        } else {
            Pop3Reply reply;
            if (!deletions.next(&reply))
                return end();
            // The numbers come from this session, so a refusal touches no
            // other message: the run goes on, sent ahead or not.
            if (reply.ok())
                ++accepted;
            else
                result.refused.append(row);
        }
        m_session.view().showStatus(QStringLiteral("Deleted %1 of %2").arg(i + 1).arg(total));
        m_session.view().showProgress(i + 1);
    }

    // The server removes the messages only when it processes QUIT; a
    // session that ends any other way deletes nothing.
    Pop3Reply quit;
    if (!m_session.exchange("QUIT", ReplyMode::SingleLine, &quit))
        return end();
    if (!quit.ok()) {
        m_session.fail(SessionFailure::Kind::ServerError,
                       QStringLiteral("The server did not accept QUIT, so no message was deleted."),
                       quit.statusText());
        return end();
    }
    result.committed = true;
    result.deletedCount = accepted;
    if (m_resetDesktop)
        m_resetDesktop();
    // The messages the server refused to delete are still there: their
    // rows stay listed and marked, for another try.
    for (const MessageRow &row : std::as_const(result.refused))
        m_messages.appendRow(row);
    return end();
}

bool DeletionRun::sameMessage(const MessageRow &row, const Pop3Reply &list, const Pop3Reply &top)
{
    if (!list.ok() || !top.ok())
        return false;
    const qint64 octets = ReplyNumber(ReplyWord(list.statusText(), 3), Rounding::Down);
    if (row.octets >= 0 && octets != row.octets)
        return false;
    const HeaderValues now = ReadHeaderValues(top.body());
    return now.messageId == row.messageId && now.sender == row.sender &&
           now.subject == row.subject && now.date == row.date;
}
