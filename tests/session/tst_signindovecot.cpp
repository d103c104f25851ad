// Signing in to a real Dovecot POP3 server with each mechanism: chosen by
// name and accepted, refused with a wrong password, chosen as the
// strongest offered, and not offered; with the client's bytes recorded on
// the way, to check that no challenge-response sign-in sends the password.

#include "DovecotServer.h"
#include "Pop3SignIn.h"
#include "SignInTestChannel.h"
#include "WireRecorder.h"

#include <QTest>

#include <memory>

using Outcome = SignInResult::Outcome;

namespace {
// The Dovecot mechanism names for a server that offers everything.
// automaticTakesTheStrongestOffered compares its list against this one, order included, to decide
// whether it can reuse m_all.
const QStringList kAllMechanisms = {QStringLiteral("plain"), QStringLiteral("cram-md5"),
                                    QStringLiteral("scram-sha-1"), QStringLiteral("scram-sha-256"),
                                    QStringLiteral("apop")};

// One sign-in's result, kept with what the recorder and the server log captured during it, so that
// a test can check all three.
struct Attempt {
    SignInResult result;
    QByteArray wire; // the client's bytes
    QString log;     // what the server logged meanwhile
};

// How Dovecot's authentication logs a request for the mechanism.
QString requestLogged(const QString &mechanism)
{
    // For "CRAM-MD5" this gives "client in: AUTH\t1\tCRAM-MD5\tservice=pop3", which is matched as
    // a substring of the server log.
    return QStringLiteral("client in: AUTH\t1\t%1\tservice=pop3").arg(mechanism);
}

} // namespace

class tst_SignInDovecot : public QObject {
    Q_OBJECT
    std::unique_ptr<DovecotServer> m_all;       // offers every mechanism
    std::unique_ptr<DovecotServer> m_plainOnly; // offers PLAIN and USER/PASS

    // Prints the server's stated reason and returns null when the server fails to start, so
    // callers must check the pointer.
    static std::unique_ptr<DovecotServer> startServer(const QStringList &mechanisms)
    {
        auto server = std::make_unique<DovecotServer>();
        server->setMechanisms(mechanisms);
        QString problem;
        if (!server->start(&problem)) {
            qWarning("%s", qPrintable(problem));
            return nullptr;
        }
        return server;
    }

    static Attempt attempt(DovecotServer &server, const QString &choice, const QString &password)
    {
        // The log length before the attempt, so Attempt::log holds only the lines written during
        // this attempt.
        const qsizetype logged = server.log().size();
        // The channel connects to the recorder's port rather than to the server's, and the
        // recorder is given the server's port, so the client's bytes pass through it and get
        // recorded.
        WireRecorder recorder(server.port());
        Attempt attempt;
        {
            SignInTestChannel channel;
            // On a failed connection the attempt comes back with a default result and empty wire
            // and log, and the caller's comparisons see that.
            if (!channel.open(recorder.port()))
                return attempt;
            // The offer is read from the channel first and handed to signIn, which checks the
            // chosen mechanism against it.
            const SignInOffer offer = channel.offer();
            attempt.result = Pop3SignIn(channel).signIn(parseSignInMethod(choice), offer,
                                                        {server.user(), password});
        }
        attempt.wire = recorder.clientBytes();
        attempt.log = server.log().mid(logged);
        return attempt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        DOVECOT_OR_SKIP();
        m_all = startServer(kAllMechanisms);
        QVERIFY(m_all);
        m_plainOnly = startServer({QStringLiteral("plain")});
        QVERIFY(m_plainOnly);
    }
    void cleanupTestCase()
    {
        m_all.reset();
        m_plainOnly.reset();
    }

    void eachMechanism_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<QString>("logged"); // Dovecot's log line of the request
        QTest::addColumn<bool>("passwordSent");
        // Each pass adds six rows, four AUTH mechanisms plus APOP and USER/PASS, so there are
        // twelve rows over the right and wrong password.
        for (const bool right : {true, false}) {
            const char *how = right ? "signs in" : "refused";
            for (const char *mechanism : {"SCRAM-SHA-256", "SCRAM-SHA-1", "CRAM-MD5", "PLAIN"})
                QTest::addRow("%s %s", mechanism, how)
                    << mechanism << right << requestLogged(mechanism)
                    << (QByteArray(mechanism) == "PLAIN");
            QTest::addRow("APOP %s", how) << "APOP" << right << requestLogged("APOP") << false;
            // USER/PASS is chosen as "Password". Its empty log line skips the log check, and its
            // password is expected on the wire.
            QTest::addRow("USER/PASS %s", how) << "Password" << right << "" << true;
        }
    }
    void eachMechanism()
    {
        QFETCH(QString, choice);
        QFETCH(bool, rightPassword);
        QFETCH(QString, logged);
        QFETCH(bool, passwordSent);
        const QString password = rightPassword ? m_all->password() : QStringLiteral("wrong1");
        const Attempt a = attempt(*m_all, choice, password);
        // The expected name comes from parsing the choice and naming it again, so it matches what
        // signIn reports rather than the row's raw text.
        const QByteArray used = mechanismName(parseSignInMethod(choice));
        QCOMPARE(a.result.mechanism, used);
        if (rightPassword) {
            QVERIFY2(a.result.signedIn(), qPrintable(a.result.description + a.result.serverText));
        } else {
            QCOMPARE(a.result.outcome, Outcome::Refused);
            // A refusal reads as a fixed message, then CRLF, then "Sign-in method: " and the
            // mechanism name, for example "CRAM-MD5".
            QCOMPARE(a.result.description, QStringLiteral("Invalid Email UserID or Password\r\n"
                                                          "Sign-in method: ") +
                                               QString::fromLatin1(used));
            QVERIFY2(a.result.serverText.startsWith(QLatin1String("-ERR")),
                     qPrintable(a.result.serverText));
        }
        // Dovecot names the mechanism it was asked for.
        if (!logged.isEmpty())
            QVERIFY2(a.log.contains(logged), qPrintable(a.log));
        // This is true only for the PLAIN and USER/PASS rows; every other mechanism must leave the
        // password's UTF-8 bytes out of the recorded client bytes.
        QCOMPARE(holdsPassword(a.wire, password.toUtf8()), passwordSent);
    }

    void automaticTakesTheStrongestOffered_data()
    {
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("chosen");
        // The rows step down from all five mechanisms to PLAIN alone. Each expects the strongest
        // one left, in the order SCRAM-SHA-256, SCRAM-SHA-1, CRAM-MD5, APOP, PLAIN.
        QTest::newRow("all") << kAllMechanisms << "SCRAM-SHA-256";
        QTest::newRow("no SCRAM-SHA-256")
            << QStringList{"plain", "cram-md5", "scram-sha-1", "apop"} << "SCRAM-SHA-1";
        QTest::newRow("CRAM-MD5 and below")
            << QStringList{"apop", "cram-md5", "plain"} << "CRAM-MD5";
        QTest::newRow("APOP and PLAIN") << QStringList{"plain", "apop"} << "APOP";
        QTest::newRow("PLAIN alone") << QStringList{"plain"} << "PLAIN";
    }
    void automaticTakesTheStrongestOffered()
    {
        QFETCH(QStringList, offered);
        QFETCH(QString, chosen);
        // Only the "all" row equals kAllMechanisms and reuses m_all. Every other row starts its
        // own server, which lives until this function returns.
        const auto server = offered == kAllMechanisms ? nullptr : startServer(offered);
        DovecotServer &dovecot = server ? *server : *m_all;
        const Attempt a = attempt(dovecot, QStringLiteral("Automatic"), dovecot.password());
        QVERIFY2(a.result.signedIn(), qPrintable(a.result.description + a.result.serverText));
        QCOMPARE(QString::fromLatin1(a.result.mechanism), chosen);
        // The server log confirms that the request really named the chosen mechanism, not just
        // that the client reported it.
        QVERIFY2(a.log.contains(requestLogged(chosen)), qPrintable(a.log));
    }

    void nothingSentWhenNotOffered_data()
    {
        QTest::addColumn<QString>("choice");
        // PLAIN is left out because m_plainOnly offers it.
        for (const char *choice : {"SCRAM-SHA-256", "SCRAM-SHA-1", "CRAM-MD5", "APOP"})
            QTest::newRow(choice) << choice;
    }
    void nothingSentWhenNotOffered()
    {
        QFETCH(QString, choice);
        const Attempt a = attempt(*m_plainOnly, choice, m_plainOnly->password());
        QCOMPARE(a.result.outcome, Outcome::NotOffered);
        QVERIFY2(a.result.description.contains(
                     QStringLiteral("The profile allows: %1. The server offers: PLAIN, USER/PASS.")
                         .arg(choice)),
                 qPrintable(a.result.description));
        // The only bytes to reach the server are the capability query, so the refusal happens
        // before any credentials are sent.
        QCOMPARE(a.wire, QByteArray("CAPA\r\n"));
    }
};

// Runs the test class without a GUI application.
QTEST_GUILESS_MAIN(tst_SignInDovecot)
#include "tst_signindovecot.moc"
