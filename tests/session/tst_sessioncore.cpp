// The session without a window: Pop3Session, HeaderRetrieval and
// DeletionRun against the scripted POP3 server, or against a scripted
// transport where a server would have to send more than a script holds.
// Each path is checked by the commands sent, the rows, and the kind and
// text of the failure.

#include "CommandPipeline.h"
#include "DeletionRun.h"
#include "FakePop3Server.h"
#include "FakeServerProfile.h"
#include "HeaderRetrieval.h"
#include "MessageListModel.h"
#include "MessagePreview.h"
#include "Pop3Session.h"
#include "RecordingView.h"
#include "ScriptedTransport.h"
#include "SocketTransport.h"

#include <QHostInfo>
#include <QTcpServer>
#include <QTest>

#include <limits>
#include <optional>

using namespace Pop3Script;
using Kind = SessionFailure::Kind;

// Runs each scenario through a fresh Core. Core gives one session its fixtures and builds a new
// Pop3Session on every retrieve or deleteMarked call. The rows, their marks, the profile and the
// fake server's received commands carry over between calls, so a test can list a mailbox with one
// script and then run a deletion against a second script. Scripts are strings built with the
// Pop3Script helpers and played by FakePop3Server. Mailbox instead answers each command line as it
// arrives, through a ScriptedTransport, where a script could not hold the replies. Kind is
// declared as a metatype so QTest data tables can carry it in their columns.
Q_DECLARE_METATYPE(SessionFailure::Kind)

namespace {
// A session's surroundings: the scripted server, the profile pointing at
// it, a recording view and the list.
struct Core {
    // Plays whatever script was last given to play(). Its received() list grows across plays, so
    // tests that list and then delete read the deletion's commands from an offset.
    FakePop3Server server;
    RecordingView view;
    // Passed to every session as its last constructor argument. It lives in Core, so it outlives
    // each session that run() builds on the stack.
    QObject guard;
    // The list model shared by the retrieval and the deletion run, so marks set between the two
    // calls reach DeletionRun.
    MessageListModel rows;
    ProfileSettings profile;
    // Left empty, each session keeps its own wait times. tricklingServer sets it to {1000, 3000}
    // to test a whole-reply deadline.
    std::optional<WaitTimes> times;
    // Every session is allowed to pipeline, so commands go ahead only when the script's CAPA
    // offers PIPELINING. oneAtATimeWithoutPipelining sees one line waiting because capa() there
    // offers none.
    bool pipelining = true;
    // The status line at each command the server received, "COMMAND|status".
    QStringList statusAtCommand;

    // The 60-second default keeps ordinary runs far from any deadline. Tests of failure endings
    // pass 2, the figure their expected messages name, e.g. "within 2 seconds".
    explicit Core(int timeoutSeconds = 60)
    {
        useFakeServer(server, timeoutSeconds, &profile);
        // The status is read as each command arrives, so an entry shows what the user saw when the
        // command went out, e.g. "TOP 2 0|Fetched 1 of 3".
        recordStatusAtCommand(server, &statusAtCommand, [this] { return view.status(); });
    }

    // Builds a new session for each call and returns the job's result by value. Given no
    // transport, it falls back to a local SocketTransport, which reaches the fake server through
    // the profile. That socket is destroyed together with the session when the job returns.
    template <typename Job> auto run(Pop3Transport *transport, Job job)
    {
        SocketTransport socket;
        // The session takes references into Core (view, profile, guard), so Core must outlive this
        // call. The pointer chosen here decides whether the fake server or a Mailbox responder
        // answers.
        Pop3Session session(transport ? *transport : socket, view, nullptr, profile, &guard);
        // Set before the job starts, so it applies from the session's first command.
        session.setPipeliningAllowed(pipelining);
        if (times)
            session.setWaitTimes(*times);
        return job(session);
    }
    // Lists the mailbox into rows. Later deleteMarked calls find those rows there together with
    // the marks set in between.
    RetrievalResult retrieve(Pop3Transport *transport = nullptr)
    {
        return run(transport, [this](Pop3Session &session) {
            return HeaderRetrieval(session, rows).RetrieveHeaders();
        });
    }
    // The callback lets DeletionRun empty the list. Which rows are left afterwards is checked by
    // each test through keys() or rowCount(), not assumed here.
    DeletionResult deleteMarked(Pop3Transport *transport = nullptr)
    {
        return run(transport, [this](Pop3Session &session) {
            return DeletionRun(session, rows, [this] { rows.clear(); }).DeleteMarked();
        });
    }
    // Matches rows by key rather than position, so marking still works after a sort. Keys that
    // match no row are ignored, and rows not named keep whatever mark they had.
    void mark(const QStringList &keys)
    {
        for (int i = 0; i < rows.rowCount(); ++i)
            if (keys.contains(rows.row(i).key))
                rows.setMark(i, kMarkDelete);
    }
    // Gives each row's key in the model's current order, with a trailing star when the row is
    // marked for deletion. Marking S1 of two rows gives {"S1*", "S2"}.
    QStringList keys() const
    {
        QStringList out;
        for (const MessageRow &row : rows.rows())
            out << row.key + (row.mark == kMarkDelete ? QStringLiteral("*") : QString());
        return out;
    }
    // Asks the system for a free port by listening on port 0, then closes the probe when it leaves
    // scope. A connection to that port is then refused, unless another process takes the port in
    // between.
    void unusedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        profile.Port = QString::number(probe.serverPort());
    }
};

// Builds the script of a complete listing. Message n lists 1000*n+234 octets: message 2 lists
// 2234, which rows show as "    2K". STAT claims 1500 octets per message. With withUidl false,
// both UIDL and the bare LIST are refused, so no unique ids reach the rows.
QString mailbox(qint64 count, bool withUidl = true, const QStringList &ids = {},
                bool pipelining = false)
{
    QString s = greeting() + login() + capa(pipelining) + stat(count, count * 1500) +
                (withUidl ? uidl(count, ids)
                          : uidlRefused() + QStringLiteral("C: LIST\nS: -ERR not now\n"));
    // Each message is asked with TOP first and then LIST n, the order the session sends them in.
    for (qint64 n = 1; n <= count; ++n)
        s += top(n, header(n)) + list(n, 1000 * n + 234);
    return s + quit();
}

// The deletion run's size checks of messages listed by mailbox(), as
// LIST n at their current numbers.
QString sizeChecks(const QList<std::pair<qint64, qint64>> &currentAndListed)
{
    // Each pair holds a message's number now and its number when listed. The reply carries the
    // listed size, so {1, 2} answers LIST 1 with 2234 octets, the size message 2 was listed with.
    QString s;
    for (const auto &[now, listed] : currentAndListed)
        s += list(now, 1000 * listed + 234);
    return s;
}

// Gives the exact commands of a listing with UIDL, in the order sent: login, CAPA, STAT, UIDL,
// then TOP n 0 and LIST n for each message, then QUIT.
QStringList listingCommands(qint64 count)
{
    QStringList commands{"USER joe", "PASS secret", "CAPA", "STAT", "UIDL"};
    for (qint64 n = 1; n <= count; ++n)
        commands << QStringLiteral("TOP %1 0").arg(n) << QStringLiteral("LIST %1").arg(n);
    return commands << "QUIT";
}

// A POP3 server for the scripted transport: messages with their header
// text, answered as a server that pipelines and keeps unique ids.
struct Mailbox {
    // Message n's header text sits at index n-1. Its size is the true message count, which bounds
    // LIST n, TOP and DELE whatever STAT claims.
    QList<QByteArray> headers;
    QList<QByteArray> ids; // empty: the server has no UIDL
    QByteArray statCount;  // what STAT claims, when not the truth
    // False answers CAPA with -ERR, so the server offers neither TOP, PIPELINING nor UIDL.
    bool capa = true;
    bool list = true; // answers the listing form of LIST
    // Records the message numbers whose DELE was accepted, as text and in the order received. One
    // Mailbox can serve two transports, so a test reads here what a deletion run did.
    QList<QByteArray> deleted;

    // Sizes here differ from mailbox()'s: message 2 is 1002 octets.
    qint64 size(qint64 n) const { return 1000 + n; }
    // Computes each reply from the command line alone. The only thing it changes is deleted, so a
    // listing and a later deletion can share one Mailbox.
    ScriptedTransport::Responder responder()
    {
        return [this](const QByteArray &line) -> QByteArray {
            const QList<QByteArray> words = line.split(' ');
            const QByteArray verb = words.value(0);
            // A missing or non-numeric second word parses to 0. That fails the exists check, so a
            // bare TOP or DELE falls through to -ERR.
            const qint64 n = words.value(1).toLongLong();
            const bool exists = n >= 1 && n <= headers.size();
            // An empty line stands for the connection opening and is answered with the greeting.
            if (line.isEmpty())
                return "+OK ready\r\n";
            if (verb == "USER" || verb == "PASS" || verb == "QUIT")
                return "+OK\r\n";
            // UIDL is advertised only when ids exist. TOP and PIPELINING are advertised whenever
            // capa is set.
            if (verb == "CAPA")
                return capa ? "+OK\r\nTOP\r\nPIPELINING\r\n" +
                                  QByteArray(ids.isEmpty() ? "" : "UIDL\r\n") + ".\r\n"
                            : "-ERR\r\n";
            // statCount lets STAT claim more messages than exist, e.g. 200000000 against three
            // headers, while every other command goes by headers.
            if (verb == "STAT")
                return "+OK " +
                       (statCount.isEmpty() ? QByteArray::number(headers.size()) : statCount) +
                       " 0\r\n";
            // The ids are listed in order and numbered from 1. With no ids the command falls
            // through to -ERR.
            if (verb == "UIDL" && !ids.isEmpty()) {
                QByteArray out = "+OK\r\n";
                for (qsizetype i = 0; i < ids.size(); ++i)
                    out += QByteArray::number(i + 1) + ' ' + ids[i] + "\r\n";
                return out + ".\r\n";
            }
            // Only the bare form lists. With list false, a bare LIST has n 0, fails exists and
            // gets -ERR.
            if (verb == "LIST" && words.size() == 1 && list) {
                QByteArray out = "+OK\r\n";
                for (qsizetype i = 1; i <= headers.size(); ++i)
                    out += QByteArray::number(i) + ' ' + QByteArray::number(size(i)) + "\r\n";
                return out + ".\r\n";
            }
            if (verb == "LIST" && exists)
                return "+OK " + QByteArray::number(n) + ' ' + QByteArray::number(size(n)) + "\r\n";
            // plainHeader ends in CRLF, and the extra CRLF added here makes a blank line before
            // the terminating dot.
            if (verb == "TOP" && exists)
                return "+OK\r\n" + headers[n - 1] + "\r\n.\r\n";
            // Only numbers that exist are accepted and recorded. Any other number gets -ERR and
            // leaves deleted unchanged.
            if (verb == "DELE" && exists) {
                deleted << QByteArray::number(n);
                return "+OK\r\n";
            }
            // Numbers past headers.size() land here. A pipelined run learns that the mailbox ends
            // from these refusals.
            return "-ERR no\r\n";
        };
    }
};

// Gives the same header lines the scripted server sends for message n, joined and ended with CRLF.
// A Mailbox listing therefore yields the same subject, "Message n", as mailbox() does.
QByteArray plainHeader(qint64 n)
{
    return header(n).join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}
} // namespace

// Each slot builds its own Core, so no server, rows or profile pass from one slot to the next.
// Only the installation settings are process-wide, and init resets them.
class tst_SessionCore : public QObject {
    Q_OBJECT
private:
    // Lists a mailbox of the scripted server.
    void listMailbox(Core &c, qint64 count, bool withUidl = true, const QStringList &ids = {})
    {
        // The script lists UIDL ids only when ids are given, and asks per message otherwise.
        c.server.play(mailbox(count, withUidl, ids));
        const RetrievalResult result = c.retrieve();
        QVERIFY2(!result.failure.failed(), qPrintable(result.failure.messageText()));
        QCOMPARE(result.messageCount, count);
        QVERIFY2(c.server.failure().isEmpty(), qPrintable(c.server.failure()));
        // Clears the statuses so that tests index only the later run's commands. received() is
        // left as is, so callers offset into it themselves.
        c.statusAtCommand.clear();
    }

private Q_SLOTS:
    // Resets the process-wide installation settings before every slot, so one test's settings
    // cannot change another's messages.
    void init() { InstallSettings::setCurrent(InstallSettings()); }

    void retrievesMessages_data()
    {
        QTest::addColumn<bool>("byteByByte");
        QTest::newRow("whole replies") << false;
        QTest::newRow("replies split at every byte") << true;
    }
    void retrievesMessages()
    {
        QFETCH(bool, byteByByte);
        Core c;
        // Splitting every reply into single bytes checks that reply framing does not depend on how
        // the reads are chunked.
        c.server.setByteByByte(byteByByte);
        c.server.play(mailbox(3));
        const RetrievalResult result = c.retrieve();
        QCOMPARE(result.failure.kind, Kind::None);
        QCOMPARE(result.messageCount, qint64(3));
        QVERIFY(c.server.allPlayed());
        // The whole command list is compared, so an extra, missing or reordered command fails the
        // test.
        QCOMPARE(c.server.received(), listingCommands(3));
        QCOMPARE(c.rows.rowCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const MessageRow &row = c.rows.row(i);
            const qint64 n = i + 1;
            QCOMPARE(row.key, QStringLiteral("S%1").arg(n));
            QCOMPARE(row.mark, kMarkKeep);
            QCOMPARE(row.sender, QStringLiteral("Sender %1 <s%1@example.org>").arg(n));
            QCOMPARE(row.subject, QStringLiteral("Message %1").arg(n));
            QCOMPARE(
                row.date,
                QStringLiteral("Mon, 7 Dec 2026 10:%1:00 +0000").arg(n, 2, 10, QLatin1Char('0')));
            QCOMPARE(row.priority, QString());
            // Sizes show as whole kilobytes, padded: 1234 octets shows as "    1K" and 3234 as "
            // 3K".
            QCOMPARE(row.size, QStringLiteral("    %1K").arg(n));
            QCOMPARE(row.octets, 1000 * n + 234);
            QCOMPARE(row.uid, QStringLiteral("uid-%1").arg(n));
            QCOMPARE(row.messageId, QStringLiteral("<m%1@example.org>").arg(n));
        }
        // The login status stays through the first TOP/LIST pair. "Fetched n of 3" appears only
        // once message n's LIST reply is in, so the commands of message n+1 go out under "Fetched
        // n".
        QCOMPARE(c.statusAtCommand,
                 (QStringList{"USER joe|Verify ID/Password", "PASS secret|Verify ID/Password",
                              "CAPA|Verify ID/Password", "STAT|Verify ID/Password",
                              "UIDL|Verify ID/Password", "TOP 1 0|Verify ID/Password",
                              "LIST 1|Verify ID/Password", "TOP 2 0|Fetched 1 of 3",
                              "LIST 2|Fetched 1 of 3", "TOP 3 0|Fetched 2 of 3",
                              "LIST 3|Fetched 2 of 3", "QUIT|Fetched 3 of 3"}));
        // Once the retrieval ends, the view shows Offline and progress is back to 0, while total
        // and the progress maximum keep the count.
        QCOMPARE(c.view.status(), QStringLiteral("Offline"));
        QCOMPARE(c.view.total, qint64(3));
        QCOMPARE(c.view.progressMaximum, qint64(3));
        QCOMPARE(c.view.progress, qint64(0));
    }

    // A server that offers PIPELINING gets its TOP and LIST commands sent
    // ahead, at most a window's bytes at a time, in the same order; the
    // rows come out the same, also when the replies trickle in.
    void pipelinedRetrieval_data()
    {
        // Three thousand messages need more command bytes than one window holds, so the pipeline
        // has to refill the window.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("byteByByte");
        QTest::newRow("3 messages") << 3 << false;
        QTest::newRow("3 messages, slow replies") << 3 << true;
        QTest::newRow("3000 messages, more than a window") << 3000 << false;
    }
    void pipelinedRetrieval()
    {
        QFETCH(int, count);
        QFETCH(bool, byteByByte);
        Core c;
        c.server.setByteByByte(byteByByte);
        // The last argument makes the script's CAPA offer PIPELINING, which lets the session send
        // ahead.
        c.server.play(mailbox(count, true, {}, true));
        const RetrievalResult result = c.retrieve();
        QCOMPARE(result.failure.kind, Kind::None);
        QVERIFY2(c.server.failure().isEmpty(), qPrintable(c.server.failure()));
        QStringList commands = listingCommands(count);
        // Pipelining must not change the commands or their order: the same list as a session that
        // waits for each reply.
        QCOMPARE(c.server.received(), commands);
        QCOMPARE(c.rows.rowCount(), count);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(c.rows.row(i).key, QStringLiteral("S%1").arg(i + 1));
            QCOMPARE(c.rows.row(i).subject, QStringLiteral("Message %1").arg(i + 1));
            QCOMPARE(c.rows.row(i).octets, qint64(1000 * (i + 1) + 234));
        }
        // mostLinesWaiting counts commands sent before their replies came. More than one shows
        // that they went ahead, and the byte bound shows the window was kept. With 3000 messages,
        // more than 100 at once shows the window holds many short commands.
        QVERIFY(c.server.mostLinesWaiting() > 1);
        QVERIFY(c.server.mostBytesWaiting() <= CommandPipeline::kWindowBytes);
        if (count > 1000)
            QVERIFY(c.server.mostLinesWaiting() > 100);
    }

    // The profile's PreviewLines goes into every TOP command; the body
    // lines that come back give the row its preview, and never its fields.
    void previewsComeWithTheHeaders_data()
    {
        QTest::addColumn<int>("previewLines");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<QStringList>("headerLines");
        QTest::addColumn<QStringList>("body");
        QTest::addColumn<QString>("preview");
        // These body lines look like a From and a Subject field. The row's sender and subject must
        // still come from the header alone.
        const QStringList plain{"Hello Joe,", "", "From: Mallory <evil@example.com>",
                                "Subject: not this one", ".. see you at noon."};
        QTest::newRow("40 lines")
            << 40 << qint64(40) << QStringList() << plain
            << "Hello Joe,\n\nFrom: Mallory <evil@example.com>\nSubject: not this one\n.. see "
               "you at noon.";
        QTest::newRow("one line") << 1 << qint64(1) << QStringList() << QStringList{"First"}
                                  << "First";
        // With 0 lines, TOP asks for headers only and the preview stays empty.
        QTest::newRow("0: headers only, no preview")
            << 0 << qint64(0) << QStringList() << QStringList() << "";
        // A request above ProfileSettings::kMaxPreviewLines goes out as the bound itself.
        QTest::newRow("beyond the bound: the bound")
            << 100000 << qint64(ProfileSettings::kMaxPreviewLines) << QStringList()
            << plain.mid(0, 1) << "Hello Joe,";
        // When the lines hold only blanks, the preview is a fixed sentence that names the line
        // count asked for.
        QTest::newRow("no text in the lines")
            << 2 << qint64(2) << QStringList() << QStringList{"", " "}
            << "No text in the first 2 lines of this message.";
        // The quoted-printable body is decoded as UTF-8 and the HTML reduced to its text. The
        // entity is decoded and the image leaves nothing.
        QTest::newRow("html, quoted-printable")
            << 40 << qint64(40)
            << QStringList{"Content-Type: text/html; charset=utf-8",
                           "Content-Transfer-Encoding: quoted-printable"}
            << QStringList{"<html><body><p>Gr=C3=BC=C3=9Fe &amp; <b>bye</b></p>",
                           "<img src=3D\"http://example.com/x.png\"></body></html>"}
            << QString::fromUtf8("Grüße & bye");
    }
    void previewsComeWithTheHeaders()
    {
        QFETCH(int, previewLines);
        QFETCH(qint64, sent);
        QFETCH(QStringList, headerLines);
        QFETCH(QStringList, body);
        QFETCH(QString, preview);
        // Each row runs twice, with PIPELINING offered and without, and both runs must give the
        // same rows.
        for (bool pipelining : {false, true}) {
            Core c;
            c.profile.PreviewLines = previewLines;
            QString script = greeting() + login() + capa(pipelining) + stat(2, 3000) + uidl(2);
            for (qint64 n = 1; n <= 2; ++n)
                script += top(n, header(n) + headerLines, sent, body) + list(n, 1500);
            c.server.play(script + quit());
            const RetrievalResult result = c.retrieve();
            QVERIFY2(!result.failure.failed(), qPrintable(result.failure.messageText()));
            QVERIFY2(c.server.failure().isEmpty(), qPrintable(c.server.failure()));
            QCOMPARE(c.rows.rowCount(), 2);
            for (int i = 0; i < 2; ++i) {
                const MessageRow &row = c.rows.row(i);
                QCOMPARE(row.sender, QStringLiteral("Sender %1 <s%1@example.org>").arg(i + 1));
                QCOMPARE(row.subject, QStringLiteral("Message %1").arg(i + 1));
                QCOMPARE(QString::fromUtf8(row.preview), preview);
            }
        }
    }

    // listMailbox plays capa() without PIPELINING, so the session never has more than one command
    // outstanding.
    void oneAtATimeWithoutPipelining()
    {
        Core c;
        listMailbox(c, 5);
        QCOMPARE(c.server.mostLinesWaiting(), 1);
    }

    // Each way a retrieval can end: the failure's kind and text, the
    // commands the server got, the rows.
    void retrievalEndings_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("security");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<int>("rowCount");

        // The four commands every retrieval past PASS sends before it learns the message count.
        const QStringList loggedIn{"USER joe", "PASS secret", "CAPA", "STAT"};
        // With STAT at 0, neither UIDL nor any TOP is sent; the session goes straight to QUIT.
        QTest::newRow("empty mailbox") << greeting() + login() + capa() + stat(0) + quit() << ""
                                       << Kind::None << "" << loggedIn + QStringList{"QUIT"} << 0;
        // A refused PASS ends the session without QUIT, so the commands stop at PASS. The message
        // quotes the server's line after the sign-in method.
        QTest::newRow("login failure")
            << greeting() +
                   "C: USER joe\nS: +OK\nC: PASS secret\nS: -ERR [AUTH] Authentication failed.\n"
            << "" << Kind::Login
            << "Invalid Email UserID or Password\r\nSign-in method: USER/PASS\r\nThe server said: "
               "-ERR [AUTH] Authentication "
               "failed."
            << QStringList{"USER joe", "PASS secret"} << 0;
        // A -ERR to USER does not end the login. PASS is still sent, and its +OK lets the session
        // go on.
        QTest::newRow("-ERR to USER still sends PASS")
            << greeting() + "C: USER joe\nS: -ERR who?\nC: PASS secret\nS: +OK\n" + capa() +
                   stat(0) + quit()
            << "" << Kind::None << "" << loggedIn + QStringList{"QUIT"} << 0;
        // A status of "+ok" in lower case counts as success.
        QTest::newRow("lower-case +ok to PASS")
            << greeting() + "C: USER joe\nS: +ok\nC: PASS secret\nS: +ok welcome\n" + capa() +
                   stat(0) + quit()
            << "" << Kind::None << "" << loggedIn + QStringList{"QUIT"} << 0;
        // A refused STAT, unlike a refused login, still ends with QUIT.
        QTest::newRow("-ERR to STAT")
            << greeting() + login() + capa() + "C: STAT\nS: -ERR mailbox locked\n" + quit() << ""
            << Kind::ServerError
            << "The server could not tell how many messages are waiting.\r\nThe server said: -ERR "
               "mailbox locked"
            << loggedIn + QStringList{"QUIT"} << 0;
        // The first message's row survives a close in the middle of the second TOP, so one row
        // remains and messageCount is 1.
        QTest::newRow("server closes in the middle of a reply")
            << greeting() + login() + capa() + stat(2) + uidl(2) + top(1, header(1)) +
                   list(1, 500) + "C: TOP 2 0\nS: +OK\nS: From: half\nclose\n"
            << "" << Kind::Closed
            << "The server closed the connection while Trawlet waited for the reply to TOP."
            << loggedIn + QStringList{"UIDL", "TOP 1 0", "LIST 1", "TOP 2 0"} << 1;
        // Core(2) makes the wait 2 seconds. After the timeout no QUIT is sent.
        QTest::newRow("server stalls")
            << greeting() + login() + capa() + "C: STAT\nstall\n"
            << "" << Kind::Timeout
            << "The server did not answer STAT within 2 seconds.\r\nThe session has been ended."
            << loggedIn << 0;
        // The session stops at a refusing greeting and sends no command at all.
        QTest::newRow("-ERR greeting")
            << "S: -ERR too many connections from your address\nclose\n"
            << "" << Kind::Connect
            << "Unable to connect to Host.\r\nThe server turned the session away.\r\nThe server "
               "said: -ERR too many connections from your address"
            << QStringList{} << 0;
        // The message is shared by both rows where STARTTLS is wanted but the server does not
        // offer STLS.
        const QString noStarttls =
            "The server does not offer STARTTLS, so the password was not sent.\r\n"
            "Choose SSL/TLS in the profile's settings if the server offers it, or None only on a "
            "network you trust.";
        // Under STARTTLS, CAPA comes before any login. Without an STLS line the session quits and
        // USER is never sent.
        QTest::newRow("STARTTLS, server without CAPA")
            << greeting() + capa() + quit() << "STARTTLS" << Kind::NoTls << noStarttls
            << QStringList{"CAPA", "QUIT"} << 0;
        // CAPA offering PIPELINING but not STLS ends the same way as a server without CAPA.
        QTest::newRow("STARTTLS, CAPA without STLS")
            << greeting() + capa(true) + quit() << "STARTTLS" << Kind::NoTls << noStarttls
            << QStringList{"CAPA", "QUIT"} << 0;
        // A -ERR to STLS ends the session right away, without QUIT, and quotes the server's reply.
        QTest::newRow("STARTTLS refused")
            << greeting() + "C: CAPA\nS: +OK\nS: STLS\nS: .\nC: STLS\nS: -ERR not now\nclose\n"
            << "STARTTLS" << Kind::NoTls
            << "The server refused STARTTLS, so the password was not sent.\r\nThe server said: "
               "-ERR not now"
            << QStringList{"CAPA", "STLS"} << 0;
        // Someone who can write only in the clear part answers STLS and
        // adds the replies of a whole session; the genuine server would
        // then speak over TLS.
        QTest::newRow("replies injected after STLS")
            << greeting() +
                   "C: CAPA\nS: +OK\nS: STLS\nS: .\nC: STLS\nS: +OK Begin TLS\nS: +OK\nS: +OK\n"
                   "S: +OK\nS: .\nS: +OK 1 100\nS: +OK\nS: 1 fake\nS: .\nstall\n"
            << "STARTTLS" << Kind::Protocol
            << "After agreeing to STARTTLS, the server sent more data before the secure "
               "connection was set up. Someone on the network may be tampering with the "
               "connection.\r\nThe session has been ended; the password was not sent."
            << QStringList{"CAPA", "STLS"} << 0;
    }
    void retrievalEndings()
    {
        QFETCH(QString, script);
        QFETCH(QString, security);
        QFETCH(Kind, kind);
        QFETCH(QString, message);
        QFETCH(QStringList, commands);
        QFETCH(int, rowCount);
        // Two seconds is the wait that the stall row's message names.
        Core c(2);
        c.server.play(script);
        // Only STARTTLS rows change the profile's Security; the other rows keep what useFakeServer
        // set.
        if (!security.isEmpty())
            c.profile.Security = security;
        const RetrievalResult result = c.retrieve();
        QCOMPARE(result.failure.kind, kind);
        QCOMPARE(result.failure.messageText(), message);
        QVERIFY2(c.server.failure().isEmpty(), qPrintable(c.server.failure()));
        QCOMPARE(c.server.received(), commands);
        // messageCount counts the rows actually listed: 1 where the close came during the second
        // message, not the 2 that STAT claimed.
        QCOMPARE(result.messageCount, qint64(rowCount));
        QCOMPARE(c.rows.rowCount(), rowCount);
        // Every ending, failed or not, leaves the view Offline.
        QCOMPARE(c.view.status(), QStringLiteral("Offline"));
    }

    // Every connection failure keeps the two lines the user knows and adds
    // the reason, with what to try where that is clear.
    void connectionFailureReasons_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("reason");
        // %1 becomes the profile's port after the run, the unused one that unusedPort picked.
        QTest::newRow("port refused, port given")
            << "refused"
            << "The connection to port %1 was refused. Are the Security and Port settings right "
               "for this server?";
        // With the port cleared and Security set to SSL/TLS, the session connects to 995, and the
        // message names that port.
        QTest::newRow("port refused, default port")
            << "refused, default port"
            << "The connection to port 995 was refused. Is the Security setting right for this "
               "server?";
        QTest::newRow("SSL/TLS against a plain server")
            << "tls to plain"
            << "The secure connection to port %1 could not be set up (%2). Are the Security and "
               "Port settings right for this server?";
        QTest::newRow("unknown host name")
            << "unknown host"
            << "The server name \"no-such-host.invalid\" was not found. Is the POP3 Mail Server "
               "setting right?";
        QTest::newRow("no greeting")
            << "silent"
            << "The server on port %1 sent no greeting within 2 seconds. Are the Security and "
               "Port settings right for this server?";
        QTest::newRow("closed before the greeting")
            << "closes"
            << "The server closed the connection before its greeting. Are the Security and Port "
               "settings right for this server?";
    }
    void connectionFailureReasons()
    {
        QFETCH(QString, situation);
        QFETCH(QString, reason);
        Core c(2);
        // Both rows about refusal point the profile at a port nobody listens on.
        if (situation.startsWith(QLatin1String("refused")))
            c.unusedPort();
        if (situation == QLatin1String("refused, default port")) {
            // Nothing listens on 995 here unless a real server does.
            QTcpSocket probe;
            // The row expects a refusal on 995, so it is skipped when something on this machine
            // accepts there.
            probe.connectToHost(QHostAddress::LocalHost, 995);
            if (probe.waitForConnected(2000))
                QSKIP("something listens on port 995 of this machine");
            c.profile.Port.clear();
            c.profile.Security = QStringLiteral("SSL/TLS");
        }
        // The fake server speaks plain text, so the TLS handshake fails after connecting. The
        // greeting is played only to give the socket bytes that are not TLS.
        if (situation == QLatin1String("tls to plain")) {
            c.profile.Security = QStringLiteral("SSL/TLS");
            c.server.play(greeting() + "stall\n");
        }
        // The .invalid top-level name is reserved and never resolves.
        if (situation == QLatin1String("unknown host")) {
            c.profile.EmailHost = QStringLiteral("no-such-host.invalid");
        }
        if (situation == QLatin1String("silent"))
            c.server.play(QStringLiteral("stall\n"));
        if (situation == QLatin1String("closes"))
            c.server.play(QStringLiteral("close\n"));
        const RetrievalResult result = c.retrieve();
        QCOMPARE(result.failure.kind, Kind::Connect);
        // Every connect failure is three CRLF-separated lines: two fixed ones and then the reason.
        const QStringList lines = result.failure.messageText().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("Unable to connect to Host."));
        QCOMPARE(lines[1], QStringLiteral("Check Network Connection"));
        // Reasons without %1 are compared as they stand.
        QString expected =
            reason.contains(QLatin1String("%1")) ? reason.arg(c.profile.Port) : reason;
        if (situation == QLatin1String("tls to plain")) {
            // The TLS library's own words stand between the brackets.
            const qsizetype open = lines[2].indexOf(QLatin1Char('(')) + 1;
            const qsizetype close = lines[2].lastIndexOf(QLatin1Char(')'));
            // open is one past the first '(' and close is the last ')'. The check needs both
            // brackets present, in that order, before the text between them is taken.
            QVERIFY(open > 0 && close > open);
            expected = reason.arg(c.profile.Port, lines[2].mid(open, close - open));
        }
        QCOMPARE(lines[2], expected);
        // In none of these cases did the session send a command.
        QVERIFY(c.server.received().isEmpty());
    }

    // A -ERR to TOP means "no TOP" only where nothing says the server has
    // it; otherwise the message is listed with empty fields.
    void refusedTop_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QStringList>("subjects");
        // Each refusal names the message number in its -ERR text, e.g. "cannot read message 1".
        const QString refused = QStringLiteral("C: TOP %1 0\nS: -ERR cannot read message %1\n");
        // CAPA lists TOP, so the refused first TOP only empties message 1's fields, and the
        // listing goes on.
        QTest::newRow("CAPA lists TOP")
            << greeting() + login() + capa(true) + stat(3) + uidl(3) + refused.arg(1) +
                   list(1, 100) + top(2, header(2)) + list(2, 200) + top(3, header(3)) +
                   list(3, 300) + quit()
            << Kind::None << QStringList{"", "Message 2", "Message 3"};
        // Without CAPA, the TOP that works for message 2 shows the command exists, so both
        // refusals are taken per message and their rows kept empty.
        QTest::newRow("no CAPA, a later TOP works")
            << greeting() + login() + capa() + stat(3) + uidl(3) + refused.arg(1) + list(1, 100) +
                   top(2, header(2)) + list(2, 200) + refused.arg(3) + list(3, 300) + quit()
            << Kind::None << QStringList{"", "Message 2", ""};
        // Without CAPA and with both TOPs refused, the run ends with NoTop after the second
        // message. Message 3 is never asked, and no rows are kept.
        QTest::newRow("no CAPA, no TOP works")
            << greeting() + login() + capa() + stat(3) + uidl(3) + refused.arg(1) + list(1, 100) +
                   refused.arg(2) + list(2, 200) + quit()
            << Kind::NoTop << QStringList{};
        // With a single message, its refusal alone decides NoTop.
        QTest::newRow("no CAPA, one message") << greeting() + login() + capa() + stat(1) + uidl(1) +
                                                     refused.arg(1) + list(1, 100) + quit()
                                              << Kind::NoTop << QStringList{};
    }
    void refusedTop()
    {
        QFETCH(QString, script);
        QFETCH(Kind, kind);
        QFETCH(QStringList, subjects);
        Core c;
        c.server.play(script);
        const RetrievalResult result = c.retrieve();
        QVERIFY2(c.server.failure().isEmpty(), qPrintable(c.server.failure()));
        // allPlayed proves the session sent every command the script expects, and no fewer.
        QVERIFY(c.server.allPlayed());
        QCOMPARE(result.failure.kind, kind);
        QStringList shown;
        for (const MessageRow &row : c.rows.rows())
            shown << row.subject;
        QCOMPARE(shown, subjects);
        for (int i = 0; i < c.rows.rowCount(); ++i) {
            QCOMPARE(c.rows.row(i).key, QStringLiteral("S%1").arg(i + 1));
            // Sizes come from LIST n even where TOP was refused: 100, 200 and 300 octets.
            QCOMPARE(c.rows.row(i).octets, qint64(100 * (i + 1)));
        }
    }

    void refusedListGivesZeroSize()
    {
        Core c;
        c.server.play(greeting() + login() + capa() + stat(1) + uidl(1) + top(1, header(1)) +
                      "C: LIST 1\nS: -ERR no such message\n" + quit());
        QCOMPARE(c.retrieve().failure.kind, Kind::None);
        // A refused LIST n leaves octets at -1, and the shown size reads 0K.
        QCOMPARE(c.rows.row(0).size, QStringLiteral("    0K"));
        QCOMPARE(c.rows.row(0).octets, qint64(-1));
    }

    // A STAT count that the mailbox does not back costs the rows listed,
    // not the count.
    void statCountNotBacked_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QStringList>("commands");
        // UIDL names only message 1, so the session asks only that message despite STAT's count.
        QTest::newRow("UIDL names one message")
            << uidl(1) << QStringList{"UIDL", "TOP 1 0", "LIST 1", "QUIT"};
        QTest::newRow("no UIDL, LIST names one message")
            << uidlRefused() + "C: LIST\nS: +OK\nS: 1 500\nS: .\n"
            << QStringList{"UIDL", "LIST", "TOP 1 0", "LIST 1", "QUIT"};
        // Without any listing, TOP 2 0 and LIST 2 are both refused, and that first refusal ends
        // the listing at one message. TOP worked for message 1, so the ending is not NoTop.
        QTest::newRow("neither: the first refusal ends the listing")
            << uidlRefused() + "C: LIST\nS: -ERR\n" + top(1, header(1)) + list(1, 500) +
                   "C: TOP 2 0\nS: -ERR no such message\nC: LIST 2\nS: -ERR no such message\n"
            << QStringList{"UIDL", "LIST", "TOP 1 0", "LIST 1", "TOP 2 0", "LIST 2", "QUIT"};
    }
    void statCountNotBacked()
    {
        QFETCH(QString, listing);
        QFETCH(QStringList, commands);
        Core c;
        // STAT claims 200000000 messages of 0 octets in all. The listing rows decide how many the
        // session actually asks for.
        QString script = greeting() + login() + capa() + "C: STAT\nS: +OK 200000000 0\n" + listing;
        // Only the "neither" row already holds message 1's TOP and LIST. The other two get them
        // appended here.
        if (!listing.contains(QLatin1String("TOP")))
            script += top(1, header(1)) + list(1, 500);
        c.server.play(script + quit());
        const RetrievalResult result = c.retrieve();
        QCOMPARE(result.failure.kind, Kind::None);
        QVERIFY2(c.server.failure().isEmpty(), qPrintable(c.server.failure()));
        // mid(4) skips USER, PASS, CAPA and STAT, which every row sends the same way.
        QCOMPARE(c.server.received().mid(4), commands);
        // The count reported is the one row listed, not STAT's claim.
        QCOMPARE(result.messageCount, qint64(1));
        QCOMPARE(c.rows.row(0).subject, QStringLiteral("Message 1"));
    }

    // The same over a pipelining server with no listing at all: commands
    // are made as the window advances, so the work ends with the messages
    // the server actually has.
    void statCountNotBackedPipelined_data()
    {
        QTest::addColumn<QByteArray>("count");
        QTest::addColumn<qint64>("total");
        // The view's total shows what STAT claimed, 200000000, even though only three messages
        // exist.
        QTest::newRow("200000000") << QByteArray("200000000") << qint64(200000000);
        // A count too large for qint64 is shown as qint64's maximum rather than failing the
        // session.
        QTest::newRow("beyond any integer")
            << QByteArray("99999999999999999999999") << std::numeric_limits<qint64>::max();
    }
    void statCountNotBackedPipelined()
    {
        QFETCH(QByteArray, count);
        QFETCH(qint64, total);
        Core c;
        Mailbox box;
        box.headers = {plainHeader(1), plainHeader(2), plainHeader(3)};
        box.statCount = count;
        // list false refuses the bare LIST, and ids stays empty, so UIDL is not offered. Only
        // pipelined TOP n and LIST n remain to find the end.
        box.list = false;
        ScriptedTransport transport(box.responder());
        const RetrievalResult result = c.retrieve(&transport);
        QCOMPARE(result.failure.kind, Kind::None);
        // The three messages that exist are listed, and the refused fourth does not end the run as
        // a failure.
        QCOMPARE(result.messageCount, qint64(3));
        // Sent: the login, the listing of three messages, the refused
        // fourth and what a window held beyond it, and QUIT.
        QVERIFY(transport.sent().size() < 6 + CommandPipeline::kWindowBytes / 8);
        // Every command is at least 8 bytes with its line end, as "LIST 4" is, so a window holds
        // at most kWindowBytes/8 of them; the bound on sent commands above allows six more. Over 8
        // unanswered commands at once proves the commands past the fourth message went ahead, not
        // one by one.
        QVERIFY(transport.mostUnanswered() > 8);
        QCOMPARE(transport.sent().last(), QByteArray("QUIT"));
        // total keeps STAT's figure even though only three rows were listed.
        QCOMPARE(c.view.total, total);
    }

    // A unique id that the server lists for two messages identifies
    // neither: their rows are found by size and header, as without ids.
    void repeatedUniqueIds_data()
    {
        QTest::addColumn<QStringList>("listedIds");
        QTest::addColumn<QStringList>("currentIds");
        QTest::addColumn<QStringList>("marked");
        QTest::addColumn<QStringList>("commands");
        const QStringList repeated{"uid1", "uid2", "uid3", "uid2"};
        // uid2 belongs to both S2 and S4, so neither row keeps it. Each is checked by LIST and TOP
        // before its DELE.
        QTest::newRow("both marked")
            << repeated << repeated << QStringList{"S2", "S4"}
            << QStringList{"LIST 2", "TOP 2 0", "LIST 4", "TOP 4 0", "DELE 2", "DELE 4"};
        // Marking only S2 checks only message 2. S4 is not touched although it shares the id.
        QTest::newRow("one marked") << repeated << repeated << QStringList{"S2"}
                                    << QStringList{"LIST 2", "TOP 2 0", "DELE 2"};
        // The ids were unique when listed, so S2 kept uid2. The current UIDL lists uid2 twice, and
        // the run falls back to size and header for S2.
        QTest::newRow("repeated since the listing")
            << QStringList{"uid1", "uid2", "uid3", "uid4"}
            << QStringList{"uid1", "uid2", "uid3", "uid2"} << QStringList{"S2"}
            << QStringList{"LIST 2", "TOP 2 0", "DELE 2"};
    }
    void repeatedUniqueIds()
    {
        QFETCH(QStringList, listedIds);
        QFETCH(QStringList, currentIds);
        QFETCH(QStringList, marked);
        QFETCH(QStringList, commands);
        Core c;
        listMailbox(c, 4, true, listedIds);
        for (const MessageRow &row : c.rows.rows())
            QCOMPARE(row.uid.isEmpty(), listedIds.count(listedIds[row.number() - 1]) > 1);
        c.mark(marked);
        // UIDL is asked only when a marked row has an id.
        bool anyUid = false;
        // One marked row with an id is enough to set anyUid.
        for (const MessageRow &row : c.rows.rows())
            anyUid = anyUid || (row.mark == kMarkDelete && !row.uid.isEmpty());
        // A deletion run asks no STAT: after the login and CAPA comes UIDL, when needed, and then
        // the checks.
        QString script = greeting() + login() + capa() + (anyUid ? uidl(4, currentIds) : QString());
        for (const QString &command : commands) {
            // The second word is the message number, e.g. 4 from "TOP 4 0".
            const qint64 n = command.section(QLatin1Char(' '), 1, 1).toLongLong();
            if (command.startsWith(QLatin1String("LIST")))
                script += list(n, 1000 * n + 234);
            else if (command.startsWith(QLatin1String("TOP")))
                script += top(n, header(n));
            else
                script += dele(n);
        }
        c.server.play(script + quit());
        // received() accumulates across plays, so only the commands past this point belong to the
        // deletion run.
        const qsizetype before = c.server.received().size();
        const DeletionResult result = c.deleteMarked();
        QCOMPARE(result.failure.kind, Kind::None);
        QVERIFY2(c.server.failure().isEmpty(), qPrintable(c.server.failure()));
        // The offset skips USER, PASS and CAPA, and UIDL as well when it was asked.
        QCOMPARE(c.server.received().mid(before + (anyUid ? 4 : 3)),
                 commands + QStringList{"QUIT"});
        QCOMPARE(result.deletedCount, qint64(marked.size()));
        QVERIFY(result.notFound.isEmpty());
    }

    // Marked rows are found again by unique id, also after another client
    // removed a message in between; nothing unmarked is deleted.
    void deletesMarkedByUniqueId()
    {
        Core c;
        listMailbox(c, 4, true, {"a", "b", "c", "d"});
        // S2 and S4 carry the ids "b" and "d".
        c.mark({"S2", "S4"});
        // "a" was removed by another client: b, c, d are now 1, 2, 3.
        c.server.play(greeting() + login() + capa() + uidl(3, {"b", "c", "d"}) +
                      sizeChecks({{1, 2}, {3, 4}}) + dele(1) + dele(3) + quit());
        const DeletionResult result = c.deleteMarked();
        QCOMPARE(result.failure.kind, Kind::None);
        QVERIFY(c.server.allPlayed());
        // mid(4) drops the statuses of USER, PASS, CAPA and UIDL. "Deleted n of 2" moves on only
        // after DELE n's reply, as "Fetched" does in a listing.
        QCOMPARE(c.statusAtCommand.mid(4),
                 (QStringList{"LIST 1|Verify ID/Password", "LIST 3|Verify ID/Password",
                              "DELE 1|Verify ID/Password", "DELE 3|Deleted 1 of 2",
                              "QUIT|Deleted 2 of 2"}));
        // A committed run clears the list. The view ends Disconnected, not Offline as after a
        // listing.
        QVERIFY(result.committed);
        QCOMPARE(result.deletedCount, qint64(2));
        QCOMPARE(c.rows.rowCount(), 0);
        QCOMPARE(c.view.status(), QStringLiteral("Disconnected"));
    }

    // DELE follows the list's current order, also after sorting.
    void deletesInTheListsOrder()
    {
        Core c;
        c.server.play(greeting() + login() + capa() + stat(3) + uidl(3) + top(1, header(1)) +
                      list(1, 9000) + top(2, header(2)) + list(2, 5000) + top(3, header(3)) +
                      list(3, 1000) + quit());
        QCOMPARE(c.retrieve().failure.kind, Kind::None);
        // Sorting by size puts S3 (1000 octets) first and S1 (9000) last.
        c.rows.sortByColumn(MessageListModel::SizeColumn);
        QCOMPARE(c.rows.row(0).key, QStringLiteral("S3"));
        c.mark({"S3", "S1"});
        // Both the size checks and the DELEs follow the sorted order: message 3 first, then
        // message 1.
        c.server.play(greeting() + login() + capa() + uidl(3) + list(3, 1000) + list(1, 9000) +
                      dele(3) + dele(1) + quit());
        QCOMPARE(c.deleteMarked().deletedCount, qint64(2));
        QVERIFY2(c.server.failure().isEmpty(), qPrintable(c.server.failure()));
        QVERIFY(c.server.allPlayed());
    }

    void skipsMarkedMessagesThatAreGone()
    {
        Core c;
        listMailbox(c, 3, true, {"a", "b", "c"});
        c.mark({"S1", "S3"});
        // Only "b" remains on the server, so S1 ("a") and S3 ("c") are reported not found, in list
        // order, with no LIST or DELE sent.
        c.server.play(greeting() + login() + capa() + uidl(1, {"b"}) + quit());
        const DeletionResult result = c.deleteMarked();
        QVERIFY2(c.server.failure().isEmpty(), qPrintable(c.server.failure()));
        QCOMPARE(result.deletedCount, qint64(0));
        QCOMPARE(result.notFound.size(), 2);
        QCOMPARE(result.notFound[0].key, QStringLiteral("S1"));
        QCOMPARE(result.notFound[1].key, QStringLiteral("S3"));
    }

    // Without unique ids each marked message is checked by size and
    // header before DELE; one that differs is left alone.
    void checksSizeAndHeaderWithoutUniqueIds()
    {
        Core c;
        // Without UIDL in the listing, every row lacks a uid. The deletion script therefore has no
        // UIDL, only LIST and TOP per marked message.
        listMailbox(c, 3, false);
        c.mark({"S1", "S2"});
        c.profile.PreviewLines = 40; // the checks ask for headers alone all the same
        QStringList changed = header(2);
        // Swapping one line for another Message-ID makes message 2's header differ while its size,
        // 2234, still matches.
        changed[3] = QStringLiteral("Message-ID: <other@example.org>");
        // Each check is LIST n and then TOP n. S2 fails the header comparison and never gets a
        // DELE.
        c.server.play(greeting() + login() + capa() + list(1, 1234) + top(1, header(1)) +
                      list(2, 2234) + top(2, changed) + dele(1) + quit());
        const DeletionResult result = c.deleteMarked();
        QVERIFY2(c.server.failure().isEmpty(), qPrintable(c.server.failure()));
        QVERIFY(c.server.allPlayed());
        QCOMPARE(result.deletedCount, qint64(1));
        QCOMPARE(result.notFound.size(), 1);
        QCOMPARE(result.notFound[0].key, QStringLiteral("S2"));
    }

    // A header built to be slow to decode is decoded in one pass, listed
    // cut, and found the same by the deletion run's check.
    void hostileHeaderThroughDeletion()
    {
        Core c;
        // The Subject consists of one short encoded word and then 50000 folded continuation lines,
        // each opening another.
        QByteArray subject = "Subject: =?a?Q?x";
        for (int i = 0; i < 50000; ++i)
            subject += "\r\n =?a?Q?x";
        Mailbox box;
        // The From line stands before the long Subject, so the subject is not the first field
        // read.
        box.headers = {plainHeader(1), "From: x@example.org\r\n" + subject + "\r\n"};
        box.list = false;
        ScriptedTransport listing(box.responder());
        QCOMPARE(c.retrieve(&listing).messageCount, qint64(2));
        const MessageRow &row = c.rows.row(1);
        // The shown subject is cut to kMaxShownLength characters, the last of them an ellipsis,
        // U+2026.
        QCOMPARE(row.subject.size(), kMaxShownLength);
        QVERIFY(row.subject.endsWith(QChar(0x2026)));
        c.mark({"S2"});
        // A second transport over the same box: the deletion run's header check has to decode this
        // header again and match it, and box.deleted records the DELE.
        ScriptedTransport deletion(box.responder());
        const DeletionResult result = c.deleteMarked(&deletion);
        QCOMPARE(result.deletedCount, qint64(1));
        QCOMPARE(box.deleted, QList<QByteArray>{"2"});
    }

    // What one reply may cost is bounded by the program.
    void replyLimits_data()
    {
        QTest::addColumn<QByteArray>("secondHeader");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("subjectLength");
        // One 3 MB header line: the row stays, its subject is cut to the shown length, and message
        // 3 is still read.
        QTest::newRow("a header line of 3 MB is cut")
            << QByteArray("Subject: " + QByteArray(3 * 1024 * 1024, 'z') + "\r\nFrom: b\r\n")
            << Kind::None << 3 << int(kMaxShownLength);
        // 150000 filler lines of 22 bytes each, over 3 MB in all. The Subject comes first, so it
        // lies in the kept part and shows as "kept", 4 characters.
        QTest::newRow("3 MB of header lines are read, 1 MB kept")
            << QByteArray("Subject: kept\r\n" +
                          QByteArray("X-Filler: 0123456789\r\n").repeated(150000))
            << Kind::None << 3 << 4;
        // A Subject and then kMaxHeaderLines more lines exceed the line limit. Only message 1's
        // row remains, and no QUIT is sent.
        QTest::newRow("a header of more lines than the limit ends the session")
            << QByteArray("Subject: lost\r\n" +
                          QByteArray("x\r\n").repeated(Pop3Session::kMaxHeaderLines))
            << Kind::Protocol << 1 << 0;
    }
    void replyLimits()
    {
        QFETCH(QByteArray, secondHeader);
        QFETCH(Kind, kind);
        QFETCH(int, rowCount);
        QFETCH(int, subjectLength);
        Core c;
        Mailbox box;
        box.headers = {plainHeader(1), secondHeader, plainHeader(3)};
        box.ids = {"a", "b", "c"};
        ScriptedTransport transport(box.responder());
        // Replies are handed to the session in pieces of at most 65536 bytes, so the large ones
        // arrive over many reads.
        transport.setPieceSize(65536);
        const RetrievalResult result = c.retrieve(&transport);
        QCOMPARE(result.failure.kind, kind);
        QCOMPARE(c.rows.rowCount(), rowCount);
        if (kind == Kind::Protocol) {
            QCOMPARE(result.failure.messageText(),
                     QStringLiteral("The server's reply to TOP went on for more than 1000000 "
                                    "lines.\r\nThe session has been ended."));
            // The session ends at the limit without sending QUIT.
            QVERIFY(!transport.sent().contains("QUIT"));
        } else {
            QCOMPARE(c.rows.row(1).subject.size(), subjectLength);
            QCOMPARE(c.rows.row(2).subject, QStringLiteral("Message 3"));
        }
    }

    // Body lines asked for with the header have room of their own: a huge
    // body line is cut, its preview bounded, and the session goes on.
    void bodyLinesBounded()
    {
        Core c;
        c.profile.PreviewLines = 40;
        Mailbox box;
        // Message 2's body holds a 3 MB line followed by a short one. Message 3's header is
        // followed by an empty body.
        box.headers = {plainHeader(1) + "\r\nHello\r\n",
                       plainHeader(2) + "\r\n" + QByteArray(3 * 1024 * 1024, 'y') + "\r\nmore\r\n",
                       plainHeader(3) + "\r\n"};
        box.ids = {"a", "b", "c"};
        ScriptedTransport transport(box.responder());
        transport.setPieceSize(65536);
        const RetrievalResult result = c.retrieve(&transport);
        QCOMPARE(result.failure.kind, Kind::None);
        QCOMPARE(c.rows.rowCount(), 3);
        // PreviewLines of 40 goes out in TOP as the line count.
        QVERIFY(transport.sent().contains("TOP 2 40"));
        QCOMPARE(c.rows.row(0).preview, QByteArray("Hello"));
        // The preview keeps exactly MessagePreview::kMaxBytes of the huge line.
        QCOMPARE(c.rows.row(1).preview, QByteArray(MessagePreview::kMaxBytes, 'y'));
        QCOMPARE(c.rows.row(2).subject, QStringLiteral("Message 3"));
        // Message 3 has no body text, so its preview is the fixed sentence that names the 40 lines
        // asked for.
        QCOMPARE(c.rows.row(2).preview,
                 QByteArray("No text in the first 40 lines of this message."));
    }

    // The same through a socket: a TOP reply far beyond its limits is read
    // as it comes and dropped, and one that never ends ends the session.
    void replyLimitsOverTheNetwork_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<Kind>("kind");
        // 500000 lines stays below kMaxHeaderLines, so the reply is read to its end and the
        // session goes on.
        QTest::newRow("5 MB of header lines") << 500000 << Kind::None;
        QTest::newRow("more lines than the limit")
            << int(Pop3Session::kMaxHeaderLines) + 1 << Kind::Protocol;
    }
    void replyLimitsOverTheNetwork()
    {
        QFETCH(int, lines);
        QFETCH(Kind, kind);
        Core c;
        // "S*%1:" repeats one server line the given number of times. Here it is the filler line
        // after a Subject of "first".
        QString script = greeting() + login() + capa(true) + stat(2) + uidl(2) +
                         "C: TOP 1 0\nS: +OK\nS: Subject: first\n" +
                         QStringLiteral("S*%1: X-Filler: 0123456789\n").arg(lines) + "S: .\n";
        // In the over-long case the script only stalls after the reply. The session must end on
        // the line limit, not wait for more.
        if (kind == Kind::None)
            script += list(1, 100) + top(2, header(2)) + list(2, 200) + quit();
        else
            script += "stall\n";
        c.server.play(script);
        const RetrievalResult result = c.retrieve();
        QCOMPARE(result.failure.kind, kind);
        if (kind == Kind::None) {
            QCOMPARE(c.rows.rowCount(), 2);
            QCOMPARE(c.rows.row(0).subject, QStringLiteral("first"));
            QCOMPARE(c.rows.row(1).subject, QStringLiteral("Message 2"));
        } else {
            QCOMPARE(c.rows.rowCount(), 0);
        }
    }

    // A server that trickles a byte now and then meets the reply's deadline.
    void tricklingServer()
    {
        Core c;
        // No silence may reach the first figure, 1000 ms. The expected message names 3 seconds, so
        // the second figure bounds the whole reply.
        c.times = WaitTimes{1000, 3000};
        // The STAT reply never reaches its line end: 200 "x" bytes and then a stall.
        c.server.play("S: +OK\nC: USER joe\nS: +OK\nC: PASS secret\nS: +OK\nC: CAPA\nS: -ERR\n"
                      "C: STAT\nS: +OK " +
                      QString(200, QLatin1Char('x')) + "\nstall\n");
        // Each byte comes 100 ms after the last: never silent for a second.
        c.server.setByteByByte(true, 100);
        // A byte arrives every 100 ms, so only the deadline for the whole reply can end this run.
        const RetrievalResult result = c.retrieve();
        QCOMPARE(result.failure.kind, Kind::Timeout);
        QCOMPARE(result.failure.messageText(),
                 QStringLiteral("The server did not finish its reply to STAT within 3 "
                                "seconds.\r\nThe session has been ended."));
    }

    // Sorting while a row waits for its size: the size reaches the row it
    // belongs to, wherever that row stands by then.
    void rowsUpdatedByKey()
    {
        Core c;
        c.server.play(greeting() + login() + capa() + stat(2) + uidl(2) +
                      top(1, {"From: b@example.org", "Subject: first"}) + list(1, 1000) +
                      top(2, {"From: a@example.org", "Subject: second"}) + list(2, 2000) + quit());
        // Sorting by sender when LIST 2 arrives moves S2, whose sender sorts first, to the top
        // before its size is in.
        QObject::connect(&c.server, &FakePop3Server::lineReceived, &c.server,
                         [&c](const QString &line) {
                             if (line == QLatin1String("LIST 2"))
                                 c.rows.sortByColumn(MessageListModel::SenderColumn);
                         });
        QCOMPARE(c.retrieve().failure.kind, Kind::None);
        // S2 now comes first and still got its own size, 2000, while S1 kept 1000.
        QCOMPARE(c.keys(), (QStringList{"S2", "S1"}));
        QCOMPARE(c.rows.row(0).subject, QStringLiteral("second"));
        QCOMPARE(c.rows.row(0).octets, qint64(2000));
        QCOMPARE(c.rows.row(1).subject, QStringLiteral("first"));
        QCOMPARE(c.rows.row(1).octets, qint64(1000));
    }

    // A refused DELE is named and its row kept, marked, whether the
    // commands were sent ahead or one at a time; the rest is committed.
    void refusedDeletion_data()
    {
        QTest::addColumn<bool>("pipelined");
        QTest::newRow("pipelined") << true;
        QTest::newRow("one at a time") << false;
    }
    void refusedDeletion()
    {
        QFETCH(bool, pipelined);
        Core c;
        listMailbox(c, 3);
        c.mark({"S1", "S2", "S3"});
        // dele(2, false) refuses DELE 2. Messages 1 and 3 are accepted and QUIT gets +OK.
        c.server.play(greeting() + login() + capa(pipelined) + uidl(3) +
                      sizeChecks({{1, 1}, {2, 2}, {3, 3}}) + dele(1) + dele(2, false) + dele(3) +
                      quit());
        const DeletionResult result = c.deleteMarked();
        QVERIFY2(c.server.failure().isEmpty(), qPrintable(c.server.failure()));
        QCOMPARE(result.failure.kind, Kind::None);
        // A refused DELE does not stop the commit of the others, so deletedCount is 2.
        QVERIFY(result.committed);
        QCOMPARE(result.deletedCount, qint64(2));
        QCOMPARE(result.refused.size(), 1);
        QCOMPARE(result.refused[0].key, QStringLiteral("S2"));
        // Only the refused row stays, still marked. deleteCount counts rows marked for deletion,
        // here 1.
        QCOMPARE(c.keys(), QStringList{"S2*"});
        QCOMPARE(c.rows.deleteCount(), qint64(1));
    }

    // Nothing is committed unless QUIT got +OK, and the rows keep their
    // marks. A run that ended before QUIT deleted nothing; once QUIT went
    // out after an accepted DELE, without its +OK nobody knows, and the
    // failure says so instead of a count.
    void uncommittedRuns_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("mayHaveDeleted");
        // DELE 1 got no reply and QUIT never went out, so nothing can have been deleted.
        QTest::newRow("connection lost before DELE's reply") << "C: DELE 1\nclose\n"
                                                             << Kind::Closed << false;
        // DELE 1 was accepted and QUIT was sent, and then the connection closed. The server may
        // have committed it.
        QTest::newRow("connection lost before QUIT's reply") << dele(1) + "close\n"
                                                             << Kind::Closed << true;
        // A refused QUIT after an accepted DELE still leaves open whether the server deleted
        // anything.
        QTest::newRow("QUIT refused") << dele(1) + quit(false) << Kind::ServerError << true;
        // With no DELE accepted, a refused QUIT cannot have cost a message.
        QTest::newRow("QUIT refused, no DELE accepted")
            << dele(1, false) + quit(false) << Kind::ServerError << false;
        // An empty ending and "no server" are markers that the test body turns into a refused PASS
        // and an unused port.
        QTest::newRow("login failure") << "" << Kind::Login << false;
        QTest::newRow("connection failure") << "no server" << Kind::Connect << false;
    }
    void uncommittedRuns()
    {
        QFETCH(QString, ending);
        QFETCH(Kind, kind);
        QFETCH(bool, mayHaveDeleted);
        Core c;
        listMailbox(c, 2);
        c.mark({"S1"});
        // The other endings follow the listing's login, CAPA, UIDL and the size check of the
        // marked S1.
        if (ending == QLatin1String("no server"))
            c.unusedPort();
        else if (ending.isEmpty())
            c.server.play(greeting() + "C: USER joe\nS: +OK\nC: PASS secret\nS: -ERR no\n");
        else
            c.server.play(greeting() + login() + capa() + uidl(2) + sizeChecks({{1, 1}}) + ending);
        const DeletionResult result = c.deleteMarked();
        QVERIFY2(c.server.failure().isEmpty(), qPrintable(c.server.failure()));
        QCOMPARE(result.failure.kind, kind);
        // None of these runs commits, so deletedCount stays 0 whatever the server accepted.
        QVERIFY(!result.committed);
        QCOMPARE(result.deletedCount, qint64(0));
        QCOMPARE(result.mayHaveDeleted, mayHaveDeleted);
        // The warning appears in the failure's description exactly when mayHaveDeleted is set.
        QCOMPARE(result.failure.description.contains(
                     QLatin1String("The server may have deleted some of the marked messages")),
                 mayHaveDeleted);
        // Both rows remain, and S1 keeps its mark for a later run.
        QCOMPARE(c.keys(), (QStringList{"S1*", "S2"}));
        // Every uncommitted ending, including a connection failure, leaves the view Disconnected.
        QCOMPARE(c.view.status(), QStringLiteral("Disconnected"));
    }

    // A message found by its unique id is deleted only while LIST gives
    // the size it was listed with: a server that gave the id to another
    // message since keeps that one. The checks go ahead together where
    // the server pipelines.
    void sizeCheckedBeforeDeletion_data()
    {
        QTest::addColumn<bool>("pipelined");
        QTest::addColumn<QString>("listTwo"); // the reply to LIST 2
        QTest::newRow("another size, pipelined") << true << "S: +OK 2 9999";
        QTest::newRow("another size, one at a time") << false << "S: +OK 2 9999";
        // A refused LIST 2 is treated like a different size: S2 is not found, and S1 and S3 are
        // still deleted.
        QTest::newRow("LIST refused") << true << "S: -ERR no such message";
    }
    void sizeCheckedBeforeDeletion()
    {
        QFETCH(bool, pipelined);
        QFETCH(QString, listTwo);
        Core c;
        listMailbox(c, 3, true, {"a", "b", "c"});
        c.mark({"S1", "S2", "S3"});
        // All three checks come before any DELE, and message 2 gets no DELE.
        c.server.play(greeting() + login() + capa(pipelined) + uidl(3, {"a", "b", "c"}) +
                      list(1, 1234) + "C: LIST 2\n" + listTwo + "\n" + list(3, 3234) + dele(1) +
                      dele(3) + quit());
        const DeletionResult result = c.deleteMarked();
        QVERIFY2(c.server.failure().isEmpty(), qPrintable(c.server.failure()));
        QVERIFY(c.server.allPlayed());
        QVERIFY(result.committed);
        QCOMPARE(result.deletedCount, qint64(2));
        QCOMPARE(result.notFound.size(), 1);
        QCOMPARE(result.notFound[0].key, QStringLiteral("S2"));
        // Pipelined, the three LIST checks are all outstanding together. One at a time, never more
        // than one is waiting.
        QCOMPARE(c.server.mostLinesWaiting(), pipelined ? 3 : 1);
    }
};

// Runs the slots without a GUI application object. The moc include that follows supplies the
// Q_OBJECT code for a class declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_SessionCore)
#include "tst_sessioncore.moc"
