// Header retrieval and the deletion run against a real Dovecot POP3
// server with a generated mailbox.

#include "CommandState.h"
#include "DemoJunkFilter.h"
#include "DemoMessages.h"
#include "Desktop.h"
#include "DovecotServer.h"
#include "MessagePreview.h"
#include "Pop3Text.h"
#include "SessionFixture.h"
#include "TestCertificates.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

namespace {
// Expected and raw values for one generated test message: the raw header fields go into the
// mailbox, the shown fields are what a listed row must display, and body is a body length in
// bytes.
struct Sample {
    QByteArray from, subject, priority;
    QString shownFrom, shownSubject;
    int body;
};

// Derives every field from n alone, so a test can rebuild the expected row for any message number.
// For example, n = 5 gives sender index 1, a base64 encoded-word subject (5 % 5 == 0), no priority
// (5 % 7 != 0) and a body of 200 + 4985 = 5185.
Sample sample(int n)
{
    // Parallel to shownSenders: the same index n % 4 picks the raw header value here and its
    // expected display form there, so the two arrays must stay in the same order and length.
    static const char *const senders[] = {"Ann Example <ann@example.org>", "bob@example.net",
                                          "=?UTF-8?Q?J=C3=B6rg_M=C3=BCller?= <jm@example.de>",
                                          "\"Shop, The\" <news@shop.example>"};
    static const char *const shownSenders[] = {"Ann Example <ann@example.org>", "bob@example.net",
                                               "Jörg Müller <jm@example.de>",
                                               "\"Shop, The\" <news@shop.example>"};
    Sample s;
    s.from = senders[n % 4];
    s.shownFrom = QString::fromUtf8(shownSenders[n % 4]);
    // Every fifth message gets a UTF-8 subject as a base64 encoded-word, so the listing must
    // decode it back to shownSubject; the others are plain ASCII and are shown unchanged.
    if (n % 5 == 0) {
        s.subject = "=?UTF-8?B?" + QStringLiteral("Grüße Nr. %1").arg(n).toUtf8().toBase64() + "?=";
        s.shownSubject = QStringLiteral("Grüße Nr. %1").arg(n);
    } else {
        s.subject = "Message number " + QByteArray::number(n);
        s.shownSubject = QString::fromLatin1(s.subject);
    }
    // An empty value means the message carries no priority; a row's priority is then compared with
    // the empty string. For example, n = 7, 14 and 35 are urgent.
    s.priority = n % 7 == 0 ? "urgent" : QByteArray();
    // The body length cycles through 200..30199 bytes, so the listed octet counts differ across
    // the mailbox; n = 50 gives 200 + 49850 % 30000 = 20050.
    s.body = 200 + (n * 997) % 30000;
    return s;
}

// The default message maker for Setup::start; its size is also the octet count a listed row must
// report.
QByteArray message(int n)
{
    const Sample s = sample(n);
    return SampleMessage(n, s.from, s.subject, s.priority, s.body);
}

// The tests compare each listed row's messageId with this string to tell which generated message a
// row or a remaining server message is.
QString messageId(int n)
{
    return QStringLiteral("<sample%1@example.org>").arg(n);
}
} // namespace

class tst_SessionDovecot : public QObject {
    Q_OBJECT
private:
    // A fixture on a running Dovecot holding messages 1..count.
    struct Setup {
        // Declared before f, so f is destroyed first while the server is still up.
        DovecotServer server;
        SessionFixture f;
        // With a certificate, the server also speaks TLS and presents it.
        bool start(int count, const TestCertificates::Certificate *certificate = nullptr,
                   QByteArray (*make)(int) = message)
        {
            // Messages must be in the mailbox before the server starts; tests that build their own
            // messages call start(0) after adding them.
            for (int n = 1; n <= count; ++n)
                server.addMessage(make(n));
            QString problem;
            // TLS is set up only when a certificate is given, and the short-circuit skips
            // server.start when that fails; either failure is logged and makes the caller's
            // QVERIFY fail.
            if ((certificate &&
                 !server.enableTls(certificate->certificateFile, certificate->keyFile, &problem)) ||
                !server.start(&problem)) {
                qWarning("%s", qPrintable(problem));
                return false;
            }
            // Points the fixture's profile at the server's plain port; SSL/TLS tests replace it
            // with tlsPort() afterwards.
            f.profiles.settings.Port = QString::number(server.port());
            f.profiles.settings.EmailUserId = server.user();
            f.profiles.settings.EmailPassword = server.password();
            return true;
        }
        // Runs one header retrieval through the Fetch Headers command and succeeds only if the
        // single expected information box, naming expected headers, was shown; otherwise the
        // prompt report is logged.
        bool list(qint64 expected)
        {
            ScriptedPrompts prompts;
            prompts.expect(QStringLiteral("Fetched %1 Email header(s)").arg(expected),
                           BoxIcon::Information, BoxButtons::Ok, "Fetch Headers");
            f.desktop.cmdHeader->click();
            if (!prompts.done())
                qWarning("%s", qPrintable(prompts.report()));
            return prompts.done();
        }
    };

    // Trusts the test server's own CA for the life of the object, as the
    // system's CAs would trust a real provider's.
    struct TrustedCa {
        // A default member initializer runs before the constructor body, so this holds the default
        // configuration as it was before the test CA was added, and the destructor restores
        // exactly that.
        QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        explicit TrustedCa(const TestCertificates &certificates)
        {
            QSslConfiguration with = before;
            with.addCaCertificates(certificates.caCertificates());
            QSslConfiguration::setDefaultConfiguration(with);
        }
        ~TrustedCa() { QSslConfiguration::setDefaultConfiguration(before); }
    };

private Q_SLOTS:
    // Left at Automatic, a profile signs in with the strongest mechanism,
    // also after STARTTLS (where CAPA is asked again); a wrong password
    // is refused with the mechanism and the server's words.
    void signsInWithTheStrongestMechanism_data()
    {
        // Each row runs the sign-in over plain POP3 or after STARTTLS.
        QTest::addColumn<QString>("security");
        QTest::newRow("None") << "None";
        QTest::newRow("STARTTLS") << "STARTTLS";
    }
    void signsInWithTheStrongestMechanism()
    {
        // Skips the whole test when no Dovecot server is available to run.
        DOVECOT_OR_SKIP();
        QFETCH(QString, security);
        TestCertificates certificates;
        QVERIFY2(certificates.isValid(), qPrintable(certificates.problem()));
        Setup s;
        // Offers several mechanisms, SCRAM-SHA-256 among them, so that Automatic has a choice to
        // make.
        s.server.setMechanisms({"plain", "apop", "cram-md5", "scram-sha-1", "scram-sha-256"});
        // A certificate is passed even for the "None" row, so the server is the same in both rows
        // and only the profile's Security setting differs.
        QVERIFY(s.start(3, &certificates.server(TestCertificates::Valid)));
        TrustedCa ca(certificates);
        s.f.profiles.settings.Security = security;
        s.f.profiles.settings.Authentication = QStringLiteral("Automatic");
        QVERIFY(s.list(3));
        // The server log line for a SCRAM-SHA-256 login; counting it shows which mechanism the
        // client chose.
        const QString scram = QStringLiteral("\tSCRAM-SHA-256\tservice=pop3");
        QCOMPARE(s.server.log().count(scram), 1);

        // Resets the desktop so the second click starts a fresh retrieval instead of meeting the
        // state left by the first.
        CommandState::ResetDesktop(s.f.desktop);
        s.f.profiles.settings.EmailPassword = QStringLiteral("wrong");
        ScriptedPrompts prompts;
        // The error box is titled with the host and offers a Settings action besides OK.
        prompts
            .expect(QStringLiteral("Invalid Email UserID or Password\r\nSign-in method: "
                                   "SCRAM-SHA-256\r\nThe server said: -ERR [AUTH] "
                                   "Authentication failed."),
                    BoxIcon::Critical, BoxButtons::Ok, QStringLiteral("127.0.0.1"))
            .withAction(QStringLiteral("&Settings..."));
        s.f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        // The count rising from 1 to 2 shows the refused attempt also used SCRAM-SHA-256 rather
        // than falling back to a weaker mechanism.
        QCOMPARE(s.server.log().count(scram), 2);
    }

    void listsAndDeletesOverTls_data()
    {
        QTest::addColumn<QString>("security");
        QTest::newRow("SSL/TLS") << "SSL/TLS";
        QTest::newRow("STARTTLS") << "STARTTLS";
    }
    // Lists five messages over TLS, deletes one, and checks in the server log that the sessions
    // really ran encrypted.
    void listsAndDeletesOverTls()
    {
        DOVECOT_OR_SKIP();
        QFETCH(QString, security);
        TestCertificates certificates;
        QVERIFY2(certificates.isValid(), qPrintable(certificates.problem()));
        Setup s;
        QVERIFY(s.start(5, &certificates.server(TestCertificates::Valid)));
        TrustedCa ca(certificates);
        s.f.profiles.settings.Security = security;
        // SSL/TLS needs the server's implicit-TLS port; STARTTLS stays on the plain port set by
        // Setup::start.
        if (security == QLatin1String("SSL/TLS"))
            s.f.profiles.settings.Port = QString::number(s.server.tlsPort());
        QVERIFY(s.list(5));
        // Rows follow server order: row index 4 is message 5.
        QCOMPARE(s.f.rows().row(4).messageId, messageId(5));
        // Row index 1 is message 2, which the checks below expect to be gone.
        s.f.rows().setMark(1, kMarkDelete);
        ScriptedPrompts prompts;
        prompts.expect("1 Email(s) will be deleted from your Mailbox\r\nThis cannot be undone.",
                       BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel, "Delete EMail",
                       BoxAnswer::Ok);
        prompts.expect("1 Email(s) Deleted", BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        s.f.desktop.cmdConfirm->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY(!s.server.messageIds().contains(messageId(2)));
        QCOMPARE(s.server.messageIds().size(), 4);
        // Every login went over TLS.
        QVERIFY(s.server.log().contains(QLatin1String("Login: user=<joe>")));
        QVERIFY(!s.server.log().contains(QLatin1String("TLS: Disconnected")));
        // At least two TLS sessions are logged, one for the listing and one for the deletion run.
        QVERIFY(s.server.log().count(QLatin1String(", TLS")) >= 2);
    }

    // A header of several megabytes over TLS is read as it comes and kept
    // up to its limit; the messages after it are listed as usual.
    void hugeHeaderOverTls()
    {
        DOVECOT_OR_SKIP();
        TestCertificates certificates;
        QVERIFY2(certificates.isValid(), qPrintable(certificates.problem()));
        Setup s;
        s.server.addMessage(message(1));
        QByteArray huge = message(2);
        // Inserts 100000 filler lines of 44 bytes each, about 4.4 MB, into the header of message 2
        // just before its MIME-Version line.
        huge.insert(huge.indexOf("MIME-Version:"),
                    QByteArray("X-Filler: 0123456789 0123456789 0123456789\r\n").repeated(100000));
        s.server.addMessage(huge);
        s.server.addMessage(message(3));
        // The three messages were added by hand above, so start adds none.
        QVERIFY(s.start(0, &certificates.server(TestCertificates::Valid)));
        TrustedCa ca(certificates);
        s.f.profiles.settings.Security = QStringLiteral("SSL/TLS");
        s.f.profiles.settings.Port = QString::number(s.server.tlsPort());
        QVERIFY(s.list(3));
        QCOMPARE(s.f.rows().row(1).subject, sample(2).shownSubject);
        // The octet count is that of the whole enlarged message, not of the part of the header
        // that was kept.
        QCOMPARE(s.f.rows().row(1).octets, qint64(huge.size()));
        // Message 3 is still listed correctly after the huge header, so the reader stayed in step
        // with the server's responses.
        QCOMPARE(s.f.rows().row(2).messageId, messageId(3));
    }

    // A certificate that does not verify stops the session before the
    // password is sent, with the reason; once its fingerprint is trusted,
    // the session runs again.
    void refusedCertificate_data()
    {
        // Each row pairs a connection mode with a certificate defect and the reason text expected
        // in the question box.
        QTest::addColumn<QString>("security");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        const QString unknownIssuer =
            QStringLiteral("The issuer certificate of a locally looked up certificate could not "
                           "be found; No certificates could be verified");
        QTest::newRow("expired, SSL/TLS")
            << "SSL/TLS" << int(TestCertificates::Expired) << "The certificate has expired";
        QTest::newRow("wrong host, SSL/TLS")
            << "SSL/TLS" << int(TestCertificates::WrongHost)
            << "The host name did not match any of the valid hosts for this certificate";
        QTest::newRow("self-signed, STARTTLS") << "STARTTLS" << int(TestCertificates::SelfSigned)
                                               << "The certificate is self-signed, and untrusted";
        QTest::newRow("unknown issuer, SSL/TLS")
            << "SSL/TLS" << int(TestCertificates::UnknownIssuer) << unknownIssuer;
        QTest::newRow("unknown issuer, STARTTLS")
            << "STARTTLS" << int(TestCertificates::UnknownIssuer) << unknownIssuer;
    }
    void refusedCertificate()
    {
        DOVECOT_OR_SKIP();
        QFETCH(QString, security);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        TestCertificates certificates;
        QVERIFY2(certificates.isValid(), qPrintable(certificates.problem()));
        // Constructed before Setup, so it outlives the server and the fixture in this test.
        TrustedCa ca(certificates); // the authority is trusted; these certificates still fail
        const TestCertificates::Certificate &presented =
            certificates.server(TestCertificates::Kind(kind));
        Setup s;
        QVERIFY(s.start(3, &presented));
        s.f.profiles.settings.Security = security;
        if (security == QLatin1String("SSL/TLS"))
            s.f.profiles.settings.Port = QString::number(s.server.tlsPort());
        // The profile is saved as "Home" so the trusted fingerprint can later be read back from
        // the store; 0 is the expected result of the save.
        QCOMPARE(s.f.store.saveProfile(QStringLiteral("Home"), s.f.profiles.settings), 0L);
        // The question names the host, the verification reason, that the password was not sent,
        // and the certificate's SHA-256 fingerprint.
        const QString question =
            "The certificate of 127.0.0.1 cannot be trusted: " + reason +
            ".\r\nThe password was not sent.\r\n\r\nSHA-256 fingerprint of the "
            "certificate:\r\n" +
            presented.fingerprint +
            "\r\n\r\nTrust this certificate for this profile from now on? Answer Yes only when "
            "you know that it is your server's own certificate.";
        // No: the question is the only box, and nothing is sent.
        {
            ScriptedPrompts prompts;
            prompts.expect(question, BoxIcon::Question, BoxButtons::YesNoDefaultNo, "127.0.0.1",
                           BoxAnswer::No);
            s.f.desktop.cmdHeader->click();
            VERIFY_PROMPTS(prompts);
            // No Login line in the server log proves the credentials were never sent after the
            // refusal.
            QVERIFY2(!s.server.log().contains(QLatin1String("Login:")), qPrintable(s.server.log()));
            QCOMPARE(s.f.rows().rowCount(), 0);
        }
        // Yes: the certificate is kept with the profile and the retrieval
        // runs again by itself.
        ScriptedPrompts prompts;
        // Answering Yes must lead straight into a successful retrieval, with no second click.
        prompts.expect(question, BoxIcon::Question, BoxButtons::YesNoDefaultNo, "127.0.0.1",
                       BoxAnswer::Yes);
        prompts.expect("Fetched 3 Email header(s)", BoxIcon::Information, BoxButtons::Ok,
                       "Fetch Headers");
        s.f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QCOMPARE(s.f.rows().rowCount(), 3);
        QVERIFY(s.server.log().contains(QLatin1String("Login: user=<joe>")));
        // The fingerprint is kept both in the live settings and in the stored profile, together
        // with the host it belongs to.
        QCOMPARE(s.f.profiles.settings.TrustedCertificate, presented.fingerprint);
        ProfileSettings stored;
        s.f.store.LoadProfile(QStringLiteral("Home"), &stored);
        QCOMPARE(stored.TrustedCertificate, presented.fingerprint);
        QCOMPARE(stored.TrustedCertificateHost, QStringLiteral("127.0.0.1"));
    }

    // Lists fifty generated messages and checks every field of every row against sample(n).
    void retrievesFiftyMessages()
    {
        DOVECOT_OR_SKIP();
        Setup s;
        QVERIFY(s.start(50));
        QVERIFY(s.list(50));
        QCOMPARE(s.f.rows().rowCount(), 50);
        QSet<QString> uids;
        for (int i = 0; i < 50; ++i) {
            const int n = i + 1;
            const MessageRow &row = s.f.rows().row(i);
            // Row keys are "S" followed by the message number: row index 0 has key "S1".
            QCOMPARE(row.key, QStringLiteral("S%1").arg(n));
            QCOMPARE(row.sender, sample(n).shownFrom);
            QCOMPARE(row.subject, sample(n).shownSubject);
            QCOMPARE(row.priority, QString::fromLatin1(sample(n).priority));
            QCOMPARE(row.messageId, messageId(n));
            QCOMPARE(row.octets, qint64(message(n).size()));
            QVERIFY(!row.date.isEmpty());
            QVERIFY(!row.uid.isEmpty());
            // Collecting the UIDs into a set checks below that all fifty are distinct.
            uids.insert(row.uid);
        }
        QCOMPARE(uids.size(), 50);
        // The status labels after a listing: nothing marked for deletion, fifty fetched, fifty in
        // total.
        QCOMPARE(s.f.labels(), QStringLiteral("Delete 0,Fetch 50,Total 50"));
        QVERIFY(s.f.listLoaded());
    }

    // The demo mailbox's messages, as a real server gives their first
    // lines: each kind of body shows its text, and nothing else.
    void previewsOfRealMessages()
    {
        DOVECOT_OR_SKIP();
        Setup s;
        // Uses the demo mailbox's messages instead of the generated ones.
        QVERIFY(s.start(DemoMessageCount(), nullptr, DemoMessage));
        // Reads up to 40 lines of each message for its preview; message 14 relies on this limit
        // below.
        s.f.profiles.settings.PreviewLines = 40;
        QVERIFY(s.list(DemoMessageCount()));
        // Takes the message number, 1-based, and returns the preview of its row.
        const auto preview = [&s](int n) {
            return QString::fromUtf8(s.f.rows().row(n - 1).preview);
        };
        const std::pair<int, const char *> shows[] = {
            {1, "Hi Joe,\n\nare we still on for lunch on Friday?"},            // plain
            {2, "viele Grüße aus Köln! Das Wetter ist schön"},                 // quoted-printable
            {3, "Winter sale: 50 % off everything\n\nCoats, boots & scarves"}, // HTML alone
            {4, "This is demo message 4."},                                    // generated
            {5, "la réunion de l'équipe aura lieu jeudi"}, // alternative, Latin-1
            {7, "Привет, Джо!"},                           // KOI8-R
            {8, "here are the photos from the lake."},     // text, then a file
            {10, "本日の会議の議事録を送ります。"},        // base64, UTF-8
            {22, "1.250,00 € netto"},                      // ISO-8859-15
        };
        // Each expected text must appear in its message's preview; on failure the actual preview
        // is printed.
        for (const auto &[n, text] : shows)
            QVERIFY2(preview(n).contains(QString::fromUtf8(text)), qPrintable(preview(n)));
        // Message 5's preview comes from text, with no HTML markup leaking in.
        QVERIFY(!preview(5).contains(QLatin1String("<p>")));
        // The HTML-only message 3 shows none of its links, styles, quoted attributes or tags.
        for (const char *hidden : {"http", "track", "Sale\"", "font-family", "<"})
            QVERIFY2(!preview(3).contains(QLatin1String(hidden)), hidden);
        QCOMPARE(preview(14), QStringLiteral("No text in the first 40 lines of this message."));
        // No preview exceeds MessagePreview::kMaxBytes.
        for (int n = 1; n <= DemoMessageCount(); ++n)
            QVERIFY(s.f.rows().row(n - 1).preview.size() <= MessagePreview::kMaxBytes);
    }

    // Marks five of fifty messages, including the first, the last and an adjacent pair, and checks
    // that exactly the other 45 remain.
    void deletesExactlyTheMarked()
    {
        DOVECOT_OR_SKIP();
        Setup s;
        QVERIFY(s.start(50));
        QVERIFY(s.list(50));
        const QList<int> marked = {1, 4, 25, 26, 50};
        for (int n : marked)
            s.f.rows().setMark(n - 1, kMarkDelete);
        ScriptedPrompts prompts;
        prompts.expect("5 Email(s) will be deleted from your Mailbox\r\nThis cannot be undone.",
                       BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel, "Delete EMail",
                       BoxAnswer::Ok);
        prompts.expect("5 Email(s) Deleted", BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        s.f.desktop.cmdConfirm->click();
        VERIFY_PROMPTS(prompts);
        QStringList expected;
        for (int n = 1; n <= 50; ++n)
            if (!marked.contains(n))
                expected << messageId(n);
        QStringList remaining = s.server.messageIds();
        // Both lists are sorted so the comparison does not depend on the order the server returns.
        remaining.sort();
        expected.sort();
        QCOMPARE(remaining, expected);
        // After the deletion run the list is emptied and the window is back in its no-list state.
        QCOMPARE(s.f.rows().rowCount(), 0);
        QVERIFY(s.f.noList());
    }

    // Another client removes messages between the listing and the run:
    // the marked ones still there are deleted, the one already gone is
    // reported, and no unmarked message is touched.
    void deletesAfterAnotherClientRemovedMessages()
    {
        DOVECOT_OR_SKIP();
        Setup s;
        QVERIFY(s.start(20));
        QVERIFY(s.list(20));
        // Marked messages 3, 12 and 20 are still on the server when deleted; message 7 is not.
        const QList<int> marked = {3, 7, 12, 20};
        for (int n : marked)
            s.f.rows().setMark(n - 1, kMarkDelete);
        QString problem;
        // Messages 1 and 2 (unmarked) and 7 (marked) go away; every number shifts.
        QVERIFY2(s.server.deleteAsOtherClient({1, 2, 7}, &problem), qPrintable(problem));
        ScriptedPrompts prompts;
        // The confirmation still counts four, the marks as listed; the result counts three, and a
        // further box names the one missing message by its shown sender and subject.
        prompts.expect("4 Email(s) will be deleted from your Mailbox\r\nThis cannot be undone.",
                       BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel, "Delete EMail",
                       BoxAnswer::Ok);
        prompts.expect("3 Email(s) Deleted", BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        prompts.expect("1 marked Email(s) were not deleted because they are no longer on the "
                       "server as listed:\r\n" +
                           sample(7).shownFrom + " - " + sample(7).shownSubject,
                       BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        s.f.desktop.cmdConfirm->click();
        VERIFY_PROMPTS(prompts);
        // Expected survivors: all twenty except the four marked and the two unmarked ones the
        // other client removed, fourteen messages.
        QStringList expected;
        for (int n = 1; n <= 20; ++n)
            if (!marked.contains(n) && n != 1 && n != 2)
                expected << messageId(n);
        QStringList remaining = s.server.messageIds();
        remaining.sort();
        expected.sort();
        QCOMPARE(remaining, expected);
    }
    // The demo mailbox at its first start: the demo profile's taught
    // filter scores every message, and Mark Suggested marks the prize,
    // pill, coin and phishing mail and nothing else.
    void demoMailboxShowsSuggestions()
    {
        DOVECOT_OR_SKIP();
        Setup s;
        QVERIFY(s.start(DemoMessageCount(), nullptr, DemoMessage));
        // The Demo profile is selected so the filter taught for it scores the listing.
        s.f.profiles.CurrentProfile = QStringLiteral("Demo");
        // An empty result means the demo filter was taught without a problem.
        QCOMPARE(TeachDemoJunkFilter(QStringLiteral("Demo")), QString());
        QVERIFY(s.list(DemoMessageCount()));
        // Scoring finishes after the listing, so the test waits until no row is left waiting for
        // its score before marking.
        QTRY_COMPARE(s.f.rows().waitingScores(), qsizetype(0));
        s.f.desktop.mnuMarkSuggested->trigger();
        const QStringList junkDomains = {"winner.example", "pharmacy.example", "getrich.example",
                                         "bank-login.example"};
        QStringList wrong;
        int suggested = 0;
        for (const MessageRow &row : s.f.rows().rows()) {
            QVERIFY2(row.junkPercent >= 0, qPrintable(row.subject));
            const QString domain =
                row.sender.section(QLatin1Char('@'), -1).remove(QLatin1Char('>'));
            const bool junk = junkDomains.contains(domain);
            suggested += row.mark == kMarkDelete;
            // Both mistakes are collected: junk left unmarked and good mail marked, each with its
            // score and reasons.
            if (junk != (row.mark == kMarkDelete))
                wrong << QStringLiteral("%1 %2 (%3%%): %4")
                             .arg(row.sender, row.subject)
                             .arg(row.junkPercent)
                             .arg(row.junkReasons);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        // At least the four junk kinds named above were marked.
        QVERIFY(suggested >= 4);
    }

    // The whole round with the junk filter: list, mark the prize mail,
    // delete it; new mail of the same kind arrives and is listed, and the
    // filter suggests it, and only it, for deletion.
    void learnsFromADeletionAndSuggestsTheNextJunk()
    {
        // Twelve prize mails and twelve friend mails teach the filter only through one deletion
        // run; four new messages then test what it learned.
        DOVECOT_OR_SKIP();
        Setup s;
        const auto junk = [](int n) {
            // Every prize mail shares sender domain and subject words but differs in n, so the new
            // ones are never identical to deleted ones.
            return SampleMessage(n, "Prize Desk <desk" + QByteArray::number(n) + "@winner.example>",
                                 "You have won claim" + QByteArray::number(n) + " jackpot prize");
        };
        const auto good = [](int n) {
            return SampleMessage(n,
                                 "Friend " + QByteArray::number(n) + " <friend" +
                                     QByteArray::number(n) + "@friends.example>",
                                 "Lunch on day" + QByteArray::number(n) + " at noon");
        };
        // Junk and good mail in turn, twelve of each.
        for (int n = 1; n <= 24; ++n)
            s.server.addMessage(n % 2 ? junk(n) : good(n));
        // The 24 messages were added above, so start adds none.
        QVERIFY(s.start(0));
        // A named profile is selected so the filter's learning from the deletion belongs to it.
        s.f.profiles.CurrentProfile = QStringLiteral("Dovecot");
        QVERIFY(s.list(24));
        // Marks the prize mails by sender domain: the twelve odd-numbered ones.
        for (int r = 0; r < 24; ++r)
            if (s.f.rows().row(r).sender.contains(QLatin1String("winner.example")))
                s.f.rows().setMark(r, kMarkDelete);
        ScriptedPrompts prompts;
        prompts.expect("12 Email(s) will be deleted from your Mailbox\r\nThis cannot be undone.",
                       BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel, "Delete EMail",
                       BoxAnswer::Ok);
        prompts.expect("12 Email(s) Deleted", BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        s.f.desktop.cmdConfirm->click();
        VERIFY_PROMPTS(prompts);
        QCOMPARE(s.server.messageIds().size(), 12);

        // New mail: two more prizes and two more friends.
        for (int n = 101; n <= 104; ++n)
            s.server.addMessage(n % 2 ? junk(n) : good(n));
        // Twelve friend mails remain, plus four new ones: 101 and 103 are prizes, 102 and 104
        // friends, sixteen rows in all.
        QVERIFY(s.list(16));
        QTRY_COMPARE(s.f.rows().waitingScores(), qsizetype(0));
        s.f.desktop.mnuMarkSuggested->trigger();
        QStringList suggested;
        for (const MessageRow &row : s.f.rows().rows()) {
            QVERIFY2(row.junkPercent >= 0, qPrintable(row.subject));
            if (row.mark == kMarkDelete)
                suggested << row.subject;
        }
        suggested.sort();
        // Only the two new prize mails are suggested; none of the fourteen friend mails is.
        QCOMPARE(suggested, QStringList({"You have won claim101 jackpot prize",
                                         "You have won claim103 jackpot prize"}));
    }
};

// Creates the application and runs each private slot as a test, once per row of its matching _data
// slot.
QTEST_MAIN(tst_SessionDovecot)
#include "tst_sessiondovecot.moc"
