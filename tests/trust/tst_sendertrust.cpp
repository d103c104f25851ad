// Trusted senders: the sender's address read from From, Authentication-
// Results read strictly, the verdict a forger cannot borrow, and the list
// kept in its file (what is new on a second import, what the user took
// out, the user's server learned from good mail).

#include "AuthenticationResults.h"
#include "MailAddress.h"
#include "SenderTrust.h"
#include "TempHome.h"
#include "TrustedSenders.h"

#include <QDir>
#include <QFile>
#include <QTest>

using Kind = SenderVerdict::Kind;
// Lets QTest data columns hold SenderVerdict::Kind values, as verdict_data's kind column does.
Q_DECLARE_METATYPE(Kind)

class TestSenderTrust : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void singleMailbox_data();
    void singleMailbox();
    void authenticationResults_data();
    void authenticationResults();
    void verdict_data();
    void verdict();
    void entriesAndMatching();
    void fileKeepsWhatIsNewAndWhatWasTakenOut();
    void damagedFileIsSetAside();
    void serverIdIsLearnedFromSeveralDomains();
};

// Each row gives a raw From value and the one address singleMailbox must return as text, or empty
// where the header must yield none.
void TestSenderTrust::singleMailbox_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QString>("address"); // empty: none

    QTest::newRow("bare") << QByteArray("ann@x.org") << "ann@x.org";
    QTest::newRow("name and angle") << QByteArray("Ann Lee <Ann@X.Org>") << "ann@x.org";
    // A display name that looks like an address is not taken; only the angle address counts.
    QTest::newRow("display name is not the address")
        << QByteArray("\"bob@bank.example\" <x@evil.example>") << "x@evil.example";
    // An encoded-word display name is likewise ignored.
    QTest::newRow("encoded name") << QByteArray("=?utf-8?q?bob=40bank.example?= <x@evil.example>")
                                  << "x@evil.example";
    // Text inside a comment, angle brackets included, is not an address.
    QTest::newRow("comment form") << QByteArray("ann@x.org (Ann <ann@bank.example>)")
                                  << "ann@x.org";
    QTest::newRow("folded") << QByteArray("Ann\r\n <ann@x.org>") << "ann@x.org";
    // The quotes come off the local part, which keeps its space.
    QTest::newRow("quoted local part") << QByteArray("<\"ann lee\"@x.org>") << "ann lee@x.org";
    QTest::newRow("obsolete route") << QByteArray("<@relay.example:ann@x.org>") << "ann@x.org";
    // A non-ASCII domain comes back in its ASCII-compatible form.
    QTest::newRow("idn domain") << QByteArray("ann@bücher.example") << "ann@xn--bcher-kva.example";
    // A second mailbox, a group or two angle addresses yield nothing, so no extra address can ride
    // along with a trusted one.
    QTest::newRow("two mailboxes") << QByteArray("a@x.org, b@bank.example") << "";
    QTest::newRow("group") << QByteArray("Friends: a@x.org;") << "";
    QTest::newRow("two angles") << QByteArray("<a@x.org> <b@bank.example>") << "";
    // A bracketed address literal is refused.
    QTest::newRow("address literal") << QByteArray("ann@[192.0.2.1]") << "";
    QTest::newRow("unterminated angle") << QByteArray("Ann <ann@x.org") << "";
    QTest::newRow("unterminated comment") << QByteArray("ann@x.org (oops") << "";
    QTest::newRow("no address") << QByteArray("Ann Lee") << "";
    QTest::newRow("empty") << QByteArray() << "";
    // Forty nested comment levels are refused instead of parsed: the expected result is no
    // address.
    QTest::newRow("deep comments") << QByteArray(40, '(') + "a@x.org" + QByteArray(40, ')') << "";
}

void TestSenderTrust::singleMailbox()
{
    QFETCH(QByteArray, from);
    QFETCH(QString, address);
    const std::optional<MailAddress> got = MailAddresses::singleMailbox(from);
    // An empty result is compared as empty text, which is what the rows with no address expect.
    QCOMPARE(got ? got->text() : QString(), address);
}

void TestSenderTrust::authenticationResults_data()
{
    // Each row gives a header value, the authserv-id expected (empty: the field is rejected whole)
    // and the results flattened as authenticationResults() rebuilds them.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("id");      // empty: ignored whole
    QTest::addColumn<QString>("results"); // "method=result prop=value ..." joined by " | "

    // Parenthesised comments drop out, properties keep their order, and header.b keeps its '+',
    // '/' and '='.
    QTest::newRow("dmarc and dkim")
        << QByteArray("mx.example.net;\r\n dkim=pass (2048-bit key) header.d=bank.example "
                      "header.i=@bank.example header.b=AbC+/d=;\r\n dmarc=pass (p=REJECT) "
                      "header.from=bank.example")
        << "mx.example.net"
        << "dkim=pass header.d=bank.example header.i=@bank.example header.b=AbC+/d= | dmarc=pass "
           "header.from=bank.example";
    // A version 1 after the id is accepted; reason= is not kept among the properties.
    QTest::newRow("version and reason")
        << QByteArray(
               "mx.example.net 1; spf=fail reason=\"not permitted\" smtp.mailfrom=a@b.example")
        << "mx.example.net"
        << "spf=fail smtp.mailfrom=a@b.example";
    // action= and reason= drop out while compauth stays as a method of its own; a result with no
    // space after ';' is still read.
    QTest::newRow("extra words some servers add")
        << QByteArray("spf.protection.example; dmarc=none action=none header.from=x.org;"
                      "compauth=pass reason=100")
        << "spf.protection.example"
        << "dmarc=none header.from=x.org | compauth=pass";
    // "none" gives a valid id with no results.
    QTest::newRow("none") << QByteArray("mx.example.net; none") << "mx.example.net"
                          << "";
    QTest::newRow("trailing semicolon")
        << QByteArray("mx.example.net; dkim=fail header.d=x.org;") << "mx.example.net"
        << "dkim=fail header.d=x.org";
    QTest::newRow("quoted id") << QByteArray("\"mx.example.net\"; dmarc=fail") << "mx.example.net"
                               << "dmarc=fail";
    // Any version other than 1 rejects the field whole.
    QTest::newRow("unknown version") << QByteArray("mx.example.net 2; dmarc=pass") << ""
                                     << "";
    QTest::newRow("no results") << QByteArray("mx.example.net") << ""
                                << "";
    // One malformed result rejects the entire field, not just that result, as the next rows show
    // too.
    QTest::newRow("method without result") << QByteArray("mx.example.net; dmarc") << ""
                                           << "";
    QTest::newRow("unterminated comment") << QByteArray("mx.example.net; dmarc=pass (p=none") << ""
                                          << "";
    QTest::newRow("garbage after result")
        << QByteArray("mx.example.net; dmarc=pass header.from") << ""
        << "";
    // The comment alone is kMaxValueLength bytes, so the whole value is longer than the limit and
    // is refused.
    QTest::newRow("too long") << QByteArray("mx.example.net; dmarc=pass (") +
                                     QByteArray(AuthenticationResultsParser::kMaxValueLength, 'x') +
                                     ")"
                              << ""
                              << "";
}

// Rebuilds "method=result name=value" texts from the parse so each row can state its expected
// results as one string.
void TestSenderTrust::authenticationResults()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, id);
    QFETCH(QString, results);
    const auto parsed = AuthenticationResultsParser::parse(value);
    // A failed parse compares as an empty id; the results are checked only when a parse exists.
    QCOMPARE(parsed ? parsed->authservId : QString(), id);
    if (!parsed)
        return;
    QStringList texts;
    for (const AuthResult &r : parsed->results) {
        QString t = r.method + QLatin1Char('=') + r.result;
        for (const auto &[name, v] : r.properties)
            t += QLatin1Char(' ') + name + QLatin1Char('=') + v;
        texts << t;
    }
    QCOMPARE(texts.join(QStringLiteral(" | ")), results);
}

void TestSenderTrust::verdict_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QList<QByteArray>>("authResults");
    QTest::addColumn<QString>("serverId");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("reason");

    using L = QList<QByteArray>;
    const QString book = QStringLiteral("trusted sender (in your address book)");
    const QByteArray bank = "Bank <alerts@bank.example>";
    // With no server id the results cannot be tied to the user's server, so a trusted sender is
    // only Unverified.
    QTest::newRow("no server known")
        << bank << L{} << QString() << Kind::Unverified << book + " (not verified)";
    // A field under another id is ignored, leaving Unverified.
    QTest::newRow("server said nothing")
        << bank << L{"mx.other.example; dmarc=pass header.from=bank.example"} << "mx.example.net"
        << Kind::Unverified << book + " (not verified)";
    QTest::newRow("dmarc pass") << bank << L{"mx.example.net; dmarc=pass header.from=bank.example"}
                                << "mx.example.net" << Kind::Trusted << book;
    // The id matches regardless of case, and a DKIM pass for bank.example counts for a sender at
    // mail.bank.example.
    QTest::newRow("dkim pass for the parent domain")
        << QByteArray("x@mail.bank.example") << L{"MX.Example.NET; dkim=pass header.d=bank.example"}
        << "mx.example.net" << Kind::Trusted << book;
    // The server's DMARC fail decides, whatever dkim=none beside it says.
    QTest::newRow("forged: dmarc fail")
        << bank << L{"mx.example.net; dkim=none; dmarc=fail header.from=bank.example"}
        << "mx.example.net" << Kind::Failed
        << "claims to be from bank.example; your server says it failed DMARC";
    QTest::newRow("forged: dkim fail, no dmarc")
        << bank << L{"mx.example.net; dkim=fail header.d=bank.example"} << "mx.example.net"
        << Kind::Failed << "claims to be from bank.example; your server says it failed DKIM";
    // A pass under an id that only begins with the server's id is ignored; the server's own fail
    // decides.
    QTest::newRow("forged: foreign pass below the server's fail")
        << bank
        << L{"mx.example.net; dmarc=fail header.from=bank.example",
             "mx.example.net.evil.example; dmarc=pass header.from=bank.example"}
        << "mx.example.net" << Kind::Failed
        << "claims to be from bank.example; your server says it failed DMARC";
    // When the server's field exists but passes nothing for the domain, a pass under a foreign id
    // does not help: Unconfirmed, not Unverified.
    QTest::newRow("forged: foreign pass, the server checked nothing that passed")
        << bank
        << L{"mx.example.net; dkim=none", "bank.example; dmarc=pass header.from=bank.example"}
        << "mx.example.net" << Kind::Unconfirmed
        << book + ", not counted: your server could not confirm it is from bank.example";
    // A DKIM pass must be for the From domain or a parent of it; a pass for evil.example does not
    // count.
    QTest::newRow("dkim pass for another domain is no pass")
        << bank << L{"mx.example.net; dkim=pass header.d=evil.example"} << "mx.example.net"
        << Kind::Unconfirmed
        << book + ", not counted: your server could not confirm it is from bank.example";
    QTest::newRow("dmarc for another From domain says nothing")
        << bank << L{"mx.example.net; dmarc=fail header.from=other.example"} << "mx.example.net"
        << Kind::Unconfirmed
        << book + ", not counted: your server could not confirm it is from bank.example";
    // A server field that does not parse is treated like no field: Unverified, not Failed.
    QTest::newRow("server's field that does not parse is no word")
        << bank << L{"mx.example.net; dmarc=fail (unterminated"} << "mx.example.net"
        << Kind::Unverified << book + " (not verified)";
    // A sender not on the list gets None and no reason, whatever the results say.
    QTest::newRow("not trusted") << QByteArray("someone@else.example")
                                 << L{"mx.example.net; dmarc=fail"} << "mx.example.net"
                                 << Kind::None << "";
    // The list is matched by the mailbox address, never the display name.
    QTest::newRow("name claims a trusted address")
        << QByteArray("\"alerts@bank.example\" <x@evil.example>") << L{} << QString() << Kind::None
        << "";
}

void TestSenderTrust::verdict()
{
    QFETCH(QByteArray, from);
    QFETCH(QList<QByteArray>, authResults);
    QFETCH(QString, serverId);
    QFETCH(Kind, kind);
    QFETCH(QString, reason);
    TrustedSenders senders;
    // Both address-book entries must be taken, hence the count of 2.
    QCOMPARE(senders.addFromAddressBook(
                 {QStringLiteral("alerts@bank.example"), QStringLiteral("x@mail.bank.example")}),
             2);
    const SenderVerdict v = SenderTrust::judge(from, authResults, senders, serverId);
    QCOMPARE(v.kind, kind);
    QCOMPARE(v.reason, reason);
}

void TestSenderTrust::entriesAndMatching()
{
    // normalEntry trims, lower-cases, and strips angle brackets, a leading '@', a leading "*." and
    // a trailing dot; it refuses a bare top-level domain, a space in the address and a list.
    QCOMPARE(TrustedSenders::normalEntry(u" Ann@X.Org "), QStringLiteral("ann@x.org"));
    QCOMPARE(TrustedSenders::normalEntry(u"<ann@x.org>"), QStringLiteral("ann@x.org"));
    QCOMPARE(TrustedSenders::normalEntry(u"@Bank.Example"), QStringLiteral("bank.example"));
    QCOMPARE(TrustedSenders::normalEntry(u"*.bank.example"), QStringLiteral("bank.example"));
    QCOMPARE(TrustedSenders::normalEntry(u"bank.example."), QStringLiteral("bank.example"));
    QCOMPARE(TrustedSenders::normalEntry(u"example"), QString()); // a whole top-level domain
    QCOMPARE(TrustedSenders::normalEntry(u"a b@x.org"), QString());
    QCOMPARE(TrustedSenders::normalEntry(u"two@x.org, three@x.org"), QString());

    TrustedSenders senders;
    QVERIFY(senders.addByUser(QStringLiteral("bank.example")));
    // A duplicate and text that normalEntry refuses both make addByUser return false.
    QVERIFY(!senders.addByUser(QStringLiteral("bank.example")));
    QVERIFY(!senders.addByUser(QStringLiteral("Not An Entry")));
    senders.addFromAddressBook({QStringLiteral("Ann <ann@x.org>")});
    const auto matched = [&](const char *address) {
        const auto m = senders.match(*MailAddresses::parseAddress(QString::fromLatin1(address)));
        return m ? m->entry : QString();
    };
    QCOMPARE(matched("ann@x.org"), QStringLiteral("ann@x.org"));
    QCOMPARE(matched("bob@x.org"), QString());
    // A domain entry covers the domain and its subdomains on label boundaries only, so
    // notbank.example and bank.example.evil.example do not match.
    QCOMPARE(matched("alerts@bank.example"), QStringLiteral("bank.example"));
    QCOMPARE(matched("alerts@mail.bank.example"), QStringLiteral("bank.example"));
    QCOMPARE(matched("alerts@notbank.example"), QString());
    QCOMPARE(matched("alerts@bank.example.evil.example"), QString());
}

void TestSenderTrust::fileKeepsWhatIsNewAndWhatWasTakenOut()
{
    TempHome home;
    const QString path = TrustedSenders::path(QStringLiteral("Home"));
    const QStringList book = {QStringLiteral("ann@x.org"), QStringLiteral("Bob <bob@y.org>"),
                              QStringLiteral("not an address"), QStringLiteral("ANN@x.org")};
    {
        TrustedSenders senders;
        QCOMPARE(senders.load(path).outcome, TrustedSendersRead::Outcome::NoFile);
        QCOMPARE(senders.addFromAddressBook(book), 2);
        QVERIFY(senders.addByUser(QStringLiteral("bank.example")));
        // Removing bob leaves ann from the book and bank.example from the user, the 2 entries
        // counted after reloading.
        QVERIFY(senders.remove(QStringLiteral("bob@y.org")));
        // Good mail from three distinct domains under one id teaches that id, checked after
        // reloading.
        for (const char *domain : {"a.org", "b.org", "c.org"})
            senders.noteGoodMessage(QStringLiteral("mx.example.net"), QString::fromLatin1(domain));
        // The test expects save's result to test false after a successful save.
        QVERIFY(!senders.save(path));
    }
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The saved file must have no group or other permission bits.
    QCOMPARE(QFile(path).permissions() & others, QFileDevice::Permissions());
    TrustedSenders again;
    QCOMPARE(again.load(path).outcome, TrustedSendersRead::Outcome::Read);
    QCOMPARE(again.count(), 2);
    QCOMPARE(again.senders().first().entry, QStringLiteral("ann@x.org"));
    QCOMPARE(again.senders().first().origin, TrustOrigin::AddressBook);
    QCOMPARE(again.senders().last().origin, TrustOrigin::User);
    QCOMPARE(again.learnedServerId(), QStringLiteral("mx.example.net"));
    // The same book again, with one new address: only that is new; the one
    // the user took out stays out until the user trusts it again.
    QCOMPARE(again.newAddresses(book + QStringList{QStringLiteral("cat@z.org")}),
             QStringList{QStringLiteral("cat@z.org")});
    // Only the user's own addByUser brings the removed address back.
    QVERIFY(again.addByUser(QStringLiteral("bob@y.org")));
    QVERIFY(again.contains(QStringLiteral("bob@y.org")));
}

void TestSenderTrust::damagedFileIsSetAside()
{
    // A file that does not parse is set aside as path + ".damaged" with its bytes intact, load
    // reports failure naming that file, and the list starts empty.
    TempHome home;
    const QString path = TrustedSenders::path(QStringLiteral("Home"));
    QVERIFY(QDir().mkpath(home.dataDir()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"trusted\": [ not json");
    file.close();
    TrustedSenders senders;
    const TrustedSendersRead read = senders.load(path);
    QVERIFY(read.failed());
    QVERIFY(read.problem.contains(QStringLiteral(".damaged")));
    QCOMPARE(senders.count(), 0);
    QFile aside(path + QStringLiteral(".damaged"));
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), QByteArray("{\"trusted\": [ not json"));
    // deleteFiles removes the set-aside copy as well.
    QVERIFY(TrustedSenders::deleteFiles(QStringLiteral("Home")));
    QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
}

// The server id is learned on the third distinct domain reported under the same id, compared
// regardless of case; a repeated domain adds nothing and messages under another id do not count
// toward it.
void TestSenderTrust::serverIdIsLearnedFromSeveralDomains()
{
    TrustedSenders senders;
    QVERIFY(!senders.noteGoodMessage(QStringLiteral("mx.example.net"), QStringLiteral("a.org")));
    QVERIFY(!senders.noteGoodMessage(QStringLiteral("MX.example.net"), QStringLiteral("a.org")));
    QVERIFY(!senders.noteGoodMessage(QStringLiteral("forged.example"), QStringLiteral("b.org")));
    QVERIFY(!senders.noteGoodMessage(QStringLiteral("mx.example.net"), QStringLiteral("b.org")));
    QVERIFY(senders.learnedServerId().isEmpty());
    QVERIFY(senders.noteGoodMessage(QStringLiteral("mx.example.net"), QStringLiteral("c.org")));
    QCOMPARE(senders.learnedServerId(), QStringLiteral("mx.example.net"));
    // Learned once; other ids later change nothing.
    QVERIFY(!senders.noteGoodMessage(QStringLiteral("forged.example"), QStringLiteral("d.org")));
    QCOMPARE(senders.learnedServerId(), QStringLiteral("mx.example.net"));
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestSenderTrust)
#include "tst_sendertrust.moc"
