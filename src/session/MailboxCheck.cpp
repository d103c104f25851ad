/*
 * Runs one background check of a POP3 mailbox through the session. It connects, signs in and reads
 * the capabilities, then counts the messages, picks the new ones and reads the newest of them with
 * TOP and LIST commands sent in a pipeline. run() calls the private steps in that order, and each
 * step fills m_result. countMessages() must come before newNumbers() and readMessages(), because
 * both read the m_listing and the count that it sets.
 */
#include "MailboxCheck.h"

#include "CommandPipeline.h"
#include "HeaderValues.h"
#include "MailboxCount.h"
#include "Pop3Text.h"

#include <algorithm>

// The preview line count is clamped to 0..kMaxPreviewLines, so a negative profile value asks TOP
// for 0 lines.
MailboxCheck::MailboxCheck(Pop3Session &session, std::function<bool(const QString &)> isKnown,
                           qint64 countSeen)
    : m_session(session), m_isKnown(std::move(isKnown)), m_countSeen(countSeen),
      m_previewLines(
          std::clamp(session.profile().PreviewLines, 0, ProfileSettings::kMaxPreviewLines))
{
}

MailboxCheckResult MailboxCheck::run()
{
    // The limit is set before connecting so that it covers the whole check, which means
    // setTimeLimitMs only has an effect when called before run().
    m_session.setTimeLimit(m_timeLimitMs);
    if (m_session.ConnectServer() == Pop3Session::kConnected &&
        m_session.LoginServer() == Pop3Session::kLoggedIn && m_session.QueryCapabilities()) {
        m_result.loginDelaySeconds = loginDelay();
        // A refused count or an empty mailbox skips the reading, but still reaches the quit and
        // the close below.
        if (countMessages() && m_result.messageCount > 0) {
            QList<qint64> numbers = newNumbers();
            // newIds is filled from the full list before the cut to kMaxRead, so it also names new
            // messages that are not read.
            if (m_result.haveUidl)
                for (const qint64 n : std::as_const(numbers))
                    m_result.newIds << m_listing.wordOf(n);
            // The numbers are in ascending order, so the tail holds the newest. Example: 250 new
            // numbers keep the last 200, and newNotRead becomes 50.
            if (numbers.size() > kMaxRead) {
                m_result.newNotRead = numbers.size() - kMaxRead;
                numbers = numbers.mid(numbers.size() - kMaxRead);
            }
            readMessages(numbers);
        }
    }
    // QUIT goes out only when the session's failure says it is due; the connection is closed
    // either way.
    if (m_session.failure().quitDue())
        m_session.QuitServer();
    m_session.CloseConnection();
    m_result.failure = m_session.failure();
    return m_result;
}

qint64 MailboxCheck::loginDelay() const
{
    // "LOGIN-DELAY 900", with "USER" after it before the sign-in, when
    // the delay differs from user to user.
    const QByteArray arguments = m_session.capabilityArguments("LOGIN-DELAY");
    if (arguments.isEmpty())
        return 0;
    // Only the first word is read, so a trailing "USER" does not matter. The result is then
    // clamped, so 900 stays 900 and 100000 becomes 86400.
    const qint64 seconds =
        ReplyNumber(QString::fromLatin1(arguments.split(' ').value(0)), Rounding::Down);
    return std::clamp<qint64>(seconds, 0, kMaxLoginDelaySeconds);
}

bool MailboxCheck::countMessages()
{
    MailboxCount counted;
    if (!CountMailbox(m_session, &counted))
        return false;
    m_result.messageCount = counted.messages;
    m_result.haveUidl = counted.haveUidl;
    m_listing = counted.listing;
    // Only numbers that the listing names once get an entry, up to the smaller of the highest
    // listed number and the count.
    if (m_result.haveUidl)
        for (qint64 n = 1; n <= std::min(m_listing.lastNumber(), counted.messages); ++n)
            if (const QString id = m_listing.wordOf(n); !id.isEmpty())
                m_result.listedIds << id;
    return true;
}

QList<qint64> MailboxCheck::newNumbers() const
{
    QList<qint64> numbers;
    const qint64 last = std::min(m_listing.lastNumber(), m_result.messageCount);
    if (!m_result.haveUidl) {
        // Numbers are all there is: the messages beyond those there last
        // time are new. Fewer than last time means some went, and nothing
        // can be told apart.
        if (m_countSeen >= 0 && m_result.messageCount <= m_countSeen)
            return numbers;
        for (qint64 n = std::max<qint64>(m_countSeen, 0) + 1; n <= last; ++n)
            if (!m_listing.wordOf(n).isEmpty())
                numbers << n;
        return numbers;
    }
    // With UIDL, a message is new when isKnown rejects its id, whatever its number is.
    for (qint64 n = 1; n <= last; ++n) {
        const QString id = m_listing.wordOf(n);
        if (!id.isEmpty() && !m_isKnown(id))
            numbers << n;
    }
    return numbers;
}

bool MailboxCheck::readMessages(const QList<qint64> &numbers)
{
    qsizetype made = 0;
    // Two commands are made per message, TOP then LIST, and made counts the commands handed out:
    // made 0 and 1 go to numbers[0], and 2 and 3 go to numbers[1].
    CommandPipeline pipeline(m_session, [&]() -> std::optional<CommandPipeline::Command> {
        if (made / 2 >= numbers.size())
            return std::nullopt;
        const qint64 n = numbers[made / 2];
        if (made++ % 2 == 0)
            return Pop3Command::top(n, m_previewLines);
        return Pop3Command::singleLine("LIST " + QByteArray::number(n));
    });
    for (const qint64 n : numbers) {
        Pop3Reply top, list;
        // Replies arrive in the order the commands were made, so TOP must be read before LIST. A
        // failed read returns false and keeps the rows already added.
        if (!pipeline.next(&top) || !pipeline.next(&list))
            return false;
        // A refused TOP still leaves a new message, with empty fields.
        MessageRow row = ListedRow(n, top, m_previewLines);
        row.octets = ListedSize(list);
        if (m_result.haveUidl)
            row.uid = m_listing.wordOf(n);
        m_result.newRows << row;
    }
    return true;
}
