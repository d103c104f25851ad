// What the sender's trust costs a listed row, beside what reading the
// row's columns from its header costs in the same run: 10,000 headers of
// about 3 KB (Received lines, two Authentication-Results, some from a
// list), senders half of them trusted, a list of 20,000 addresses and 200
// domains. Also how long a list of 100,000 takes to load and save.

#include "BestOf.h"
#include "MailHeader.h"
#include "SenderTrust.h"
#include "TrustedSenders.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Builds header n: its domain repeats every 400 messages, and its DKIM and DMARC result is "fail"
// when n is a multiple of 10, else "pass" for a multiple of 3, else "none". So n=30 gives fail,
// n=9 pass and n=7 none.
QByteArray header(int n)
{
    QByteArray h;
    for (int i = 0; i < 8; ++i)
        h += "Received: from relay" + QByteArray::number(i) + ".example.net (relay" +
             QByteArray::number(i) +
             ".example.net [192.0.2.1])\r\n\tby mx.example.net (Postfix) with ESMTPS id "
             "4AbCdEfGhIj\r\n\tfor <ann@example.net>; Mon, 7 Dec 2026 10:00:00 +0000\r\n";
    const QByteArray domain = "d" + QByteArray::number(n % 400) + ".example";
    const char *result = n % 10 == 0 ? "fail" : (n % 3 == 0 ? "pass" : "none");
    h += "Authentication-Results: mx.example.net;\r\n\tdkim=" + QByteArray(result) +
         " (2048-bit key) header.d=" + domain + " header.i=@" + domain +
         " header.b=AbCdEfGh;\r\n\tdmarc=" + result +
         " (p=REJECT sp=REJECT dis=NONE) header.from=" + domain +
         ";\r\n\tspf=pass (sender IP is 192.0.2.1) smtp.mailfrom=bounce@" + domain + "\r\n";
    h += "Authentication-Results: relay.other.example; dmarc=pass header.from=" + domain + "\r\n";
    h += "From: \"Sender " + QByteArray::number(n) + "\" <user" + QByteArray::number(n % 40000) +
         "@" + domain + ">\r\n";
    h += "To: Ann <ann@example.net>\r\nSubject: Message number " + QByteArray::number(n) +
         " about the things we talked of\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\n"
         "Message-ID: <" +
         QByteArray::number(n) + "@" + domain + ">\r\nMIME-Version: 1.0\r\n";
    // Every seventh header carries a List-Id.
    if (n % 7 == 0)
        h += "List-Id: <news.lists.example>\r\n";
    h += "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    return h;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<QByteArray> headers;
    for (int n = 0; n < 10000; ++n)
        headers << header(n);
    TrustedSenders senders;
    QStringList book;
    // The entries run over even users 0 to 39998, so only those up to 9998 match a header; the
    // rest only make the list larger.
    for (int i = 0; i < 20000; ++i)
        book << QStringLiteral("user%1@d%2.example").arg(i * 2).arg((i * 2) % 400);
    senders.addFromAddressBook(book);
    // None of these 200 domain names occur in the generated headers, whose domains are d0 to d399.
    for (int i = 0; i < 200; ++i)
        senders.addByUser(QStringLiteral("org%1.example").arg(i));
    const QString server = QStringLiteral("mx.example.net");

    int columns = 0;
    const double columnsMs = best(5, [&] {
        for (const QByteArray &h : headers)
            for (const char *name : {"From", "Subject", "Date", "Message-ID"})
                columns += MailHeader::field(h, name).size() > 0;
    });
    int trusted = 0, failed = 0;
    const double verdictMs = best(5, [&] {
        // Reset on each run, so the printed counts are those of a single pass over the 10,000
        // headers.
        trusted = failed = 0;
        for (const QByteArray &h : headers) {
            const SenderVerdict v = SenderTrust::judge(SenderClaims::of(h), senders, server);
            trusted += v.trusted();
            failed += v.failed();
        }
    });
    std::printf("%lld headers of %lld bytes on average; %d trusted, %d failed (checksum %d)\n",
                qlonglong(headers.size()), qlonglong(headers.first().size()), trusted, failed,
                columns);
    std::printf("reading the four columns (reference): %8.2f ms, %6.2f us a row\n", columnsMs,
                columnsMs * 1000 / headers.size());
    std::printf("the sender's trust:                   %8.2f ms, %6.2f us a row (%.2fx the "
                "columns)\n",
                verdictMs, verdictMs * 1000 / headers.size(), verdictMs / columnsMs);

    QTemporaryDir dir;
    TrustedSenders big;
    QStringList many;
    // kMaxEntries addresses spread over 5000 domains, for timing a list at its largest.
    for (int i = 0; i < TrustedSenders::kMaxEntries; ++i)
        many << QStringLiteral("someone%1@domain%2.example").arg(i).arg(i % 5000);
    big.addFromAddressBook(many);
    const QString path = dir.filePath(QStringLiteral("Big-Trusted.json"));
    // Each of the three runs writes the same file, which the load runs then read.
    const double saveMs = best(3, [&] { big.save(path); });
    TrustedSenders loaded;
    const double loadMs = best(3, [&] { loaded.load(path); });
    std::printf("a list of %d: saved in %.1f ms, loaded in %.1f ms\n", loaded.count(), saveMs,
                loadMs);
    return 0;
}
