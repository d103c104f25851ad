// Trusted senders in the main window, against the scripted POP3 server:
// their mail is never suggested as junk; a forged From borrows nothing,
// neither with the server's failing word nor with a foreign
// Authentication-Results; Trust Sender; the user's server learned from a
// committed run.

#include "JunkCommands.h"
#include "SessionFixture.h"
#include "TaughtJunkFilter.h"
#include "TrustedSenders.h"

#include <QAction>
#include <QTest>
#include <QTreeView>

using namespace Pop3Script;

namespace {

// Authentication-Results fields whose first word is this id speak for the user's server, and any
// other id is foreign. The first test sets it in the settings, and the last test expects it to be
// learned from committed runs.
const QString kServer = QStringLiteral("mx.example.net");

// Prize mail of the kind the filter learned as junk, from sender n.
QStringList prize(qint64 n, const QString &from, const QStringList &extra = {})
{
    return QStringList{QStringLiteral("From: ") + from} + extra +
           QStringList{QStringLiteral("Subject: You have won claim%1 jackpot prize").arg(n),
                       QStringLiteral("Message-ID: <j%1@winner.example>").arg(n)};
}

QString results(const char *text)
{
    return QStringLiteral("Authentication-Results: ") + QLatin1String(text);
}

QString marks(const MessageListModel &rows)
{
    // Builds one letter per row, in list order: 'U' where the row is marked kMarkDelete and 'M'
    // for any other mark, so a whole list can be compared at once.
    QString out;
    for (const MessageRow &row : rows.rows())
        out += row.mark == kMarkDelete ? QLatin1Char('U') : QLatin1Char('M');
    return out;
}

void trust(const QStringList &book, const QStringList &own)
{
    // Reads the Home profile's trusted-senders file and adds the address-book entries. It then
    // adds each own entry as the user's and saves. addByUser must succeed for every entry and save
    // must return zero. A failed QVERIFY here returns from this helper only, but the test is still
    // recorded as failed.
    TrustedSenders senders;
    const QString path = TrustedSenders::path(QStringLiteral("Home"));
    senders.load(path);
    senders.addFromAddressBook(book);
    for (const QString &entry : own)
        QVERIFY(senders.addByUser(entry));
    QVERIFY(!senders.save(path));
}

} // namespace

class tst_TrustCommands : public QObject {
    Q_OBJECT
private:
    // Scripts one Fetch Headers session: STAT reports count messages of count*1500 octets. Each
    // message gets TOP with its headers and a LIST size of 1000n+234, so message 2 is 2234.
    void listRows(SessionFixture &f, const QList<QStringList> &headers)
    {
        const qint64 count = headers.size();
        QString s = greeting() + login() + capa() + stat(count, count * 1500) + uidl(count);
        for (qint64 n = 1; n <= count; ++n)
            s += top(n, headers[n - 1]) + list(n, 1000 * n + 234);
        f.server.play(s + quit());
        ScriptedPrompts prompts;
        prompts.expect(QStringLiteral("Fetched %1 Email header(s)").arg(count),
                       BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Fetch Headers"));
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        // The scripted server must have seen exactly the commands it expected, or its failure text
        // explains what differed.
        QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
        // Scoring finishes after the fetch returns, so this polls the event loop until no row
        // waits for a score; checks made earlier would see unscored rows.
        QTRY_COMPARE(f.rows().waitingScores(), qsizetype(0));
    }
    static QString reasons(SessionFixture &f, int row)
    {
        // The junk column's tooltip holds the reasons behind a row's score, one per line.
        return f.rows().index(row, MessageListModel::JunkColumn).data(Qt::ToolTipRole).toString();
    }

private Q_SLOTS:
    void trustedMailIsNeverSuggested()
    {
        SessionFixture f;
        // Only Authentication-Results naming mx.example.net count as the user's server here.
        f.profiles.settings.AuthServId = kServer;
        teachJunkFilter(QStringLiteral("Home"), 10, 10);
        // Three addresses come from the address book and the domain prizes.example from the user.
        // desk2 and desk7 stay untrusted.
        trust({QStringLiteral("desk1@winner.example"), QStringLiteral("desk3@winner.example"),
               QStringLiteral("desk5@winner.example")},
              {QStringLiteral("prizes.example")});
        listRows(
            f, {
                   // 1: trusted, the server says nothing: trusted as given.
                   prize(1, "Desk <desk1@winner.example>"),
                   // 2: not trusted.
                   prize(2, "Desk <desk2@winner.example>"),
                   // 3: trusted, and the server says DMARC passed.
                   prize(3, "Desk <desk3@winner.example>",
                         {results("mx.example.net; dkim=pass header.d=winner.example; "
                                  "dmarc=pass header.from=winner.example")}),
                   // 4: the same address forged: the server says DMARC failed,
                   // and the forger's own field below says it passed.
                   prize(4, "\"desk3@winner.example\" <desk3@winner.example>",
                         {results("mx.example.net; dmarc=fail header.from=winner.example"),
                          results("mx.example.net; dmarc=pass header.from=winner.example")}),
                   // 5: a trusted domain with only a foreign field: not verified.
                   prize(5, "Prizes <news@mail.prizes.example>",
                         {results("relay.other.example; dmarc=fail header.from=prizes.example")}),
                   // 6: trusted, the server checked and could not confirm it.
                   prize(6, "Desk <desk5@winner.example>", {results("mx.example.net; dkim=none")}),
                   // 7: a name that looks like a trusted address, another address.
                   prize(7, "\"desk1@winner.example\" <desk7@winner.example>"),
               });
        // Rows are zero-based below, so reasons(f, 2) is message 3. The expected marks show
        // messages 2, 4, 6 and 7 suggested and messages 1, 3 and 5 kept.
        f.desktop.mnuMarkSuggested->trigger();
        QCOMPARE(marks(f.rows()), QStringLiteral("MUMUMUU"));
        QVERIFY(reasons(f, 0).contains("Towards good: trusted sender (in your address book) "
                                       "(not verified)"));
        QVERIFY(reasons(f, 2).contains("Towards good: trusted sender (in your address book)"));
        QVERIFY(!reasons(f, 2).contains("not verified"));
        // In message 4 the server's dmarc=fail decides it. The later field with the same server id
        // claiming a pass lends no trust, and the first reason turns towards junk.
        QVERIFY(reasons(f, 3).startsWith("Towards junk: claims to be from winner.example; your "
                                         "server says it failed DMARC"));
        // The junk column's text ends with a percentage of junk even for a trusted address.
        QVERIFY(f.rows()
                    .index(3, MessageListModel::JunkColumn)
                    .data()
                    .toString()
                    .endsWith(QLatin1String("% junk")));
        // In message 5, mail from mail.prizes.example matches the user's domain. The foreign
        // relay's fail is not counted either way, so the trust stands but is not verified.
        QVERIFY(reasons(f, 4).contains("trusted sender (on your list of trusted senders) (not "
                                       "verified)"));
        // In message 6 the server's dkim=none means it could not confirm the domain. The trust is
        // shown as a separate line but not counted.
        QVERIFY(reasons(f, 5).contains("\nTrusted sender (in your address book), not counted: your "
                                       "server could not confirm it is from winner.example"));
        // In message 7 a display name shaped like a trusted address earns nothing; only the
        // address in angle brackets counts.
        QVERIFY(!reasons(f, 6).contains("trusted"));
    }

    void trustSenderTrustsTheSelectedRows()
    {
        SessionFixture f;
        teachJunkFilter(QStringLiteral("Home"), 10, 10);
        // Messages 1 and 3 have the same address in different case. Message 4's From holds two
        // addresses, so it has no single sender.
        listRows(f,
                 {prize(1, "Desk <Desk1@Winner.example>"), prize(2, "Desk <desk2@winner.example>"),
                  prize(3, "Desk <desk1@winner.example>"),
                  prize(4, "a@winner.example, b@winner.example")});
        // Row 0 must be suggested before trusting, or clearing the suggestion would prove nothing.
        QVERIFY(f.rows().row(0).junkSuggested);
        QItemSelectionModel *selection = f.desktop.ListView1->selectionModel();
        for (int row : {0, 2, 3})
            selection->select(f.rows().index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        f.desktop.mnuTrustSender->trigger();
        // The two case variants yield one trusted address, written in lower case. The two-address
        // row is reported as untrustable instead of failing the command.
        QCOMPARE(f.status(), QStringLiteral("Trusted: desk1@winner.example; no single sender "
                                            "address to trust"));
        // Trusting re-scores the rows, so this waits before reading the suggestions.
        QTRY_COMPARE(f.rows().waitingScores(), qsizetype(0));
        QVERIFY(!f.rows().row(0).junkSuggested);
        QVERIFY(!f.rows().row(2).junkSuggested);
        // Row 1 was not selected, so desk2 stays untrusted and suggested.
        QVERIFY(f.rows().row(1).junkSuggested);
        TrustedSenders saved;
        QCOMPARE(saved.load(TrustedSenders::path(QStringLiteral("Home"))).outcome,
                 TrustedSendersRead::Outcome::Read);
        QVERIFY(saved.contains(QStringLiteral("desk1@winner.example")));
        // The sender added from the window carries the user's origin, not the address book's.
        QCOMPARE(saved.senders().first().origin, TrustOrigin::User);
        selection->clearSelection();
        selection->select(f.rows().index(0, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Trusting the same address again adds no duplicate and says so in the status.
        f.desktop.mnuTrustSender->trigger();
        QCOMPARE(f.status(), QStringLiteral("Trusted already: desk1@winner.example"));
    }

    void serverIsLearnedFromKeptMail()
    {
        SessionFixture f;
        // Each kept message carries one field from mx.example.net and one from relay.example, plus
        // a List-Id when list is set.
        const auto kept = [](qint64 n, const char *domain, bool list) {
            QStringList h = {QStringLiteral("From: Friend <friend%1@%2>").arg(n).arg(domain),
                             results("mx.example.net; dkim=pass header.d=x.example"),
                             results("relay.example; spf=pass smtp.mailfrom=x.example"),
                             QStringLiteral("Subject: Lunch on day%1").arg(n)};
            if (list)
                h << QStringLiteral("List-Id: <lunch.lists.example>");
            return h;
        };
        // Kept mail comes from a.example twice, b.example, and c.example through a list; message 1
        // is deleted.
        listRows(f, {prize(1, "Desk <desk1@winner.example>"), kept(2, "a.example", false),
                     kept(3, "b.example", false), kept(4, "c.example", true),
                     kept(5, "a.example", false)});
        f.rows().setMark(0, kMarkDelete);
        // The commit session only needs UIDL, LIST 1 and DELE 1 to find and delete the marked
        // message.
        f.server.play(greeting() + login() + capa() + uidl(5) + list(1, 1234) + dele(1) + quit());
        {
            ScriptedPrompts prompts;
            prompts.expect(
                QStringLiteral(
                    "1 Email(s) will be deleted from your Mailbox\r\nThis cannot be undone."),
                BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel, "Delete EMail", BoxAnswer::Ok);
            prompts.expect("1 Email(s) Deleted", BoxIcon::Information, BoxButtons::Ok,
                           "Delete Mail");
            f.desktop.cmdConfirm->click();
            VERIFY_PROMPTS(prompts);
        }
        // Two domains and a list's mail: not yet.
        TrustedSenders file;
        // The application writes the file, so it is read afresh after each run.
        file.load(TrustedSenders::path(QStringLiteral("Home")));
        QVERIFY(file.learnedServerId().isEmpty());

        // A second committed run adds kept mail from one more domain, d.example. After it the id
        // learned is mx.example.net, not relay.example.
        listRows(f, {prize(1, "Desk <desk1@winner.example>"), kept(6, "d.example", false)});
        f.rows().setMark(0, kMarkDelete);
        f.server.play(greeting() + login() + capa() + uidl(2) + list(1, 1234) + dele(1) + quit());
        ScriptedPrompts prompts;
        prompts.expect(
            QStringLiteral(
                "1 Email(s) will be deleted from your Mailbox\r\nThis cannot be undone."),
            BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel, "Delete EMail", BoxAnswer::Ok);
        prompts.expect("1 Email(s) Deleted", BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        f.desktop.cmdConfirm->click();
        VERIFY_PROMPTS(prompts);
        file.load(TrustedSenders::path(QStringLiteral("Home")));
        QCOMPARE(file.learnedServerId(), kServer);
        // The window's live junk filter uses the learned id at once, without reloading the
        // profile.
        QCOMPARE(f.desktop.junkCommands()->junk().serverId(), kServer);
    }
};

QTEST_MAIN(tst_TrustCommands)
#include "tst_trustcommands.moc"
