#pragma once
// A made-up mailbox for the junk benchmarks, the same for the same seed:
// good mail (friends, work, wanted newsletters, notifications, good mail
// that uses junk words) and junk (prizes, pills, money, dating, phishing
// from look-alike domains, fake invoices, unwanted shops, Chinese and
// Japanese advertising), each with sender, subject, priority, size, hints
// and first lines, and as the message text a mail program would read.
// One user's mailbox: the same friends, colleagues and newsletters come
// back, junk senders rarely do.

#include "JunkMessage.h"

#include <QByteArray>
#include <QList>

#include <random>

struct CorpusMessage {
    JunkMessage message;
    bool junk = false;      // what the message really is
    bool deletedAs = false; // what the user decided (inconsistent now and then)
    const char *kind = "";
    // Header and first lines as a message file, for other filters.
    QByteArray rfc822() const;
};

class JunkCorpus {
public:
    explicit JunkCorpus(quint32 seed);

    // One message; junkShare of them junk. noisyLabels: the user's decision
    // is the wrong one for this share of the messages.
    CorpusMessage next(double junkShare = 0.45, double noisyLabels = 0.0);
    // count messages; the first balanced ones alternate junk and good.
    QList<CorpusMessage> take(int count, double noisyLabels, int balancedFirst = 0);

private:
    CorpusMessage good();
    CorpusMessage junk();
    quint32 below(quint32 n) { return quint32(m_random() % n); }
    bool chance(double p) { return double(m_random()) / double(m_random.max()) < p; }
    template <typename List> const auto &pick(const List &list)
    {
        return list[below(quint32(std::size(list)))];
    }
    QString sentence(const QStringList &bank, int fillerWords);
    QString lines(const QStringList &bank, int count);
    QString randomWord(int minLength, int maxLength);
    QString date();
    qint64 sizeAround(qint64 octets);

    std::mt19937 m_random;
    int m_serial = 0;
};
