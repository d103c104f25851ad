/*
 * Keeps one profile's mailbox memory as sets of 16-byte digests of unique ids, plus counts for
 * servers without ids, and reads and writes it as a line-based text file. A check updates it
 * through checkedIds or checkedCount, a user's listing through listed, and knows answers whether
 * an id was met before. load builds a memory from a file only when the first line and the closing
 * count both match, and otherwise returns an empty one. save writes five fixed fields, one line
 * per digest, and the count line that load checks.
 */
#include "WatchMemory.h"

#include "AppPaths.h"
#include "ProfileFileName.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>

namespace {
const QByteArray kFirstLine = "Trawlet watch memory 2";
// The last line: "end" and how many lines lie between the first and it. A
// file without it, or with another count, was cut short or written over:
// what it still holds would leave out messages seen, and tell them as new.
const QByteArray kEndWord = "end ";
// A digest of 16 bytes: no two ids of one mailbox share one by chance.
constexpr qsizetype kDigestBytes = 16;

// An invalid time is written as "-", which timeOf reads back as a null time; valid times are kept
// in UTC, so a change of time zone does not move them.
QByteArray timeText(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODate).toLatin1() : QByteArray("-");
}

QDateTime timeOf(const QByteArray &text)
{
    QDateTime time = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    return time.isValid() ? time.toUTC() : QDateTime();
}

// Text that is not a whole number gives otherwise; a number out of range is clamped, not refused,
// so a login delay of 100000 reads as 86400.
qint64 numberOf(const QByteArray &text, qint64 low, qint64 high, qint64 otherwise)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::clamp(n, low, high) : otherwise;
}
} // namespace

QString WatchMemory::pathFor(const QString &profile)
{
    return AppPaths::stateDir() + QStringLiteral("/watch/") + ProfileFileName::base(profile) +
           QStringLiteral(".watch");
}

// The first 16 bytes of the SHA-256 hash of the id's UTF-8 bytes; load accepts only hex that
// decodes to exactly this length.
QByteArray WatchMemory::digestOf(const QString &uniqueId)
{
    return QCryptographicHash::hash(uniqueId.toUtf8(), QCryptographicHash::Sha256)
        .left(kDigestBytes);
}

bool WatchMemory::knows(const QString &uniqueId) const
{
    return m_seen.contains(digestOf(uniqueId));
}

void WatchMemory::checkedIds(const QStringList &listedIds, const QStringList &newIds)
{
    // Only the first kMaxIds listed ids count; remembered ids beyond them are dropped by the
    // intersection below, as if the mailbox no longer listed them.
    QSet<QByteArray> listed;
    listed.reserve(std::min(listedIds.size(), kMaxIds));
    for (const QString &id : listedIds) {
        if (listed.size() >= kMaxIds)
            break;
        listed.insert(digestOf(id));
    }
    // Example: seen {a, b}, listed [b, c], new [c] leaves seen {b, c}, and c waits, along with b
    // if b waited before.
    m_seen.intersect(listed);
    m_waitingIds.intersect(listed);
    for (const QString &id : newIds) {
        if (m_seen.size() >= kMaxIds)
            break;
        const QByteArray digest = digestOf(id);
        m_seen.insert(digest);
        m_waitingIds.insert(digest);
    }
    // The count is for servers without ids, so a check with ids clears any count left from one.
    m_waitingCount = 0;
}

void WatchMemory::checkedCount(qint64 messageCount, qint64 newCount)
{
    messageCount = std::max<qint64>(0, messageCount);
    // Told counts add up but never pass the messages there now: 3 waiting, 4 new and 5 messages
    // gives 5; a negative newCount adds nothing. The id sets are cleared because this server is
    // tracked by count.
    m_waitingCount =
        std::clamp<qint64>(m_waitingCount + std::max<qint64>(0, newCount), 0, messageCount);
    m_countSeen = messageCount;
    m_seen.clear();
    m_waitingIds.clear();
}

void WatchMemory::listed(const QStringList &uniqueIds, qint64 messageCount, bool complete)
{
    for (const QString &id : uniqueIds) {
        const QByteArray digest = digestOf(id);
        m_waitingIds.remove(digest);
        if (m_seen.size() < kMaxIds)
            m_seen.insert(digest);
    }
    // With the whole mailbox listed, waiting ids this listing did not name are dropped as well.
    if (complete)
        m_waitingIds.clear();
    m_waitingCount = 0;
    m_countSeen = std::max<qint64>(0, messageCount);
}

WatchMemory WatchMemory::load(const QString &path)
{
    WatchMemory memory;
    const BoundedRead read = readRegularFile(path, kMaxFileBytes);
    if (!read.ok())
        return memory;
    // A file ending in a line feed splits with an empty last element: "first\nX\nend 1\n" gives
    // four elements, and the end line must state lines.size() - 3, here 1.
    const QList<QByteArray> lines = read.bytes.split('\n');
    // The first line, the lines, the end line and the empty rest after its
    // line feed.
    if (lines.size() < 3 || lines.value(0) != kFirstLine || !lines.last().isEmpty())
        return memory;
    const QByteArray &end = lines[lines.size() - 2];
    if (!end.startsWith(kEndWord) ||
        end.mid(kEndWord.size()) != QByteArray::number(lines.size() - 3))
        return memory;
    for (qsizetype i = 1; i < lines.size() - 2; ++i) {
        const QByteArray &line = lines[i];
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            continue;
        const QByteArray name = line.left(space);
        const QByteArray value = line.mid(space + 1);
        // Every digest line goes into the seen set, and a waiting one into both sets; digests of
        // another length and those past kMaxIds are skipped, and a repeated scalar name keeps its
        // last value.
        if (name == "seen" || name == "waiting") {
            const QByteArray digest = QByteArray::fromHex(value);
            if (digest.size() != kDigestBytes || memory.m_seen.size() >= kMaxIds)
                continue;
            memory.m_seen.insert(digest);
            if (name == "waiting")
                memory.m_waitingIds.insert(digest);
        } else if (name == "last-check") {
            memory.lastCheck = timeOf(value);
        } else if (name == "last-sign-in") {
            memory.lastSignIn = timeOf(value);
        } else if (name == "login-delay") {
            memory.loginDelaySeconds = numberOf(value, 0, 24 * 60 * 60, 0);
        } else if (name == "count-seen") {
            memory.m_countSeen = numberOf(value, -1, std::numeric_limits<qint64>::max(), -1);
        } else if (name == "waiting-count") {
            memory.m_waitingCount = numberOf(value, 0, std::numeric_limits<qint64>::max(), 0);
        }
    }
    return memory;
}

std::optional<FileFailure> WatchMemory::save(const QString &path) const
{
    QByteArray bytes = kFirstLine + '\n';
    bytes += "last-check " + timeText(lastCheck) + '\n';
    bytes += "last-sign-in " + timeText(lastSignIn) + '\n';
    bytes += "login-delay " + QByteArray::number(loginDelaySeconds) + '\n';
    bytes += "count-seen " + QByteArray::number(m_countSeen) + '\n';
    bytes += "waiting-count " + QByteArray::number(m_waitingCount) + '\n';
    // Each digest line takes at most 41 bytes: "waiting " (8), 32 hex digits and the line feed.
    bytes.reserve(bytes.size() + m_seen.size() * (kDigestBytes * 2 + 9));
    for (const QByteArray &digest : m_seen)
        bytes += (m_waitingIds.contains(digest) ? "waiting " : "seen ") + digest.toHex() + '\n';
    // Five fixed lines plus one per digest, the number load compares against.
    bytes += kEndWord + QByteArray::number(m_seen.size() + 5) + '\n';
    return saveWholeFile(path, bytes);
}
