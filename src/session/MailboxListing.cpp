/*
 * Reads a UIDL or LIST reply in two passes. The first pass counts how often each number and each
 * word appears. The second keeps only entries whose number appears once, and maps back only the
 * words listed once. The lookups below then just read those tables.
 */
#include "MailboxListing.h"

#include "Pop3Text.h"

#include <QList>

#include <utility>

MailboxListing::MailboxListing(const Pop3Reply &reply)
{
    if (!reply.ok())
        return;
    QList<std::pair<qint64, QString>> entries;
    QHash<qint64, int> timesNumbered;
    reply.forEachLine([&](QByteArrayView line) {
        const QList<QByteArray> parts = line.toByteArray().simplified().split(' ');
        const qint64 number = ReplyNumber(QString::fromLatin1(parts[0]), Rounding::Down);
        // A line with no second word, or with a number below 1, is skipped and counts toward
        // nothing.
        if (parts.size() < 2 || number < 1)
            return;
        const QString word = QString::fromLatin1(parts[1]);
        entries.append({number, word});
        timesNumbered[number] += 1;
        m_timesListed[word] += 1;
        ++m_count;
        m_last = std::max(m_last, number);
    });
    for (const auto &[number, word] : entries) {
        if (timesNumbered.value(number) != 1)
            continue;
        m_wordByNumber.insert(number, word);
        if (m_timesListed.value(word) == 1)
            m_numberByUniqueId.insert(word, number);
    }
}

QString MailboxListing::wordOf(qint64 number) const
{
    return m_wordByNumber.value(number);
}

qint64 MailboxListing::numberOfUniqueId(const QString &id) const
{
    return m_numberByUniqueId.value(id, 0);
}

QString MailboxListing::uniqueIdOf(qint64 number) const
{
    const QString id = wordOf(number);
    // Example: an id listed for both 3 and 7 has no reverse entry, so wordOf(3) gives it but
    // uniqueIdOf(3) is empty.
    return numberOfUniqueId(id) == number ? id : QString();
}
