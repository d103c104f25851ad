// The protocol log: what it writes of a whole session against the scripted
// server, that secrets never reach it, that the file is the user's alone,
// and that it stops at a write that failed.

#include "FakePop3Server.h"
#include "FakeServerProfile.h"
#include "FileSizeLimit.h"
#include "HeaderRetrieval.h"
#include "MessageListModel.h"
#include "Pop3Session.h"
#include "ProtocolLog.h"
#include "RecordingView.h"
#include "ScriptedTransport.h"
#include "SocketTransport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Pop3Script;

namespace {
QStringList logLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines without their timestamps: "<endpoint> <mark> <text>".
QStringList withoutTime(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        out << line.section(QLatin1Char(' '), 1);
    return out;
}

uint modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}
} // namespace

class tst_ProtocolLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void masksSecrets_data()
    {
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("user and password") << QStringList{"USER joe\r\n", "PASS secret word\r\n"}
                                           << QStringList{"USER joe", "PASS ********"};
        QTest::newRow("password in lower case")
            << QStringList{"pass secret"} << QStringList{"pass ********"};
        QTest::newRow("APOP digest") << QStringList{"APOP joe c4c9334bac560ecc979e58001b3e22fb"}
                                     << QStringList{"APOP joe ********"};
        QTest::newRow("AUTH with an initial response, then the next command")
            << QStringList{"AUTH PLAIN AGpvZQBzZWNyZXQ=", "STAT"}
            << QStringList{"AUTH PLAIN ********", "********"};
        QTest::newRow("AUTH exchange, then cancelled")
            << QStringList{"AUTH SCRAM-SHA-256", "biwsbj1qb2Uscj1y", "*", "STAT"}
            << QStringList{"AUTH SCRAM-SHA-256", "********", "*", "STAT"};
        QTest::newRow("AUTH alone lists mechanisms")
            << QStringList{"AUTH", "STAT"} << QStringList{"AUTH", "STAT"};
        QTest::newRow("words that only begin like a command")
            << QStringList{"PASSWORD x", "APOPX y z"} << QStringList{"PASSWORD x", "APOPX y z"};
    }
    void masksSecrets()
    {
        QFETCH(QStringList, sent);
        QFETCH(QStringList, logged);
        bool inSignIn = false;
        QStringList out;
        for (const QString &line : sent)
            out << QString::fromUtf8(maskedClientLine(line.toUtf8(), &inSignIn));
        QCOMPARE(out, logged);
    }

    // A whole listing over a real socket: every line in order, both ways,
    // with the host and port; the password masked; data lines as on the
    // wire; the file private; a second session appends.
    void logsAWholeSession()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pop3.log"));
        QString problem;
        std::unique_ptr<ProtocolLog> log = ProtocolLog::open(path, &problem);
        QVERIFY2(log, qPrintable(problem));

        FakePop3Server server;
        ProfileSettings profile;
        useFakeServer(server, 60, &profile);
        const QStringList stuffed{"From: a@example.org", "Subject: .dotted", ".hidden"};
        server.play(greeting() + login() + capa() + stat(1) + uidl(1) + top(1, stuffed) +
                    list(1, 1234) + quit());
        RecordingView view;
        QObject guard;
        MessageListModel rows;
        SocketTransport socket;
        LoggedTransport logged(socket, *log);
        Pop3Session session(logged, view, nullptr, profile, &guard);
        const RetrievalResult result = HeaderRetrieval(session, rows).RetrieveHeaders();
        QVERIFY(!result.failure.failed());
        QCOMPARE(rows.rowCount(), 1);
        QCOMPARE(rows.row(0).subject, QStringLiteral(".dotted"));

        const QString at = QStringLiteral("127.0.0.1:%1 ").arg(server.port());
        const QStringList expected{"* connecting", "S: +OK POP3 server ready", "C: USER joe",
                                   "S: +OK",       "C: PASS ********",         "S: +OK Logged in."};
        const QStringList lines = logLines(path);
        const QStringList bare = withoutTime(lines);
        QVERIFY2(bare.size() > expected.size(), qPrintable(bare.join(QLatin1Char('\n'))));
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(bare[i], at + expected[i]);
        for (const QString &line : bare)
            QVERIFY2(line.startsWith(at), qPrintable(line));
        QVERIFY(bare.contains(at + "C: TOP 1 0"));
        QVERIFY(bare.contains(at + "S: Subject: .dotted"));
        QVERIFY(bare.contains(at + "S: ..hidden"));
        QVERIFY(bare.contains(at + "S: ."));
        QCOMPARE(bare.last(), at + "* closed");
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QLatin1String("secret")));
        // ISO time with milliseconds first.
        QVERIFY(
            QDateTime::fromString(lines.first().section(QLatin1Char(' '), 0, 0), Qt::ISODateWithMs)
                .isValid());
        QCOMPARE(modeOf(path), 0600u);

        // The server's challenges inside an AUTH exchange are masked too,
        // and the exchange ends with the server's verdict.
        ScriptedTransport scripted([](const QByteArray &line) -> QByteArray {
            if (line.isEmpty())
                return "+OK hello\r\n";
            if (line == "AUTH CRAM-MD5")
                return "+ PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n";
            if (line == "STAT")
                return "+OK 0 0\r\n";
            return "+OK signed in\r\n";
        });
        LoggedTransport second(scripted, *log);
        second.open(QStringLiteral("mail.example.org"), 995, true);
        QCOMPARE(second.readReply(ReplyMode::SingleLine, {}, {}).end, WaitEnd::Reply);
        for (const QByteArray line :
             {"AUTH CRAM-MD5", "am9lIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw", "STAT"}) {
            second.send(line + "\r\n");
            QCOMPARE(second.readReply(ReplyMode::SingleLine, {}, {}).end, WaitEnd::Reply);
        }
        const QStringList tail = withoutTime(logLines(path)).mid(bare.size());
        QCOMPARE(
            tail,
            (QStringList{
                "mail.example.org:995 * connecting with TLS", "mail.example.org:995 S: +OK hello",
                "mail.example.org:995 C: AUTH CRAM-MD5", "mail.example.org:995 S: + ********",
                "mail.example.org:995 C: ********", "mail.example.org:995 S: +OK signed in",
                "mail.example.org:995 C: STAT", "mail.example.org:995 S: +OK 0 0"}));
    }

    // Until the server accepts the sign-in, every form of the password in
    // its lines is masked, and so is anything secret the client sent;
    // after its +OK, lines are logged as they stand.
    void masksServerLinesUntilSignedIn()
    {
        QTemporaryDir dir;
        QString problem;
        std::unique_ptr<ProtocolLog> log =
            ProtocolLog::open(dir.filePath(QStringLiteral("pop3.log")), &problem);
        QVERIFY2(log, qPrintable(problem));
        const QByteArray plain = QByteArray("\0joe\0secret", 11).toBase64();
        ScriptedTransport scripted([&](const QByteArray &line) -> QByteArray {
            if (line.isEmpty())
                return "+OK hello\r\n";
            if (line.startsWith("AUTH PLAIN"))
                return "-ERR " + plain + " refused\r\n";
            if (line == "CAPA")
                return "+OK\r\nX-SECRET c2VjcmV0\r\n.\r\n";
            if (line == "PASS secret")
                return "+OK secret accepted\r\n";
            return "+OK the secret plans\r\n";
        });
        LoggedTransport logged(scripted, *log, QStringLiteral("secret"));
        logged.open(QStringLiteral("mail.example.org"), 110, false);
        QCOMPARE(logged.readReply(ReplyMode::SingleLine, {}, {}).end, WaitEnd::Reply);
        for (const QByteArray &line :
             {"AUTH PLAIN " + plain, QByteArray("CAPA"), QByteArray("USER joe"),
              QByteArray("PASS secret"), QByteArray("STAT")}) {
            logged.send(line + "\r\n");
            const ReplyMode mode = line == "CAPA" ? ReplyMode::MultiLine : ReplyMode::SingleLine;
            QCOMPARE(logged.readReply(mode, {}, {}).end, WaitEnd::Reply);
        }
        QStringList lines;
        for (const QString &line : withoutTime(logLines(log->path())))
            lines << line.section(QLatin1Char(' '), 1);
        QCOMPARE(lines, (QStringList{
                            "* connecting", "S: +OK hello", "C: AUTH PLAIN ********",
                            "S: -ERR ******** refused", "C: CAPA", "S: +OK", "S: X-SECRET ********",
                            "S: .", "C: USER joe", "S: +OK the ******** plans", "C: PASS ********",
                            "S: +OK ******** accepted", "C: STAT", "S: +OK the secret plans"}));
    }

    // An OAuth2 sign-in: the responses, the server's error challenge, the
    // client's answer to it and any token the server repeats are masked;
    // a refused token is renewed once.
    void masksAnOAuthExchange()
    {
        QTemporaryDir dir;
        QString problem;
        std::unique_ptr<ProtocolLog> log =
            ProtocolLog::open(dir.filePath(QStringLiteral("pop3.log")), &problem);
        QVERIFY2(log, qPrintable(problem));
        FakePop3Server server;
        ProfileSettings profile;
        useFakeServer(server, 60, &profile);
        profile.EmailPassword.clear();
        profile.Authentication = QStringLiteral("OAuth2");
        const QByteArray challenge = QByteArray("{\"status\":\"invalid_token\"}").toBase64();
        server.play(greeting() + "C: CAPA\nS: +OK\nS: SASL OAUTHBEARER XOAUTH2\nS: .\nC?\nS: + " +
                    QString::fromLatin1(challenge) +
                    "\nC: AQ==\nS: -ERR token ya29.first-token refused\nC?\nS: +OK Logged in.\n" +
                    quit());
        struct Tokens : AccessTokenSource {
            int asked = 0;
            AccessToken accessToken(bool) override
            {
                return {AccessToken::Status::Ok,
                        ++asked == 1 ? QStringLiteral("ya29.first-token")
                                     : QStringLiteral("ya29.second-token"),
                        {}};
            }
        } tokens;
        RecordingView view;
        QObject guard;
        SocketTransport socket;
        LoggedTransport logged(socket, *log);
        Pop3Session session(logged, view, nullptr, profile, &guard);
        session.setAccessTokens(&tokens);
        QCOMPARE(session.ConnectServer(), Pop3Session::kConnected);
        QCOMPARE(session.LoginServer(), 1);
        QVERIFY(session.QuitServer());
        session.CloseConnection();
        QVERIFY2(server.failure().isEmpty(), qPrintable(server.failure()));
        QCOMPARE(tokens.asked, 2);

        QStringList lines;
        for (const QString &line : withoutTime(logLines(log->path())))
            lines << line.section(QLatin1Char(' '), 1);
        QCOMPARE(lines,
                 (QStringList{"* connecting", "S: +OK POP3 server ready", "C: CAPA", "S: +OK",
                              "S: SASL OAUTHBEARER XOAUTH2", "S: .", "C: AUTH OAUTHBEARER ********",
                              "S: + ********", "C: ********", "S: -ERR token ******** refused",
                              "C: AUTH OAUTHBEARER ********", "S: +OK Logged in.", "C: QUIT",
                              "S: +OK Bye", "* closed"}));
        // Nor is any token in the wire's words, nor in what the session says.
        const QString text = logLines(log->path()).join(QLatin1Char('\n'));
        QVERIFY(!text.contains(QLatin1String("token-")));
        QVERIFY(!text.contains(QString::fromLatin1(challenge)));
    }

    // A write that fails (a full disk) ends the log: nothing more is
    // written, and the failure is given once, to be reported.
    void stopsAfterAFailedWrite_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("the first line") << 0;
        QTest::newRow("within a later line") << 150;
    }
    void stopsAfterAFailedWrite()
    {
        QFETCH(int, limit);
        QTemporaryDir dir;
        QString problem;
        std::unique_ptr<ProtocolLog> log =
            ProtocolLog::open(dir.filePath(QStringLiteral("pop3.log")), &problem);
        QVERIFY2(log, qPrintable(problem));
        QVERIFY(!log->takeFailure());
        {
            FileSizeLimit fileSize(limit);
            for (int i = 0; i < 5; ++i)
                log->write(QStringLiteral("mail.example.org:110"), "*", "a note of some length");
        }
        const qint64 size = QFileInfo(log->path()).size();
        QVERIFY(size <= limit);
        const std::optional<QString> failure = log->takeFailure();
        QVERIFY(failure);
        QCOMPARE(*failure, QStringLiteral("File too large"));
        QVERIFY(!log->takeFailure());
        log->write(QStringLiteral("mail.example.org:110"), "*", "after the disk has room again");
        QCOMPARE(QFileInfo(log->path()).size(), size);
    }

    void fileIsPrivateOrRefused()
    {
        QTemporaryDir dir;
        // An existing log readable by others is narrowed to its owner.
        const QString existing = dir.filePath(QStringLiteral("old.log"));
        {
            QFile file(existing);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier\n");
        }
        QVERIFY(QFile::setPermissions(existing, QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ReadOther | QFile::ReadGroup));
        QString problem;
        std::unique_ptr<ProtocolLog> log = ProtocolLog::open(existing, &problem);
        QVERIFY2(log, qPrintable(problem));
        log->write(QStringLiteral("h:110"), "*", "note");
        QCOMPARE(modeOf(existing), 0600u);
        QCOMPARE(logLines(existing).size(), 2);

        // A folder that does not exist, and a FIFO, which must not block.
        QVERIFY(!ProtocolLog::open(dir.filePath(QStringLiteral("none/pop3.log")), &problem));
        QVERIFY(!problem.isEmpty());
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        problem.clear();
        QVERIFY(!ProtocolLog::open(fifo, &problem));
        QVERIFY(!problem.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_ProtocolLog)
#include "tst_protocollog.moc"
