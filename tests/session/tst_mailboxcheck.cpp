// The background check's conversation against the scripted server: only
// the messages not seen before are read, never more than the bound, with
// or without unique ids; LOGIN-DELAY is read from CAPA; nothing is ever
// deleted; a refusal ends the check as a failure, with QUIT where due.

#include "FakePop3Server.h"
#include "FakeServerProfile.h"
#include "MailboxCheck.h"
#include "RecordingView.h"
#include "SocketTransport.h"

#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace Pop3Script;

namespace {
QString capaWith(const QStringList &lines)
{
    QString s = QStringLiteral("C: CAPA\nS: +OK\n");
    for (const QString &line : lines)
        s += QStringLiteral("S: ") + line + QLatin1Char('\n');
    return s + QStringLiteral("S: .\n");
}

QString topAndList(qint64 n)
{
    return top(n, header(n)) + list(n, 1000 + n);
}

struct Check {
    FakePop3Server server;
    RecordingView view;
    QObject guard;
    ProfileSettings profile;

    Check() { useFakeServer(server, 60, &profile); }

    MailboxCheckResult run(const QSet<QString> &known, qint64 countSeen = -1)
    {
        SocketTransport socket;
        Pop3Session session(socket, view, nullptr, profile, &guard);
        return MailboxCheck(
                   session, [&known](const QString &id) { return known.contains(id); }, countSeen)
            .run();
    }
    QStringList sentCommands() const
    {
        QStringList commands;
        for (const QString &line : server.received())
            commands << line.section(QLatin1Char(' '), 0, 0);
        return commands;
    }
};
} // namespace

class tst_MailboxCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A server that sends a byte now and then, never a whole reply: each
    // wait sees progress, so no silence ends it; the check's own bound
    // does, and says so.
    void tricklingServerIsBounded()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket *client = nullptr;
        QTimer trickle;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            client = server.nextPendingConnection();
            client->write("+OK ready");
            trickle.start(20);
        });
        connect(&trickle, &QTimer::timeout, this, [&] {
            if (client)
                client->write(" ");
        });
        Check check;
        check.profile.Port = QString::number(server.serverPort());
        RecordingView view;
        QObject guard;
        SocketTransport socket;
        Pop3Session session(socket, view, nullptr, check.profile, &guard);
        MailboxCheck bounded(
            session, [](const QString &) { return false; }, -1);
        bounded.setTimeLimitMs(300);
        const MailboxCheckResult result = bounded.run();
        QCOMPARE(result.failure.kind, SessionFailure::Kind::Timeout);
        QVERIFY2(result.failure.description.contains(QLatin1String("took longer than")),
                 qPrintable(result.failure.description));
        QVERIFY(client);
    }

    // Three messages, two seen before: only the third is read, and its
    // row carries what the notice and the junk filter need.
    void readsOnlyNewMessages()
    {
        Check check;
        check.server.play(greeting() + login() +
                          capaWith({"TOP", "UIDL", "PIPELINING", "LOGIN-DELAY 900"}) + stat(3) +
                          uidl(3) + topAndList(3) + quit());
        const MailboxCheckResult result = check.run({"uid-1", "uid-2"});
        QVERIFY2(check.server.failure().isEmpty(), qPrintable(check.server.failure()));
        QVERIFY(check.server.allPlayed());
        QVERIFY(!result.failure.failed());
        QCOMPARE(result.messageCount, 3);
        QVERIFY(result.haveUidl);
        QCOMPARE(result.listedIds, (QStringList{"uid-1", "uid-2", "uid-3"}));
        QCOMPARE(result.newIds, QStringList{"uid-3"});
        QCOMPARE(result.newRows.size(), 1);
        QCOMPARE(result.newRows[0].uid, QStringLiteral("uid-3"));
        QCOMPARE(result.newRows[0].subject, QStringLiteral("Message 3"));
        QCOMPARE(result.newRows[0].octets, 1003);
        QCOMPARE(result.loginDelaySeconds, 900);
        QVERIFY(!check.sentCommands().contains(QStringLiteral("DELE")));
        QCOMPARE(check.sentCommands().count(QStringLiteral("TOP")), 1);
    }

    // With nothing new, the check costs STAT, UIDL and QUIT.
    void nothingNewReadsNothing()
    {
        Check check;
        check.server.play(greeting() + login() + capa(true) + stat(2) + uidl(2) + quit());
        const MailboxCheckResult result = check.run({"uid-1", "uid-2"});
        QVERIFY2(check.server.failure().isEmpty(), qPrintable(check.server.failure()));
        QCOMPARE(result.newCount(), 0);
        QCOMPARE(result.loginDelaySeconds, 0);
        QCOMPARE(check.sentCommands(),
                 (QStringList{"USER", "PASS", "CAPA", "STAT", "UIDL", "QUIT"}));
    }

    void loginDelayIsRead_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("after the sign-in") << "LOGIN-DELAY 600" << qint64(600);
        QTest::newRow("varies by user") << "LOGIN-DELAY 300 USER" << qint64(300);
        QTest::newRow("lower case") << "login-delay 60" << qint64(60);
        QTest::newRow("beyond a day") << "LOGIN-DELAY 99999999999999999999" << qint64(86400);
        QTest::newRow("not a number") << "LOGIN-DELAY soon" << qint64(0);
        QTest::newRow("negative") << "LOGIN-DELAY -5" << qint64(0);
    }
    void loginDelayIsRead()
    {
        QFETCH(QString, line);
        QFETCH(qint64, seconds);
        Check check;
        check.server.play(greeting() + login() + capaWith({"UIDL", line}) + stat(0) + quit());
        QCOMPARE(check.run({}).loginDelaySeconds, seconds);
    }

    // Without unique ids, the messages beyond those there last time are
    // new; fewer than last time tells nothing apart, so nothing is read.
    void withoutUniqueIds_data()
    {
        QTest::addColumn<qint64>("countSeen");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QList<qint64>>("read");
        QTest::newRow("two arrived") << qint64(2) << qint64(4) << QList<qint64>{3, 4};
        QTest::newRow("first check") << qint64(-1) << qint64(2) << QList<qint64>{1, 2};
        QTest::newRow("none arrived") << qint64(3) << qint64(3) << QList<qint64>{};
        QTest::newRow("some went") << qint64(5) << qint64(3) << QList<qint64>{};
    }
    void withoutUniqueIds()
    {
        QFETCH(qint64, countSeen);
        QFETCH(qint64, count);
        QFETCH(QList<qint64>, read);
        Check check;
        QString script = greeting() + login() + capa() + stat(count) + uidlRefused() +
                         QStringLiteral("C: LIST\nS: +OK\n");
        for (qint64 n = 1; n <= count; ++n)
            script += QStringLiteral("S: %1 %2\n").arg(n).arg(1000 + n);
        script += QStringLiteral("S: .\n");
        for (const qint64 n : read)
            script += topAndList(n);
        check.server.play(script + quit());
        const MailboxCheckResult result = check.run({}, countSeen);
        QVERIFY2(check.server.failure().isEmpty(), qPrintable(check.server.failure()));
        QVERIFY(check.server.allPlayed());
        QVERIFY(!result.haveUidl);
        QCOMPARE(result.messageCount, count);
        QCOMPARE(result.newCount(), read.size());
        for (qsizetype i = 0; i < read.size(); ++i)
            QCOMPARE(result.newRows[i].subject, QStringLiteral("Message %1").arg(read[i]));
    }

    // A mailbox that filled by the thousand: the newest are read, the
    // rest counted, and a refused TOP still counts its message.
    void readsAtMostTheBound()
    {
        Check check;
        const qint64 count = MailboxCheck::kMaxRead + 50;
        QString script = greeting() + login() + capa(true) + stat(count) + uidl(count);
        for (qint64 n = 51; n <= count; ++n)
            script += n == count ? QStringLiteral("C: TOP %1 0\nS: -ERR no such message\n").arg(n) +
                                       list(n, 10)
                                 : topAndList(n);
        check.server.play(script + quit());
        const MailboxCheckResult result = check.run({});
        QVERIFY2(check.server.failure().isEmpty(), qPrintable(check.server.failure()));
        QCOMPARE(result.newIds.size(), count);
        QCOMPARE(result.newRows.size(), MailboxCheck::kMaxRead);
        QCOMPARE(result.newNotRead, 50);
        QCOMPARE(result.newRows.first().uid, QStringLiteral("uid-51"));
        QCOMPARE(result.newRows.last().subject, QString());
        QCOMPARE(result.newRows.last().octets, 10);
    }

    // A refused sign-in ends the check with its kind and the server's
    // words, and nothing more is sent.
    void refusedSignIn()
    {
        Check check;
        check.server.play(greeting() + QStringLiteral("C: USER joe\nS: +OK\nC: PASS secret\n"
                                                      "S: -ERR [IN-USE] Mailbox locked\n"));
        const MailboxCheckResult result = check.run({});
        QVERIFY2(check.server.failure().isEmpty(), qPrintable(check.server.failure()));
        QVERIFY(check.server.allPlayed());
        QCOMPARE(result.failure.kind, SessionFailure::Kind::Login);
        QVERIFY(result.failure.serverText.contains(QLatin1String("[IN-USE]")));
        QCOMPARE(result.newCount(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_MailboxCheck)
#include "tst_mailboxcheck.moc"
