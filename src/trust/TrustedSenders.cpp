/*
 * Keeps one profile's trusted senders: entries in normalEntry's form, either exact addresses or
 * domains, each from the address book or the user. It also keeps the entries the user removed, so
 * that an import cannot bring them back, and the authserv-id learned for the user's server with
 * the candidate ids still being counted. load and save move all of it through one JSON file, and a
 * file that is not a JSON object is copied aside to a .damaged file. match looks up an address,
 * then its domain and parents.
 */
#include "TrustedSenders.h"

#include "AppPaths.h"
#include "ProfileFileName.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kSuffix = QStringLiteral("-Trusted.json");
const QString kDamaged = QStringLiteral(".damaged");
const QString kAddressBook = QStringLiteral("address book");
const QString kUser = QStringLiteral("user");

} // namespace

QString TrustedSenders::path(const QString &profile)
{
    return AppPaths::dataDir() + QLatin1Char('/') + ProfileFileName::base(profile) + kSuffix;
}

bool TrustedSenders::deleteFiles(const QString &profile)
{
    // QFile::exists is false for a symbolic link to nothing, so isSymLink makes such a link go
    // too; a missing file counts as gone.
    bool allGone = true;
    for (const QString &p : {path(profile), path(profile) + kDamaged}) {
        if ((QFile::exists(p) || QFileInfo(p).isSymLink()) && !QFile::remove(p))
            allGone = false;
    }
    return allGone;
}

QString TrustedSenders::normalEntry(QStringView text)
{
    QStringView t = text.trimmed();
    if (t.isEmpty())
        return QString();
    if (t.startsWith(QLatin1String("*.")))
        t = t.sliced(2);
    else if (t.startsWith(QLatin1Char('@')))
        t = t.sliced(1);
    if (t.contains(QLatin1Char('@')) || t.contains(QLatin1Char('<')) ||
        t.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
        const std::optional<MailAddress> address = MailAddresses::parseAddress(t);
        return address ? address->text() : QString();
    }
    const std::optional<QString> domain = MailAddresses::normalDomain(t);
    // A domain needs a dot: "example" alone is never an entry, and match never looks one up.
    if (!domain || !domain->contains(QLatin1Char('.')))
        return QString();
    return *domain;
}

TrustedSendersRead TrustedSenders::load(const QString &path)
{
    // Cleared first, so a missing or failed file leaves nothing of what was loaded before.
    m_entries.clear();
    m_removed.clear();
    m_learnedServer.clear();
    m_serverCandidates.clear();
    TrustedSendersRead read;
    const BoundedRead file = readRegularFile(path, kMaxFileBytes);
    if (file.outcome == BoundedRead::Outcome::NoFile)
        return read;
    const auto failure = [&](const QString &problem) {
        read.outcome = TrustedSendersRead::Outcome::Failure;
        read.problem = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), problem);
        return read;
    };
    if (!file.ok())
        return failure(file.problem);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // Set aside before anything can write over it, the bytes as read.
        if (const auto notCopied = saveWholeFile(path + kDamaged, file.bytes))
            return failure(QStringLiteral("not a list of trusted senders, and it could not be "
                                          "copied aside: %1")
                               .arg(notCopied->description));
        return failure(QStringLiteral("not a list of trusted senders; it was copied to %1")
                           .arg(QFileInfo(path).fileName() + kDamaged));
    }
    const QJsonObject root = document.object();
    for (const QJsonValue &value : root.value(QStringLiteral("trusted")).toArray()) {
        // Past kMaxEntries the rest is ignored.
        if (m_entries.size() >= kMaxEntries)
            break;
        const QJsonObject item = value.toObject();
        // Entries are made normal again so that hand edits still match. A value of the wrong JSON
        // type reads as empty and drops out, and two spellings of one entry leave the later
        // origin. Any "from" but "address book" makes the entry the user's.
        const QString entry = normalEntry(item.value(QStringLiteral("entry")).toString());
        if (entry.isEmpty())
            continue; // a line no version of the program wrote
        m_entries.insert(entry, item.value(QStringLiteral("from")).toString() == kAddressBook
                                    ? TrustOrigin::AddressBook
                                    : TrustOrigin::User);
    }
    for (const QJsonValue &value : root.value(QStringLiteral("removed")).toArray()) {
        const QString entry = normalEntry(value.toString());
        // An entry both trusted and removed stays trusted only.
        if (!entry.isEmpty() && m_removed.size() < kMaxEntries && !m_entries.contains(entry))
            m_removed.insert(entry);
    }
    const QJsonObject server = root.value(QStringLiteral("server")).toObject();
    // Ids and domains are cut to 255 characters, the most noteGoodMessage accepts; candidate ids
    // are lowered to meet its lowered lookups.
    m_learnedServer = server.value(QStringLiteral("learned")).toString().left(255);
    const QJsonObject candidates = server.value(QStringLiteral("candidates")).toObject();
    for (auto it = candidates.begin();
         it != candidates.end() && m_serverCandidates.size() < kMaxServerCandidates; ++it) {
        QSet<QString> domains;
        for (const QJsonValue &d : it.value().toArray()) {
            // At most kDomainsToLearnServer domains per id, as many as learning needs.
            if (domains.size() < kDomainsToLearnServer)
                domains.insert(d.toString().left(255));
        }
        m_serverCandidates.insert(it.key().left(255).toLower(), domains);
    }
    read.outcome = TrustedSendersRead::Outcome::Read;
    return read;
}

std::optional<FileFailure> TrustedSenders::save(const QString &path) const
{
    QJsonArray trusted;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        trusted.append(QJsonObject{
            {QStringLiteral("entry"), it.key()},
            {QStringLiteral("from"), it.value() == TrustOrigin::AddressBook ? kAddressBook : kUser},
        });
    }
    // Sets have no fixed order; sorting makes the same state give the same file.
    QStringList removed(m_removed.begin(), m_removed.end());
    removed.sort();
    QJsonObject candidates;
    for (auto it = m_serverCandidates.begin(); it != m_serverCandidates.end(); ++it) {
        QStringList domains(it.value().begin(), it.value().end());
        domains.sort();
        candidates.insert(it.key(), QJsonArray::fromStringList(domains));
    }
    const QJsonObject root{
        {QStringLiteral("trusted"), trusted},
        {QStringLiteral("removed"), QJsonArray::fromStringList(removed)},
        {QStringLiteral("server"), QJsonObject{{QStringLiteral("learned"), m_learnedServer},
                                               {QStringLiteral("candidates"), candidates}}},
    };
    return saveWholeFile(path, QJsonDocument(root).toJson(QJsonDocument::Indented));
}

QList<TrustedSender> TrustedSenders::senders() const
{
    QList<TrustedSender> out;
    out.reserve(m_entries.size());
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        out.append({it.key(), it.value()});
    return out;
}

QStringList TrustedSenders::newAddresses(const QStringList &addresses) const
{
    QStringList out;
    QSet<QString> seen;
    // Only addresses that parse are returned, never domains; each is left out when already
    // trusted, removed by the user, or given earlier in the list.
    for (const QString &text : addresses) {
        const std::optional<MailAddress> address = MailAddresses::parseAddress(text);
        if (!address)
            continue;
        const QString entry = address->text();
        if (m_entries.contains(entry) || m_removed.contains(entry) || seen.contains(entry))
            continue;
        seen.insert(entry);
        out << entry;
    }
    return out;
}

int TrustedSenders::addFromAddressBook(const QStringList &addresses)
{
    int added = 0;
    // newAddresses leaves out existing entries, so no user entry turns into an address book one;
    // the count says how many fit under kMaxEntries.
    for (const QString &entry : newAddresses(addresses)) {
        if (m_entries.size() >= kMaxEntries)
            break;
        m_entries.insert(entry, TrustOrigin::AddressBook);
        ++added;
    }
    return added;
}

bool TrustedSenders::addByUser(const QString &entry)
{
    if (entry.isEmpty() || normalEntry(entry) != entry || m_entries.contains(entry) ||
        m_entries.size() >= kMaxEntries)
        return false;
    // Trusting it again undoes an earlier removal.
    m_removed.remove(entry);
    m_entries.insert(entry, TrustOrigin::User);
    return true;
}

bool TrustedSenders::remove(const QString &entry)
{
    if (!m_entries.remove(entry))
        return false;
    // With the removed set full, the entry is dropped but not remembered, so an import can bring
    // it back.
    if (m_removed.size() < kMaxEntries)
        m_removed.insert(entry);
    return true;
}

std::optional<TrustedSender> TrustedSenders::match(const MailAddress &address) const
{
    const QString text = address.text();
    if (const auto it = m_entries.constFind(text); it != m_entries.constEnd())
        return TrustedSender{it.key(), it.value()};
    // The domain, then each parent that still has a dot.
    QStringView domain(address.domain);
    while (domain.contains(QLatin1Char('.'))) {
        if (const auto it = m_entries.constFind(domain.toString()); it != m_entries.constEnd())
            return TrustedSender{it.key(), it.value()};
        domain = domain.sliced(domain.indexOf(QLatin1Char('.')) + 1);
    }
    return std::nullopt;
}

bool TrustedSenders::noteGoodMessage(const QString &topAuthservId, const QString &senderDomain)
{
    // Nothing is counted once a server is learned. Ids and domains are lowered, so case alone
    // makes no new candidate.
    if (!m_learnedServer.isEmpty() || topAuthservId.isEmpty() || senderDomain.isEmpty() ||
        topAuthservId.size() > 255 || senderDomain.size() > 255)
        return false;
    const QString id = topAuthservId.toLower();
    auto it = m_serverCandidates.find(id);
    if (it == m_serverCandidates.end()) {
        // A new id is refused when kMaxServerCandidates ids are already counted; known ids still
        // gather domains.
        if (m_serverCandidates.size() >= kMaxServerCandidates)
            return false;
        it = m_serverCandidates.insert(id, {});
    }
    it->insert(senderDomain.toLower());
    // Domains are a set, so one sender domain counts once however many messages come from it. At
    // kDomainsToLearnServer distinct domains the id is learned and the candidates are dropped;
    // only then is the result true.
    if (it->size() < kDomainsToLearnServer)
        return false;
    m_learnedServer = id;
    m_serverCandidates.clear();
    return true;
}
