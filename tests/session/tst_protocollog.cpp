// The protocol log: what it writes of a whole session against the scripted
// server, that the secrets each sign-in marks never reach it, that the
// file is the user's alone, that it stops at a write that failed, and that
// sessions in several threads can share it.

#include "FakePop3Server.h"
#include "FakeServerProfile.h"
#include "FileSizeLimit.h"
#include "HeaderRetrieval.h"
#include "MessageListModel.h"
#include "PasswordForms.h"
#include "Pop3Session.h"
#include "Pop3SignIn.h"
#include "ProtocolLog.h"
#include "RecordingView.h"
#include "ScriptedTransport.h"
#include "SocketTransport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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

// The lines without their timestamps and endpoints: "<mark> <text>".
QStringList marksAndTexts(const QString &path)
{
    QStringList out;
    for (const QString &line : withoutTime(logLines(path)))
        out << line.section(QLatin1Char(' '), 1);
    return out;
}

// The sign-in's channel straight over a transport, as the session's is.
struct TransportChannel : SignInChannel {
    explicit TransportChannel(Pop3Transport &transport) : transport(transport) {}
    bool exchange(const Pop3Command &command, Pop3Reply *reply) override
    {
        transport.send(command);
        const WaitResult result = transport.readReply(command, {});
        *reply = result.reply;
        return result.end == WaitEnd::Reply;
    }
    Pop3Transport &transport;
};

// A token for an OAuth2 sign-in, the same every time.
struct FixedToken : AccessTokenSource {
    QString token;
    AccessToken accessToken(bool) override { return {AccessToken::Status::Ok, token, {}}; }
};

// A new log in a folder of its own, which goes with it.
struct TestLog {
    QTemporaryDir dir;
    QString problem;
    std::unique_ptr<ProtocolLog> log{
        ProtocolLog::open(dir.filePath(QStringLiteral("pop3.log")), &problem)};
};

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
    // Each sign-in, run by the session against the scripted server: what
    // the log shows of every line both ways. The sign-in marks what is
    // secret in each line it makes; the log masks that and the server's
    // challenges, and logs the rest as it stands.
    void masksSecrets_data()
    {
        QTest::addColumn<QString>("authentication");
        QTest::addColumn<QString>("password"); // the token, for OAuth2
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<QString>("script"); // after the greeting and CAPA
        QTest::addColumn<QStringList>("logged");

        const QString ready = QStringLiteral("+OK POP3 server ready");
        const QString longSecret(200, QLatin1Char('s'));
        const QStringList signedIn{"C: QUIT", "S: +OK Bye", "* closed"};
        QTest::newRow("USER and PASS, a password with a blank")
            << "Password"
            << "secret word" << ready << "C: USER joe\nS: +OK\nC: PASS secret word\nS: +OK\n"
            << QStringList{"C: USER joe", "S: +OK", "C: PASS ********", "S: +OK"} + signedIn;
        // Given no password of the session's, the log still masks the
        // forms of the one PASS sent.
        QTest::newRow("the password repeated after PASS, in the clear and in base64")
            << "Password"
            << "secret" << ready
            << "C: USER joe\nS: +OK\nC: PASS secret\nS: -ERR secret? c2VjcmV0?\n"
            << QStringList{"C: USER joe", "S: +OK", "C: PASS ********",
                           "S: -ERR ********? ********?", "* closed"};
        QTest::newRow("APOP digest")
            << "APOP"
            << "secret"
            << "+OK POP3 server ready <1896.697170952@dbc.mit.edu>"
            << "C?\nS: +OK maildrop ready\n"
            << QStringList{"C: APOP joe ********", "S: +OK maildrop ready"} + signedIn;
        QTest::newRow("PLAIN, the initial response on the AUTH line")
            << "PLAIN"
            << "secret" << ready << "C?\nS: +OK\n"
            << QStringList{"C: AUTH PLAIN ********", "S: +OK"} + signedIn;
        QTest::newRow("PLAIN, a long initial response after the server's +")
            << "PLAIN" << longSecret << ready << "C: AUTH PLAIN\nS: +\nC?\nS: +OK\n"
            << QStringList{"C: AUTH PLAIN", "S: + ********", "C: ********", "S: +OK"} + signedIn;
        QTest::newRow("CRAM-MD5, its challenge and response")
            << "CRAM-MD5"
            << "secret" << ready
            << "C: AUTH CRAM-MD5\n"
               "S: + PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\nC?\nS: +OK\n"
            << QStringList{"C: AUTH CRAM-MD5", "S: + ********", "C: ********", "S: +OK"} + signedIn;
        QTest::newRow("SCRAM cancelled: the * as it stands, then the server's verdict")
            << "SCRAM-SHA-256"
            << "secret" << ready << "C?\nS: + bm9uc2Vuc2U=\nC: *\nS: -ERR aborted\n"
            << QStringList{"C: AUTH SCRAM-SHA-256 ********", "S: + ********", "C: *",
                           "S: -ERR aborted", "* closed"};
        QTest::newRow("XOAUTH2, a long token after the server's +")
            << "OAuth2" << longSecret << ready << "C: AUTH XOAUTH2\nS: +\nC?\nS: +OK\n"
            << QStringList{"C: AUTH XOAUTH2", "S: + ********", "C: ********", "S: +OK"} + signedIn;
    }
    void masksSecrets()
    {
        QFETCH(QString, authentication);
        QFETCH(QString, password);
        QFETCH(QString, greeting);
        QFETCH(QString, script);
        QFETCH(QStringList, logged);
        TestLog opened;
        QVERIFY2(opened.log, qPrintable(opened.problem));
        std::unique_ptr<ProtocolLog> &log = opened.log;

        FakePop3Server server;
        ProfileSettings profile;
        useFakeServer(server, 60, &profile);
        profile.Authentication = authentication;
        FixedToken token;
        if (authentication == QLatin1String("OAuth2")) {
            profile.EmailPassword.clear();
            token.token = password;
        } else {
            profile.EmailPassword = password;
        }
        // Every sign-in but USER/PASS asks CAPA first.
        const bool capa = authentication != QLatin1String("Password");
        server.play("S: " + greeting + "\n" +
                    (capa ? QStringLiteral("C: CAPA\nS: +OK\nS: SASL PLAIN CRAM-MD5 SCRAM-SHA-256 "
                                           "XOAUTH2\nS: USER\nS: .\n")
                          : QString()) +
                    script + quit());
        RecordingView view;
        QObject guard;
        SocketTransport socket;
        LoggedTransport loggedTransport(socket, *log);
        Pop3Session session(loggedTransport, view, nullptr, profile, &guard);
        session.setAccessTokens(&token);
        QCOMPARE(session.ConnectServer(), Pop3Session::kConnected);
        if (session.LoginServer() == Pop3Session::kLoggedIn)
            QVERIFY(session.QuitServer());
        session.CloseConnection();
        QVERIFY2(server.failure().isEmpty(), qPrintable(server.failure()));

        QStringList expected{"* connecting", "S: " + greeting};
        if (capa)
            expected << QStringList{"C: CAPA", "S: +OK",
                                    "S: SASL PLAIN CRAM-MD5 SCRAM-SHA-256 XOAUTH2", "S: USER",
                                    "S: ."};
        QCOMPARE(marksAndTexts(log->path()), expected + logged);
        QVERIFY(!holdsPassword(logLines(log->path()).join(QLatin1Char('\n')).toUtf8(),
                               password.toUtf8()));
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
        QCOMPARE(second.readReply(Pop3Command::greeting(), {}).end, WaitEnd::Reply);
        TransportChannel channel(second);
        QVERIFY(Pop3SignIn(channel)
                    .signIn(SignInMethod::CramMd5,
                            SignInOffer::read("+OK hello", {{"SASL CRAM-MD5"}}),
                            {QStringLiteral("joe"), QStringLiteral("secret")})
                    .signedIn());
        const Pop3Command stat = Pop3Command::singleLine("STAT");
        second.send(stat);
        QCOMPARE(second.readReply(stat, {}).end, WaitEnd::Reply);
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
        TestLog opened;
        QVERIFY2(opened.log, qPrintable(opened.problem));
        std::unique_ptr<ProtocolLog> &log = opened.log;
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
        QCOMPARE(logged.readReply(Pop3Command::greeting(), {}).end, WaitEnd::Reply);
        const auto exchange = [&](const Pop3Command &command) {
            logged.send(command);
            return logged.readReply(command, {}).end == WaitEnd::Reply;
        };
        // A refused PLAIN, CAPA, USER/PASS accepted, then a command after
        // the sign-in.
        TransportChannel channel(logged);
        const SignInOffer offer = SignInOffer::read("+OK hello", {{"SASL PLAIN", "USER"}});
        const SignInCredentials credentials{QStringLiteral("joe"), QStringLiteral("secret")};
        QCOMPARE(Pop3SignIn(channel).signIn(SignInMethod::Plain, offer, credentials).outcome,
                 SignInResult::Outcome::Refused);
        QVERIFY(exchange(Pop3Command::multiLine("CAPA")));
        QVERIFY(Pop3SignIn(channel).signIn(SignInMethod::Password, offer, credentials).signedIn());
        QVERIFY(exchange(Pop3Command::singleLine("STAT")));
        QCOMPARE(
            marksAndTexts(log->path()),
            (QStringList{"* connecting", "S: +OK hello", "C: AUTH PLAIN ********",
                         "S: -ERR ******** refused", "C: CAPA", "S: +OK", "S: X-SECRET ********",
                         "S: .", "C: USER joe", "S: +OK the ******** plans", "C: PASS ********",
                         "S: +OK ******** accepted", "C: STAT", "S: +OK the secret plans"}));
    }

    // An OAuth2 sign-in: the responses, the server's error challenge, the
    // client's answer to it and any token the server repeats are masked;
    // a refused token is renewed once.
    void masksAnOAuthExchange()
    {
        TestLog opened;
        QVERIFY2(opened.log, qPrintable(opened.problem));
        std::unique_ptr<ProtocolLog> &log = opened.log;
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

        QCOMPARE(marksAndTexts(log->path()),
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
        TestLog opened;
        QVERIFY2(opened.log, qPrintable(opened.problem));
        std::unique_ptr<ProtocolLog> &log = opened.log;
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

    // Sessions in several threads share one log: every line arrives
    // whole and in time order, none is lost, and each thread's lines keep
    // their order.
    void takesLinesFromSeveralThreads()
    {
        TestLog opened;
        QVERIFY2(opened.log, qPrintable(opened.problem));
        std::unique_ptr<ProtocolLog> &log = opened.log;
        constexpr int kThreads = 4, kLines = 500;
        // Lines of some kilobytes, as a server's long line may be.
        const QByteArray text(8000, 'x');
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(QThread::create([&log, &text, t] {
                for (int i = 0; i < kLines; ++i)
                    log->write(QStringLiteral("host%1:110").arg(t),
                               "S:", QByteArray::number(i) + ' ' + text);
            }));
        for (const auto &thread : threads)
            thread->start();
        for (const auto &thread : threads)
            QVERIFY(thread->wait(60000));
        QVERIFY(!log->takeFailure());

        const QStringList lines = logLines(log->path());
        QCOMPARE(lines.size(), kThreads * kLines);
        QList<int> next(kThreads, 0);
        QDateTime last;
        for (const QString &line : lines) {
            const QStringList parts = line.split(QLatin1Char(' '));
            QCOMPARE(parts.size(), 5); // time, endpoint, mark, number, text
            const QDateTime time = QDateTime::fromString(parts[0], Qt::ISODateWithMs);
            QVERIFY(time.isValid() && (last.isNull() || time >= last));
            last = time;
            const int thread = parts[1].mid(4, 1).toInt();
            QCOMPARE(parts[1], QStringLiteral("host%1:110").arg(thread));
            QCOMPARE(parts[2], QStringLiteral("S:"));
            QCOMPARE(parts[3].toInt(), next[thread]++);
            QCOMPARE(parts[4].size(), text.size());
        }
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
