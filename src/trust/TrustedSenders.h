#pragma once
// A profile's trusted senders: addresses and whole domains whose mail the
// junk filter never suggests, each with where it came from (an address
// book, or the user), the ones the user took out (so that bringing the
// address books over again offers only what is new), and the id of the
// user's own server in Authentication-Results as learned from good mail.
// Kept in one file per profile beside the filter lists, written whole.

#include "MailAddress.h"
#include "WholeFile.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

enum class TrustOrigin { AddressBook, User };

struct TrustedSender {
    QString entry; // "ann@x.org", or a domain "x.org" standing for itself and its subdomains
    TrustOrigin origin = TrustOrigin::User;

    bool isDomain() const { return !entry.contains(QLatin1Char('@')); }
};

struct TrustedSendersRead {
    enum class Outcome { NoFile, Read, Failure };
    Outcome outcome = Outcome::NoFile;
    QString problem; // for a box, naming the file
    bool failed() const { return outcome == Outcome::Failure; }
};

class TrustedSenders {
public:
    // Far more than any address book; the file stays a few megabytes.
    static constexpr int kMaxEntries = 100000;
    static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
    // Good messages from this many different sender domains must agree
    // before an Authentication-Results id is taken for the user's server.
    static constexpr int kDomainsToLearnServer = 3;
    static constexpr int kMaxServerCandidates = 16;

    // $XDG_DATA_HOME/Trawlet/<profile>-Trusted.json (ProfileFileName).
    static QString path(const QString &profile);
    // Deletes the profile's file and any damaged copy set aside.
    static bool deleteFiles(const QString &profile);

    // The form an entry is kept in: an address ("Ann@X.org" gives
    // "ann@x.org") or a domain ("@x.org", "*.x.org" and "x.org" give
    // "x.org"; a domain needs a dot, so no top-level domain is trusted
    // whole). Empty when the text is neither.
    static QString normalEntry(QStringView text);

    // Replaces the contents with the file's. A file that cannot be read
    // leaves the list empty; one that does not parse is also copied aside
    // ("<file>.damaged") so that a later save does not lose it.
    TrustedSendersRead load(const QString &path);
    std::optional<FileFailure> save(const QString &path) const;

    // In the order of their entries.
    QList<TrustedSender> senders() const;
    int count() const { return int(m_entries.size()); }
    bool contains(const QString &entry) const { return m_entries.contains(entry); }

    // Of addresses from an address book (any form parseAddress reads), the
    // normal forms that are new: neither trusted nor taken out by the user
    // before; each once, in the order given.
    QStringList newAddresses(const QStringList &addresses) const;
    // Trusts those of the addresses that are new; returns how many.
    int addFromAddressBook(const QStringList &addresses);
    // Trusts an entry the user gave (normal form); trusts again one taken
    // out before. False when it is not an entry, already trusted, or the
    // list is full.
    bool addByUser(const QString &entry);
    // Takes an entry out and remembers that the user did.
    bool remove(const QString &entry);

    // The entry that trusts address: the address itself, else its domain
    // or the nearest parent domain on the list.
    std::optional<TrustedSender> match(const MailAddress &address) const;

    // The authserv-id that good mail showed to be the user's server's:
    // empty until kDomainsToLearnServer sender domains agreed.
    QString learnedServerId() const { return m_learnedServer; }
    // A message the user kept: the authserv-id of its topmost
    // Authentication-Results field and its sender's domain. True when
    // this made the id learned.
    bool noteGoodMessage(const QString &topAuthservId, const QString &senderDomain);

private:
    QMap<QString, TrustOrigin> m_entries;
    QSet<QString> m_removed;
    QString m_learnedServer;
    QMap<QString, QSet<QString>> m_serverCandidates; // id (small letters) -> sender domains
};
