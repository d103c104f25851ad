#include "HeaderRetrieval.h"

#include "CommandPipeline.h"
#include "MailboxCount.h"
#include "MessageListModel.h"
#include "Pop3Text.h"

#include <QList>

#include <algorithm>

HeaderRetrieval::HeaderRetrieval(Pop3Session &session, MessageListModel &messages)
    : m_session(session), m_messages(messages),
      m_previewLines(
          std::clamp(session.profile().PreviewLines, 0, ProfileSettings::kMaxPreviewLines))
{
}

RetrievalResult HeaderRetrieval::finish()
{
    if (m_session.viewAlive())
        m_session.view().showProgress(0);
    RetrievalResult result;
    result.messageCount = m_listed;
    result.failure = m_session.failure();
    return result;
}

RetrievalResult HeaderRetrieval::RetrieveHeaders()
{
    qint64 count = 0;
    if (m_session.ConnectServer() == Pop3Session::kConnected &&
        m_session.LoginServer() == Pop3Session::kLoggedIn && m_session.QueryCapabilities() &&
        countMessages(&count) && count > 0)
        listMessages(count);
    if (m_session.failure().quitDue())
        m_session.QuitServer();
    m_session.CloseConnection();
    return finish();
}

bool HeaderRetrieval::countMessages(qint64 *count)
{
    MailboxCount counted;
    if (!CountMailbox(m_session, &counted))
        return false;
    m_haveUidl = counted.haveUidl;
    m_listing = counted.listing;
    *count = counted.messages;
    m_session.view().showTotal(*count);
    return true;
}

void HeaderRetrieval::addRow(const MessageRow &row)
{
    m_messages.appendRow(row);
    ++m_listed;
}

bool HeaderRetrieval::listMessages(qint64 count)
{
    m_session.view().showProgressMaximum(count);
    // TOP and LIST for each message in turn, made as the window advances.
    qint64 made = 0;
    CommandPipeline pipeline(m_session,
                             [this, &made, count]() -> std::optional<CommandPipeline::Command> {
                                 if (made / 2 >= count) // count may be as large as a qint64 goes
                                     return std::nullopt;
                                 const qint64 n = made / 2 + 1;
                                 const bool top = made++ % 2 == 0;
                                 if (top)
                                     return Pop3Command::top(n, m_previewLines);
                                 return Pop3Command::singleLine("LIST " + QByteArray::number(n));
                             });
    m_topWorks = m_session.offers("TOP");
    for (qint64 n = 1; n <= count; ++n) {
        Pop3Reply top;
        if (!pipeline.next(&top))
            return false;
        MessageRow row = ListedRow(n, top, m_previewLines);
        if (m_haveUidl)
            row.uid = m_listing.uniqueIdOf(n);
        // A message the server's listing named shows at once; its size
        // follows with the LIST reply.
        const bool named = n <= m_listing.lastNumber();
        if (top.ok()) {
            topWorked();
            if (named)
                addRow(row);
        }
        Pop3Reply list;
        if (!pipeline.next(&list))
            return false;
        row.octets = ListedSize(list);
        if (!named && (!top.ok() || !list.ok())) {
            // Past the last message the server named, a refusal means there
            // is no such message: the listing ends here.
            return pipeline.drain();
        }
        if (top.ok() && named) {
            m_messages.updateRowByKey(row.key, row);
        } else if (top.ok() || m_topWorks) {
            // A message whose TOP was refused is listed with empty fields.
            addRow(row);
        } else if (!holdBack(row, n == count, top)) {
            return pipeline.drain();
        }
        m_session.view().showStatus(QStringLiteral("Fetched %1 of %2").arg(n).arg(count));
        m_session.view().showProgress(n);
    }
    return true;
}

void HeaderRetrieval::topWorked()
{
    m_topWorks = true;
    for (const MessageRow &held : std::as_const(m_heldBack))
        addRow(held);
    m_heldBack.clear();
}

bool HeaderRetrieval::holdBack(const MessageRow &row, bool last, const Pop3Reply &top)
{
    m_heldBack.append(row);
    if (m_heldBack.size() < 2 && !last)
        return true;
    // TOP is optional in POP3; without it the headers cannot be had
    // without downloading every message whole.
    m_session.fail(SessionFailure::Kind::NoTop,
                   QStringLiteral("The server does not offer the TOP command, so Trawlet cannot "
                                  "read the headers without downloading the whole messages."),
                   top.statusText());
    return false;
}
