#include "DeletionRun.h"

#include "CommandPipeline.h"
#include "HeaderValues.h"
#include "MailboxListing.h"
#include "MessageListModel.h"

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
    const QList<MessageRow> marked = markedRows();
    if (m_session.ConnectServer() != Pop3Session::kConnected ||
        m_session.LoginServer() != Pop3Session::kLoggedIn || !m_session.QueryCapabilities())
        return finish({});
    std::optional<Located> located = locate(marked);
    if (!located || !verify(marked, &*located))
        return finish({});
    const QList<qint64> toDelete = deletionList(&located->numbers);
    DeletionResult result;
    const std::optional<qint64> accepted =
        sendDeletions(marked, located->numbers, toDelete, &result);
    if (!accepted)
        return finish(result);
    return commitAtQuit(result, *accepted);
}

QList<MessageRow> DeletionRun::markedRows() const
{
    QList<MessageRow> marked;
    for (const MessageRow &row : m_messages.rows())
        if (row.mark == kMarkDelete)
            marked.append(row);
    return marked;
}

std::optional<DeletionRun::Located> DeletionRun::locate(const QList<MessageRow> &marked)
{
    bool anyUid = false;
    for (const MessageRow &row : marked)
        anyUid = anyUid || !row.uid.isEmpty();
    MailboxListing ids;
    bool haveUidl = false;
    if (anyUid) {
        Pop3Reply reply;
        if (!m_session.exchange("UIDL", ReplyMode::MultiLine, &reply))
            return std::nullopt;
        haveUidl = reply.ok();
        ids = MailboxListing(reply);
    }
    // A message found by its id must still have its listed size (a broken
    // server may give an id to another message); one found by its number,
    // its size and header values as well.
    Located located;
    located.numbers = QList<qint64>(marked.size(), 0);
    for (qint64 i = 0; i < marked.size(); ++i) {
        const MessageRow &row = marked[i];
        qint64 &number = located.numbers[i];
        if (!row.uid.isEmpty() && haveUidl) {
            number = ids.numberOfUniqueId(row.uid);
            if (number > 0 && row.octets >= 0)
                located.checks << Located::Check{i, false};
            // An id the server lists more than once names no message: such
            // a row is found as on a server without ids, and only when its
            // listed number still carries that id.
            if (number == 0 && ids.holds(row.uid) && ids.wordOf(row.number()) == row.uid)
                located.checks << Located::Check{i, true};
        } else if (row.number() > 0) {
            located.checks << Located::Check{i, true};
        }
    }
    return located;
}

bool DeletionRun::verify(const QList<MessageRow> &marked, Located *located)
{
    if (located->checks.isEmpty())
        return true;
    QList<qint64> &numbers = located->numbers;
    QList<Pop3Command> commands;
    for (const Located::Check &check : std::as_const(located->checks)) {
        const qint64 n = check.header ? marked[check.row].number() : numbers[check.row];
        commands.append(Pop3Command::singleLine("LIST " + QByteArray::number(n)));
        if (check.header)
            commands.append(Pop3Command::top(n, 0));
    }
    CommandPipeline pipeline(m_session,
                             commandsFor(commands.size(), [&](qint64 c) { return commands[c]; }));
    for (const Located::Check &check : std::as_const(located->checks)) {
        const MessageRow &row = marked[check.row];
        Pop3Reply list, top;
        if (!pipeline.next(&list) || (check.header && !pipeline.next(&top)))
            return false;
        if (!check.header)
            numbers[check.row] = sameSize(row, list) ? numbers[check.row] : 0;
        else if (sameMessage(row, list, top))
            numbers[check.row] = row.number();
    }
    return true;
}

QList<qint64> DeletionRun::deletionList(QList<qint64> *numbers)
{
    QSet<qint64> seen;
    QList<qint64> toDelete;
    for (qint64 i = 0; i < numbers->size(); ++i) {
        qint64 &number = (*numbers)[i];
        if (number > 0 && !seen.contains(number)) {
            seen.insert(number);
            toDelete << i;
        } else {
            number = 0;
        }
    }
    return toDelete;
}

std::optional<qint64> DeletionRun::sendDeletions(const QList<MessageRow> &marked,
                                                 const QList<qint64> &numbers,
                                                 const QList<qint64> &toDelete,
                                                 DeletionResult *result)
{
    const qint64 total = marked.size();
    m_session.view().showProgressMaximum(total);
    CommandPipeline deletions(m_session, commandsFor(toDelete.size(), [&](qint64 d) {
                                  return Pop3Command::singleLine(
                                      "DELE " + QByteArray::number(numbers[toDelete[d]]));
                              }));
    qint64 accepted = 0;
    for (qint64 i = 0; i < total; ++i) {
        const MessageRow &row = marked[i];
        if (numbers[i] <= 0) {
            result->notFound.append(row);
        } else {
            Pop3Reply reply;
            if (!deletions.next(&reply))
                return std::nullopt;
            // The numbers come from this session, so a refusal touches no
            // other message: the run goes on, sent ahead or not.
            if (reply.ok())
                ++accepted;
            else
                result->refused.append(row);
        }
        m_session.view().showStatus(QStringLiteral("Deleted %1 of %2").arg(i + 1).arg(total));
        m_session.view().showProgress(i + 1);
    }
    return accepted;
}

DeletionResult DeletionRun::commitAtQuit(DeletionResult result, qint64 accepted)
{
    // The server removes the messages only when it processes QUIT; a
    // session that ends before QUIT deletes nothing. Once QUIT is sent,
    // only its +OK says what happened: a -ERR may follow a removal that
    // went part of the way (RFC 1939 §6), and without a reply nobody knows.
    Pop3Reply quit;
    const bool answered = m_session.exchange("QUIT", ReplyMode::SingleLine, &quit);
    if (answered && !quit.ok())
        m_session.fail(SessionFailure::Kind::ServerError,
                       accepted > 0 ? QStringLiteral("The server did not accept QUIT.")
                                    : QStringLiteral("The server did not accept QUIT, so no "
                                                     "message was deleted."),
                       quit.statusText());
    if (!answered || !quit.ok()) {
        result.mayHaveDeleted = accepted > 0 && !m_session.cancelled();
        DeletionResult ended = finish(result);
        if (ended.mayHaveDeleted)
            ended.failure.description +=
                QStringLiteral("\r\nThe server may have deleted some of the marked messages; "
                               "list the mailbox again to see.");
        return ended;
    }
    result.committed = true;
    result.deletedCount = accepted;
    if (m_resetDesktop)
        m_resetDesktop();
    // The messages the server refused to delete are still there: their
    // rows stay listed and marked, for another try.
    for (const MessageRow &row : std::as_const(result.refused))
        m_messages.appendRow(row);
    return finish(result);
}

DeletionResult DeletionRun::finish(DeletionResult result)
{
    m_session.CloseConnection();
    if (m_session.viewAlive())
        m_session.view().showProgress(0);
    result.failure = m_session.failure();
    return result;
}

bool DeletionRun::sameSize(const MessageRow &row, const Pop3Reply &list)
{
    return list.ok() && (row.octets < 0 || ListedSize(list) == row.octets);
}

bool DeletionRun::sameMessage(const MessageRow &row, const Pop3Reply &list, const Pop3Reply &top)
{
    if (!sameSize(row, list) || !top.ok())
        return false;
    const HeaderValues now = ReadHeaderValues(top.body());
    return now.messageId == row.messageId && now.sender == row.sender &&
           now.subject == row.subject && now.date == row.date;
}
