// Header retrieval and the deletion run through the main window, against
// the scripted POP3 server: the message boxes, the status line while they
// show, and the state the window is left in. The protocol itself is
// tested without a window (tst_sessioncore).

#include "FileSizeLimit.h"
#include "FilterListPath.h"
#include "HelpWindow.h"
#include "JunkCommands.h"
#include "ModalDialogs.h"
#include "PasswordForms.h"
#include "Pop3Session.h"
#include "ProtocolLog.h"
#include "SessionFixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace Pop3Script;

namespace {
const QString kHost = QStringLiteral("127.0.0.1");

// Text of the closing box of a Header run; for example fetched(3) gives "Fetched 3 Email
// header(s)". The tests expect it for an empty mailbox (0) and for a stopped run, where it comes
// first in a longer text.
QString fetched(qint64 n)
{
    return QStringLiteral("Fetched %1 Email header(s)").arg(n);
}

// Text of the summary box of a deletion run. deleted(0) is also expected when nothing was
// committed, as long as the run ended before QUIT went out.
QString deleted(qint64 n)
{
    return QStringLiteral("%1 Email(s) Deleted").arg(n);
}

// The warning shown before a deletion run, built from the number of marked rows. Lines are joined
// by CR LF, as in every box text these tests compare.
QString deletionQuestion(qint64 marked)
{
    return QStringLiteral("%1 Email(s) will be deleted from your Mailbox\r\nThis cannot be undone.")
        .arg(marked);
}

// The marks of the rows in their order, "U" for delete and "M" for keep.
QString marks(const MessageListModel &rows)
{
    // Reads the rows in model order; for example three rows with the first and third marked give
    // "UMU".
    QString out;
    for (const MessageRow &row : rows.rows())
        out += row.mark == kMarkDelete ? QLatin1Char('U') : QLatin1Char('M');
    return out;
}

// One character per row in model order, "1" for a selected row and "0" otherwise; for example only
// the first of three rows selected gives "100", which the double-click case of the deletion test
// expects.
QString selectedRows(const Desktop &d)
{
    QString out;
    for (int i = 0; i < d.messages->rowCount(); ++i)
        out += d.ListView1->selectionModel()->isRowSelected(i, {}) ? QLatin1Char('1')
                                                                   : QLatin1Char('0');
    return out;
}

// Runs body once, when the server receives line (before it answers it):
// the client is then waiting inside its session.
void whenServerReceives(SessionFixture &f, const QString &line, std::function<void()> body)
{
    // The flag sits in a shared_ptr because the lambda is copied into a connection that is never
    // removed. The flag, not a disconnect, keeps later matching lines from running body a second
    // time.
    auto done = std::make_shared<bool>(false);
    QObject::connect(&f.server, &FakePop3Server::lineReceived, &f.server,
                     [line, done, body = std::move(body)](const QString &received) {
                         // The match is on the whole line, so "DELE 1" fires only for that exact
                         // command and never for "DELE 10" or "DELE 1 extra".
                         if (*done || received != line)
                             return;
                         *done = true;
                         // Runs inside the lineReceived emission, before the scripted reply goes
                         // out, so body sees the window exactly as it is while the session waits.
                         body();
                     });
}

void clickHeader(QTreeView *view, int column)
{
    QHeaderView *header = view->header();
    // sectionViewportPosition is relative to the header's viewport and follows any horizontal
    // scrolling, so the click lands in the middle of the section that is shown.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The deletion run's size checks of messages listed by mailbox(), as
// LIST n at their current numbers.
QString sizeChecks(const QList<std::pair<qint64, qint64>> &currentAndListed)
{
    // Example: {{1, 2}, {3, 4}} gives list(1, 2234) and list(3, 4234). Each message is asked about
    // at its number now, and must show the size mailbox() gave it when it was listed, 1000 * n +
    // 234.
    QString s;
    for (const auto &[now, listed] : currentAndListed)
        s += list(now, 1000 * listed + 234);
    return s;
}

QString mailbox(qint64 count, const QStringList &ids = {})
{
    // A whole Header session: greeting, sign-in, CAPA, STAT with count * 1500 octets, UIDL with
    // the given ids (or uidl's own when none are given), one TOP and LIST pair per message, then
    // QUIT. For example mailbox(2) lists sizes 1234 and 2234.
    QString s = greeting() + login() + capa() + stat(count, count * 1500) + uidl(count, ids);
    for (qint64 n = 1; n <= count; ++n)
        s += top(n, header(n)) + list(n, 1000 * n + 234);
    return s + quit();
}
} // namespace

// Each private slot is a test that QtTest runs in declaration order. The helpers above the slots
// are plain private methods, so QtTest never runs them as tests. Each test builds its own
// SessionFixture, so no window or server state carries over from one test to the next.
class tst_SessionCommands : public QObject {
    Q_OBJECT
private:
    // Lists a mailbox through the Header command.
    void listMailbox(SessionFixture &f, qint64 count, const QStringList &ids = {})
    {
        // The script must be playing before the click. The click returns only after the session
        // and its boxes are done, as the prompt check right after it shows.
        f.server.play(mailbox(count, ids));
        ScriptedPrompts prompts;
        prompts.expect(fetched(count), BoxIcon::Information, BoxButtons::Ok,
                       QStringLiteral("Fetch Headers"));
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
        // Forgets the statuses this listing set, so a test's later checks see only what the
        // command under test does.
        f.statusAtCommand.clear();
    }

    // Runs Confirm with OK to the question; the run ends with its count
    // and no other box.
    void confirmDeletion(SessionFixture &f, qint64 marked, qint64 deletedCount)
    {
        ScriptedPrompts prompts;
        // OK must be given explicitly, because the question's default button is Cancel.
        prompts.expect(deletionQuestion(marked), BoxIcon::Warning,
                       BoxButtons::OkCancelDefaultCancel, "Delete EMail", BoxAnswer::Ok);
        prompts.expect(deleted(deletedCount), BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        f.desktop.cmdConfirm->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
    }

private Q_SLOTS:
    // These slots are defined after the class. The ones below are defined inside it.
    void signInNotOfferedSendsNoPassword();
    void serverThatSkipsItsProofIsReported();
    void signInFailureBoxes_data();
    void signInFailureBoxes();
    void protocolLogFailureReportedOnce();
    void keyringPasswordBeforeTheSession_data();
    void keyringPasswordBeforeTheSession();
    // Each way a retrieval can end: one box for each outcome (with the
    // status line while it shows; a wrong password's box offers the
    // settings), the rows and the window's state.
    void retrievalOutcomes_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("profileChange");
        // Each entry is "title|text" or "title|text|action". The action is the label of an extra
        // button on the box, such as "&Settings...".
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("statusAtFirstBox");
        QTest::addColumn<int>("rowCount");

        const QString settingsError = QStringLiteral("Email Setting Error|");
        const QString summary0 = QStringLiteral("Fetch Headers|") + fetched(0);
        // The status is already "Offline" when the summary shows: the session has ended before its
        // box.
        QTest::newRow("empty mailbox") << greeting() + login() + capa() + stat(0) + quit() << ""
                                       << QStringList{summary0} << "Offline" << 0;
        // No script is played and unusedPort points the profile at a port where nobody listens.
        // The %1 is filled in with the profile's port in the test body.
        QTest::newRow("connection failure")
            << ""
            << "no server"
            << QStringList{kHost + "|Unable to connect to Host.\r\nCheck Network Connection\r\n"
                                   "The connection to port %1 was refused. Are the Security and "
                                   "Port settings right for this server?"}
            << "Connect Error" << 0;
        // The box of a refused password carries the settings button, named in its third field.
        QTest::newRow("login failure")
            << greeting() +
                   "C: USER joe\nS: +OK\nC: PASS secret\nS: -ERR [AUTH] Authentication failed.\n"
            << ""
            << QStringList{kHost + "|Invalid Email UserID or Password\r\nSign-in method: "
                                   "USER/PASS\r\nThe server said: -ERR [AUTH] Authentication "
                                   "failed.|&Settings..."}
            << "Offline" << 0;
        // Both messages get a LIST but no TOP, and no row is kept, so the window ends with no
        // list.
        QTest::newRow("server without TOP")
            << greeting() + login() + capa() + stat(2) + uidl(2) +
                   "C: TOP 1 0\nS: -ERR Unknown command: TOP\n" + list(1, 100) +
                   "C: TOP 2 0\nS: -ERR Unknown command: TOP\n" + list(2, 100) + quit()
            << ""
            << QStringList{kHost + "|The server does not offer the TOP command, so Trawlet cannot "
                                   "read the headers without downloading the whole "
                                   "messages.\r\nThe server said: -ERR Unknown command: TOP"}
            << "Offline" << 0;
        // Message 1 was listed before the cut, so one row stays and the window ends in the
        // list-loaded state.
        QTest::newRow("server closes in the middle of a reply")
            << greeting() + login() + capa() + stat(2) + uidl(2) + top(1, header(1)) +
                   list(1, 500) + "C: TOP 2 0\nS: +OK\nS: From: half\nclose\n"
            << ""
            << QStringList{kHost + "|The server closed the connection while Trawlet waited for the "
                                   "reply to TOP."}
            << "Offline" << 1;
        // The box names 2 seconds, the same number this test passes to the fixture.
        QTest::newRow("server stalls")
            << greeting() + login() + capa() + "C: STAT\nstall\n"
            << ""
            << QStringList{kHost + "|The server did not answer STAT within 2 seconds.\r\nThe "
                                   "session has been ended."}
            << "Offline" << 0;
        QTest::newRow("-ERR greeting")
            << "S: -ERR too busy\nclose\n"
            << ""
            << QStringList{kHost + "|Unable to connect to Host.\r\nThe server turned the session "
                                   "away.\r\nThe server said: -ERR too busy"}
            << "Connect Error" << 0;
        // Settings errors are found before any connection; an empty script leads the body to check
        // that no connection was made.
        QTest::newRow("incomplete settings")
            << ""
            << "no password" << QStringList{settingsError + "Email Setting not configured"}
            << "Offline" << 0;
        // The password would carry a second command after the line break. The box comes before
        // anything is sent.
        QTest::newRow("line break in the password")
            << ""
            << "password with CR LF"
            << QStringList{settingsError + "The Email UserID or Password contains a line break or "
                                           "a NUL character and cannot be sent to the server."}
            << "Offline" << 0;
        QTest::newRow("STARTTLS refused")
            << greeting() + "C: CAPA\nS: +OK\nS: STLS\nS: .\nC: STLS\nS: -ERR not now\nclose\n"
            << "STARTTLS"
            << QStringList{kHost + "|The server refused STARTTLS, so the password was not "
                                   "sent.\r\nThe server said: -ERR not now"}
            << "Offline" << 0;
        // The dial result 680 is the code shown in the box; the two look-up rows below replace it
        // with their own.
        QTest::newRow("dial-up failure")
            << ""
            << "dial-up fails" << QStringList{"Dialup Error|680: No Dialtone"} << "Dial Error" << 0;
        // A failed look-up of the entry is said first, then the code.
        QTest::newRow("dial-up entry not found")
            << ""
            << "dial-up entry not found"
            << QStringList{"Entry not found|Modem not found in Dialup Entries.\r\nPlease check "
                           "and try again.",
                           "Trawlet 3.1|Dialup connection failed.",
                           "Dialup Error|623: Cannot Find Phonebook Entry"}
            << "Dial Error" << 0;
        QTest::newRow("dial-up look-up fails")
            << ""
            << "dial-up look-up fails"
            << QStringList{"Trawlet 3.1|Dialup connection failed.",
                           "Dialup Error|621: Cannot Open Phonebook"}
            << "Dial Error" << 0;
    }
    void retrievalOutcomes()
    {
        QFETCH(QString, script);
        QFETCH(QString, profileChange);
        QFETCH(QStringList, boxes);
        QFETCH(QString, statusAtFirstBox);
        QFETCH(int, rowCount);

        // Built with 2, matching the 2 seconds named in the stall row's box.
        SessionFixture f(2);
        // An empty script means the server must see no connection at all, which is checked at the
        // end.
        if (!script.isEmpty())
            f.server.play(script);
        if (profileChange == QLatin1String("no server"))
            f.unusedPort();
        else if (profileChange == QLatin1String("no password"))
            f.profiles.settings.EmailPassword.clear();
        else if (profileChange == QLatin1String("password with CR LF"))
            f.profiles.settings.EmailPassword = QStringLiteral("secret\r\nDELE 1");
        else if (profileChange == QLatin1String("STARTTLS"))
            f.profiles.settings.Security = QStringLiteral("STARTTLS");
        else if (profileChange.startsWith(QLatin1String("dial-up"))) {
            // Every dial-up row dials the entry "Modem". The look-up rows also set how finding the
            // entry fails, and the code that goes with it.
            f.profiles.settings.DialupConnection = QStringLiteral("Modem");
            f.dialup.result = 680;
            if (profileChange == QLatin1String("dial-up entry not found")) {
                f.dialup.result = 623;
                f.dialup.lookupResult = DialLookup::EntryNotFound;
            } else if (profileChange == QLatin1String("dial-up look-up fails")) {
                f.dialup.result = 621;
                f.dialup.lookupResult = DialLookup::Failed;
            }
        }

        ScriptedPrompts prompts;
        QString seenStatus;
        for (int i = 0; i < boxes.size(); ++i) {
            // section with no end index takes all the rest, so an entry without a third field
            // gives an empty action. For example "Fetch Headers|Fetched 0 Email header(s)" yields
            // that title, that text and no action.
            const QString title = boxes[i].section(QLatin1Char('|'), 0, 0);
            QString text = boxes[i].section(QLatin1Char('|'), 1, 1);
            const QString action = boxes[i].section(QLatin1Char('|'), 2);
            if (text.contains(QLatin1String("%1")))
                text = text.arg(f.profiles.settings.Port);
            const bool summary = title == QLatin1String("Fetch Headers");
            // Only the summary and the missing-entry box are informational; every other box in
            // these rows is Critical.
            const BoxIcon icon = summary || title == QLatin1String("Entry not found")
                                     ? BoxIcon::Information
                                     : BoxIcon::Critical;
            // Only the first box records the status line while it shows; later boxes are matched
            // on text, icon, buttons and title alone.
            if (i == 0)
                prompts.expect(text, icon, BoxButtons::Ok, title, BoxAnswer::Ok,
                               [&] { seenStatus = f.status(); });
            else
                prompts.expect(text, icon, BoxButtons::Ok, title);
            // Attaches the action to the expectation just added; an empty action stands for a box
            // with no extra button.
            prompts.withAction(action);
        }
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QCOMPARE(seenStatus, statusAtFirstBox);
        QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
        QVERIFY(f.server.allPlayed());
        QCOMPARE(f.rows().rowCount(), rowCount);
        QCOMPARE(f.status(), QStringLiteral("Offline"));
        // After any outcome the progress bar must be back to zero, whatever the session reached.
        QCOMPARE(f.desktop.Progress->value(), 0);
        // Any row left means the list-loaded state; no row means the no-list state, both as the
        // fixture defines them.
        QVERIFY(rowCount > 0 ? f.listLoaded() : f.noList());
        if (profileChange.startsWith(QLatin1String("dial-up"))) {
            // Exactly one dial and one hang-up, also when dialling failed.
            QCOMPARE(f.dialup.dialled, QStringList{"Modem"});
            QCOMPARE(f.dialup.hangUps, 1);
        }
        if (script.isEmpty())
            QCOMPARE(f.server.connections(), 0);
        if (profileChange.startsWith(QLatin1String("no password")) ||
            profileChange.startsWith(QLatin1String("password")))
            QVERIFY(f.dialup.dialled.isEmpty());
    }

    void headerWithDialUpHangsUpAtTheEnd()
    {
        SessionFixture f;
        f.profiles.settings.DialupConnection = QStringLiteral("Modem");
        // The hang-up is checked after the summary, so it must come once the whole Header run is
        // over, success included.
        listMailbox(f, 1);
        QCOMPARE(f.dialup.dialled, QStringList{"Modem"});
        QCOMPARE(f.dialup.hangUps, 1);
    }

    void clearListQuestion()
    {
        SessionFixture f;
        listMailbox(f, 2);
        // The list-loaded state keeps Header off; a listed mailbox left over
        // with Header on is asked about first.
        f.desktop.cmdHeader->setEnabled(true);
        {
            ScriptedPrompts prompts;
            prompts.expect(
                "Items in the List have not been updated to the server.\r\nOK to clear the List?",
                BoxIcon::Question, BoxButtons::YesNo, "Clear List", BoxAnswer::No);
            f.desktop.cmdHeader->click();
            VERIFY_PROMPTS(prompts);
            QCOMPARE(f.rows().rowCount(), 2);
        }
        f.server.play(mailbox(1));
        ScriptedPrompts prompts;
        prompts.expect(
            "Items in the List have not been updated to the server.\r\nOK to clear the List?",
            BoxIcon::Question, BoxButtons::YesNo, "Clear List", BoxAnswer::Yes);
        // Yes clears the old two rows before the new one-message listing, so the counters start
        // from that listing alone.
        prompts.expect(fetched(1), BoxIcon::Information, BoxButtons::Ok, "Fetch Headers");
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QCOMPARE(f.rows().rowCount(), 1);
        QCOMPARE(f.labels(), QStringLiteral("Delete 0,Fetch 1,Total 1"));
    }

    // Marked rows are found again by unique id, also after another client
    // removed a message in between; nothing unmarked is deleted.
    // A committed run empties the list; the summary shows with the status
    // "Offline".
    void deletionEmptiesTheList()
    {
        SessionFixture f;
        listMailbox(f, 4, {"a", "b", "c", "d"});
        // Row indexes follow the first listing's order a, b, c, d.
        f.rows().setMark(1, kMarkDelete); // b
        f.rows().setMark(3, kMarkDelete); // d
        // "a" was removed by another client: b, c, d are now 1, 2, 3.
        f.server.play(greeting() + login() + capa() + uidl(3, {"b", "c", "d"}) +
                      sizeChecks({{1, 2}, {3, 4}}) + dele(1) + dele(3) + quit());
        ScriptedPrompts prompts;
        prompts.expect(deletionQuestion(2), BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel,
                       "Delete EMail", BoxAnswer::Ok);
        prompts.expect(deleted(2), BoxIcon::Information, BoxButtons::Ok, "Delete Mail",
                       BoxAnswer::Ok, [&] { QCOMPARE(f.status(), QStringLiteral("Offline")); });
        f.desktop.cmdConfirm->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
        QVERIFY(f.server.allPlayed());
        QCOMPARE(f.rows().rowCount(), 0);
        // All three counters go to zero together with the rows.
        QCOMPARE(f.labels(), QStringLiteral("Delete 0,Fetch 0,Total 0"));
        QVERIFY(f.noList());
    }

    void skipsMarkedMessagesThatAreGone()
    {
        SessionFixture f;
        listMailbox(f, 3, {"a", "b", "c"});
        f.rows().setMark(0, kMarkDelete);
        f.rows().setMark(2, kMarkDelete);
        // Only b is left, and it is not marked, so no LIST or DELE may follow UIDL: the script
        // goes straight to QUIT.
        f.server.play(greeting() + login() + capa() + uidl(1, {"b"}) + quit());
        ScriptedPrompts prompts;
        prompts.expect(deletionQuestion(2), BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel,
                       "Delete EMail", BoxAnswer::Ok);
        // The summary counts 0 and comes first; the box naming the vanished rows follows it, each
        // row given as sender and subject.
        prompts.expect(deleted(0), BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        prompts.expect(
            "2 marked Email(s) were not deleted because they are no longer on the server as "
            "listed:\r\n"
            "Sender 1 <s1@example.org> - Message 1\r\nSender 3 <s3@example.org> - Message 3",
            BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        f.desktop.cmdConfirm->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
    }

    // A refused DELE is named in the second box, and its row stays listed
    // and marked for another try, whether the commands went ahead or not.
    void refusedDeletionKeepsItsRow_data()
    {
        QTest::addColumn<bool>("pipelined");
        QTest::newRow("pipelined") << true;
        QTest::newRow("one at a time") << false;
    }
    void refusedDeletionKeepsItsRow()
    {
        QFETCH(bool, pipelined);
        SessionFixture f;
        listMailbox(f, 2);
        f.rows().setMark(0, kMarkDelete);
        f.rows().setMark(1, kMarkDelete);
        // dele(1, false) refuses message 1, while message 2 is accepted. capa(pipelined) decides
        // whether the client may send its commands without waiting for each reply.
        f.server.play(greeting() + login() + capa(pipelined) + uidl(2) +
                      sizeChecks({{1, 1}, {2, 2}}) + dele(1, false) + dele(2) + quit());
        ScriptedPrompts prompts;
        prompts.expect(deletionQuestion(2), BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel,
                       "Delete EMail", BoxAnswer::Ok);
        prompts.expect(deleted(1), BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        prompts.expect("1 marked Email(s) were not deleted because the server refused:\r\n"
                       "Sender 1 <s1@example.org> - Message 1",
                       BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        f.desktop.cmdConfirm->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
        QCOMPARE(f.rows().rowCount(), 1);
        // The row left is the refused first message, keyed S1, with its mark kept for another run.
        QCOMPARE(f.rows().row(0).key, QStringLiteral("S1"));
        QCOMPARE(f.rows().row(0).mark, kMarkDelete);
        QCOMPARE(f.labels(), QStringLiteral("Delete 1,Fetch 0,Total 1"));
        QVERIFY(f.listLoaded());
    }

    // Nothing is committed unless QUIT got +OK, and the rows keep their
    // marks, so Confirm can be tried again. A run that ended before QUIT
    // reports 0; once QUIT went out after an accepted DELE, no count is
    // known, and the one box says what to do instead.
    void uncommittedRunKeepsTheList_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QStringList>("failureBox");
        QTest::addColumn<bool>("countKnown");
        // Appended where QUIT went out after an accepted DELE, since the server may then have
        // deleted messages without the client knowing.
        const QString mayHave = QStringLiteral("\r\nThe server may have deleted some of the marked "
                                               "messages; list the mailbox again to see.");
        // DELE went out but QUIT never did, so the server deleted nothing and the summary can say
        // 0.
        QTest::newRow("connection lost before DELE's reply")
            << QString("C: DELE 1\nclose\n")
            << QStringList{kHost, "The server closed the connection while Trawlet waited for the "
                                  "reply to DELE."}
            << true;
        QTest::newRow("connection lost before QUIT's reply")
            << QString(dele(1) + "close\n")
            << QStringList{kHost, "The server closed the connection while Trawlet waited for the "
                                  "reply to QUIT." +
                                      mayHave}
            << false;
        QTest::newRow("QUIT refused")
            << QString(dele(1) + quit(false))
            << QStringList{kHost, "The server did not accept QUIT." + mayHave +
                                      "\r\nThe server said: -ERR cannot remove messages"}
            << false;
        // An empty ending tells the body to script a refused password. This row expects no
        // Critical box, only the question and a count of 0.
        QTest::newRow("login failure") << QString() << QStringList{} << true;
        QTest::newRow("connection failure")
            << QString("no server")
            << QStringList{kHost, "Unable to connect to Host.\r\nCheck Network Connection\r\nThe "
                                  "connection to port %1 was refused. Are the Security and Port "
                                  "settings right for this server?"}
            << true;
    }
    void uncommittedRunKeepsTheList()
    {
        QFETCH(QString, ending);
        QFETCH(QStringList, failureBox);
        QFETCH(bool, countKnown);
        SessionFixture f;
        listMailbox(f, 2);
        f.rows().setMark(0, kMarkDelete);
        // Three kinds of ending: no server listening, a refused sign-in, or a session that reaches
        // its one size check and then plays the row's ending.
        if (ending == QLatin1String("no server"))
            f.unusedPort();
        else if (ending.isEmpty())
            f.server.play(greeting() + "C: USER joe\nS: +OK\nC: PASS secret\nS: -ERR no\n");
        else
            f.server.play(greeting() + login() + capa() + uidl(2) + sizeChecks({{1, 1}}) + ending);
        ScriptedPrompts prompts;
        prompts.expect(deletionQuestion(1), BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel,
                       "Delete EMail", BoxAnswer::Ok);
        if (!failureBox.isEmpty())
            prompts.expect(failureBox[1].contains(QLatin1String("%1"))
                               ? failureBox[1].arg(f.profiles.settings.Port)
                               : failureBox[1],
                           BoxIcon::Critical, BoxButtons::Ok, failureBox[0]);
        if (countKnown)
            prompts.expect(deleted(0), BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        f.desktop.cmdConfirm->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
        // Both rows, the mark on the first and a delete count of 1 survive, so Confirm can run
        // again unchanged.
        QCOMPARE(f.rows().rowCount(), 2);
        QCOMPARE(f.rows().row(0).mark, kMarkDelete);
        QCOMPARE(f.rows().deleteCount(), qint64(1));
        QCOMPARE(f.status(), QStringLiteral("Offline"));
        QVERIFY(f.listLoaded());
    }

    void nothingSentWithoutConfirmation()
    {
        SessionFixture f;
        listMailbox(f, 2);
        {
            ScriptedPrompts prompts;
            prompts.expect("No message has been selected for deletion", BoxIcon::Information,
                           BoxButtons::Ok, "Delete Email");
            // With no mark the run is refused before any question.
            f.desktop.cmdConfirm->click();
            VERIFY_PROMPTS(prompts);
        }
        f.rows().setMark(1, kMarkDelete);
        // Dial-up is turned on before the cancelled question and the settings error, so an empty
        // dialled list shows neither of them dialled.
        f.profiles.settings.DialupConnection = QStringLiteral("Modem");
        {
            ScriptedPrompts prompts;
            prompts.expect(deletionQuestion(1), BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel,
                           "Delete EMail", BoxAnswer::Cancel);
            f.desktop.cmdConfirm->click();
            VERIFY_PROMPTS(prompts);
        }
        // A missing host is caught only after the question is answered, so here the settings error
        // replaces the question.
        f.profiles.settings.EmailHost.clear();
        {
            ScriptedPrompts prompts;
            prompts.expect("Email Setting not configured", BoxIcon::Critical, BoxButtons::Ok,
                           "Email Setting Error");
            f.desktop.cmdConfirm->click();
            VERIFY_PROMPTS(prompts);
        }
        QCOMPARE(f.server.connections(), 1); // the listing only
        QCOMPARE(f.dialup.dialled, QStringList{});
        QCOMPARE(f.rows().rowCount(), 2);
        QVERIFY(f.listLoaded());
    }

    // Nothing the user does while a deletion run waits changes a mark or
    // the selection: the list always shows what the run will delete.
    void marksAndSelectionHeldDuringDeletion()
    {
        SessionFixture f;
        listMailbox(f, 3);
        // A sender list that picks out message 1, should it be applied.
        QDir().mkpath(AppPaths::dataDir());
        QFile list(FilterListPath(QStringLiteral("Home"), kSenderListSuffix));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("Sender 1\r\n");
        list.close();
        f.desktop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.desktop));
        QItemSelectionModel *selection = f.desktop.ListView1->selectionModel();
        const auto selectRow = [&](int row, QItemSelectionModel::SelectionFlags how) {
            selection->select(f.rows().index(row, 0), how | QItemSelectionModel::Rows);
        };
        // Rows 0 and 1 are selected and marked by Delete. Only row 1 is then left selected, so the
        // state to keep is marks "UUM" and selection "010".
        selectRow(0, QItemSelectionModel::ClearAndSelect);
        selectRow(1, QItemSelectionModel::Select);
        f.desktop.cmdDelete->click();
        selectRow(1, QItemSelectionModel::ClearAndSelect);
        QCOMPARE(f.labels(), QStringLiteral("Delete 2,Fetch 1,Total 3"));

        f.server.play(greeting() + login() + capa() + uidl(3) + sizeChecks({{1, 1}, {2, 2}}) +
                      dele(1) + dele(2) + quit());
        QStringList changed;
        whenServerReceives(f, QStringLiteral("DELE 1"), [&] {
            Desktop &d = f.desktop;
            // A single string of marks, selection and counter labels, so that any change made by
            // an attempt shows in one comparison.
            const auto state = [&] {
                return marks(f.rows()) + QLatin1Char('/') + selectedRows(d) + QLatin1Char('/') +
                       f.labels();
            };
            // Taken before any attempt, so the double-click hits row 0 wherever the list was
            // scrolled.
            const QRect row0 = d.ListView1->visualRect(f.rows().index(0, 1));
            const std::pair<const char *, std::function<void()>> attempts[] = {
                {"cmdToggle", [&] { d.cmdToggle->click(); }},
                {"cmdFetch", [&] { d.cmdFetch->click(); }},
                {"cmdDelete", [&] { d.cmdDelete->click(); }},
                {"mnuToggle", [&] { d.mnuToggle->trigger(); }},
                {"mnuFetch", [&] { d.mnuFetch->trigger(); }},
                {"mnuDelete", [&] { d.mnuDelete->trigger(); }},
                {"space bar", [&] { QTest::keyClick(d.ListView1, Qt::Key_Space); }},
                {"double-click",
                 [&] {
                     QTest::mouseDClick(d.ListView1->viewport(), Qt::LeftButton, {}, row0.center());
                 }},
                {"mnuSelectAll", [&] { d.mnuSelectAll->trigger(); }},
                {"cmdSender", [&] { d.cmdSender->click(); }},
                {"mnuApplySenderList", [&] { d.mnuApplySenderList->trigger(); }},
                {"cmdSubject", [&] { d.cmdSubject->click(); }},
                {"mnuApplySubjectList", [&] { d.mnuApplySubjectList->trigger(); }},
            };
            for (const auto &[name, attempt] : attempts) {
                // The double-click's first press selects its row as any
                // click does; only what it does beyond that counts.
                const QString expected =
                    QLatin1String(name) == QLatin1String("double-click")
                        ? marks(f.rows()) + QStringLiteral("/100/") + f.labels()
                        : state();
                attempt();
                if (state() != expected)
                    changed << QLatin1String(name) + QStringLiteral(": ") + state();
            }
        });
        // The run starts from inside the click, and the hook above fires while it waits on DELE 1.
        confirmDeletion(f, 2, 2);
        QVERIFY(f.server.allPlayed());
        QCOMPARE(changed, QStringList());
        QVERIFY(f.noList());
        // Exit must be available again once the run is over.
        QVERIFY(f.desktop.cmdExit->isEnabled());
    }

    // Sorting is held while a retrieval lists rows, by the Sort menu and
    // by the column headers: each row keeps its own message's texts. The
    // counter labels wait for the end of the retrieval.
    void sortingHeldDuringRetrieval()
    {
        SessionFixture f;
        f.desktop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.desktop));
        // Message 1 gets the later sender in the alphabet and message 2 the earlier one, so any
        // sort by sender during the run would swap them.
        QStringList first = header(1), second = header(2);
        first[0] = QStringLiteral("From: zed@example.org");
        second[0] = QStringLiteral("From: amy@example.org");
        f.server.play(greeting() + login() + capa() + stat(3) + uidl(3) + top(1, first) +
                      list(1, 1000) + top(2, second) + list(2, 2000) + top(3, header(3)) +
                      list(3, 3000) + quit());
        QString labelsDuring;
        // Fires after TOP 1, LIST 1 and TOP 2 have come in, so the model holds some rows, and the
        // row for message 2 is still waiting for its size.
        whenServerReceives(f, QStringLiteral("LIST 2"), [&] {
            Desktop &d = f.desktop;
            labelsDuring = f.labels();
            // Triggers every entry of the Sort menu in turn, then every column header, while rows
            // are still being added.
            for (QAction *order : d.mnuSort->actions())
                order->trigger();
            for (int column = 0; column < MessageListModel::ColumnCount; ++column)
                clickHeader(d.ListView1, column);
        });
        ScriptedPrompts prompts;
        prompts.expect(fetched(3), BoxIcon::Information, BoxButtons::Ok, "Fetch Headers");
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
        // Total already comes from STAT while Fetch still shows 0; the counters are only filled in
        // at the end.
        QCOMPARE(labelsDuring, QStringLiteral("Delete 0,Fetch 0,Total 3"));
        const QString senders[] = {QStringLiteral("zed@example.org"),
                                   QStringLiteral("amy@example.org"),
                                   QStringLiteral("Sender 3 <s3@example.org>")};
        for (int i = 0; i < 3; ++i) {
            const MessageRow &row = f.rows().row(i);
            QCOMPARE(row.key, QStringLiteral("S%1").arg(i + 1));
            QCOMPARE(row.sender, senders[i]);
            // The sizes come from the LIST replies of the script, 1000, 2000 and 3000, and must
            // stay with their own rows.
            QCOMPARE(row.octets, qint64(1000 * (i + 1)));
            QCOMPARE(row.uid, QStringLiteral("uid-%1").arg(i + 1));
        }
        QCOMPARE(f.labels(), QStringLiteral("Delete 0,Fetch 3,Total 3"));
        // Afterwards the headers sort again.
        clickHeader(f.desktop.ListView1, MessageListModel::SenderColumn);
        // Sorting by sender puts amy's row, keyed S2, first.
        QCOMPARE(f.rows().row(0).key, QStringLiteral("S2"));
    }

    // No command that opens a modal window or box can be used while a
    // session waits: its own event loop would hold the session's wait.
    // The session here ends by its time-out, with nothing holding it.
    void noModalWindowDuringSession()
    {
        // Built with 2, so the stalled DELE ends by its time-out after 2 seconds.
        SessionFixture f(2);
        listMailbox(f, 2);
        f.rows().setMark(0, kMarkDelete);
        // A client program is set, then the controls are refreshed, so cmdClient is one of the
        // commands tried.
        f.profiles.settings.EmailClient = QStringLiteral("mailer");
        f.desktop.refreshProfileControls();
        f.server.play(greeting() + login() + capa() + uidl(2) + sizeChecks({{1, 1}}) +
                      "C: DELE 1\nstall\n");
        QStringList opened;
        QTimer watch;
        // Every 10 ms any modal QDialog is recorded by object name and rejected, so a wrongly
        // opened window shows in the list without stopping the test.
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                opened << dialog->objectName();
                dialog->reject();
            }
        });
        watch.start(10);
        whenServerReceives(f, QStringLiteral("DELE 1"), [&] {
            Desktop &d = f.desktop;
            d.cmdFind->click();
            d.mnuFind->trigger();
            d.mnuSenderList->trigger();
            d.mnuSubjectList->trigger();
            d.mnuProfile->trigger();
            d.mnuAbout->trigger();
            d.mnuHelpContent->trigger();
            d.mnuDeletedMessages->trigger();
            // Exit is among the attempts: it must not close the window or open a question while
            // the session runs.
            d.cmdExit->click();
            d.cmdClient->click();
        });
        ScriptedPrompts prompts;
        prompts.expect(deletionQuestion(1), BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel,
                       "Delete EMail", BoxAnswer::Ok);
        prompts.expect("The server did not answer DELE within 2 seconds.\r\nThe session has "
                       "been ended.",
                       BoxIcon::Critical, BoxButtons::Ok, kHost);
        // QUIT never went out, so the count is known to be 0.
        prompts.expect(deleted(0), BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        f.desktop.cmdConfirm->click();
        VERIFY_PROMPTS(prompts);
        QCOMPARE(opened, QStringList());
        // The help window is not a modal dialog, so it is checked separately: none may have been
        // created.
        QVERIFY(!HelpWindow::instance());
        QCOMPARE(f.rows().rowCount(), 2);
        QVERIFY(f.listLoaded());
        // These commands must be back on once the session has ended.
        QVERIFY(f.desktop.cmdFind->isEnabled() && f.desktop.mnuAbout->isEnabled() &&
                f.desktop.cmdClient->isEnabled());
    }

    // Stop ends a retrieval as the time-out does, without its box: the
    // rows listed so far stay, nothing more is sent.
    void stopKeepsTheRowsListed_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Esc") << "Esc";
        QTest::newRow("File menu") << "mnuStop";
        QTest::newRow("status bar button") << "cmdStop";
        QTest::newRow("status bar button by keyboard") << "keyboard";
    }
    void stopKeepsTheRowsListed()
    {
        QFETCH(QString, way);
        SessionFixture f;
        Desktop &d = f.desktop;
        d.show();
        d.activateWindow();
        // The window must be active for the Esc key and the keyboard Tab focus to reach it.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // Stop is offered only during a session: hidden and disabled before one.
        QVERIFY(d.cmdStop->isHidden());
        QVERIFY(!d.mnuStop->isEnabled());
        f.server.play(greeting() + login() + capa() + stat(3) + uidl(3) + top(1, header(1)) +
                      list(1, 1000) + top(2, header(2)) + list(2, 2000) + "C: TOP 3 0\nstall\n");
        bool offered = false;
        whenServerReceives(f, QStringLiteral("TOP 3 0"), [&] {
            offered = d.cmdStop->isVisible() && d.mnuStop->isEnabled();
            // It fits the status bar beside the other fields.
            const QRect stop = d.cmdStop->geometry();
            // The button must lie inside the central widget, must not overlap the progress bar or
            // the connection label, and must take Tab focus.
            offered = offered && d.centralWidget()->rect().contains(stop) &&
                      !stop.intersects(d.Progress->geometry()) &&
                      !stop.intersects(d.lblConnectStatus->geometry()) &&
                      (d.cmdStop->focusPolicy() & Qt::TabFocus);
            if (way == QLatin1String("Esc")) {
                QTest::keyClick(d.ListView1, Qt::Key_Escape);
            } else if (way == QLatin1String("mnuStop")) {
                d.mnuStop->trigger();
            } else if (way == QLatin1String("cmdStop")) {
                QTest::mouseClick(d.cmdStop, Qt::LeftButton);
            } else {
                // TabFocusReason gives the button focus as the keyboard would, and Space then
                // presses it.
                d.cmdStop->setFocus(Qt::TabFocusReason);
                QTest::keyClick(d.cmdStop, Qt::Key_Space);
            }
        });
        ScriptedPrompts prompts;
        // Two TOP and LIST pairs were done before the stop, so the summary counts 2 and adds the
        // stop line.
        prompts.expect(fetched(2) + "\r\nStopped: 2 of 3 messages were listed.",
                       BoxIcon::Information, BoxButtons::Ok, "Fetch Headers");
        d.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
        QVERIFY(offered);
        // The log ends with TOP 3 0: no QUIT follows, so the stop sends nothing more.
        QCOMPARE(f.server.received(),
                 (QStringList{"USER joe", "PASS secret", "CAPA", "STAT", "UIDL", "TOP 1 0",
                              "LIST 1", "TOP 2 0", "LIST 2", "TOP 3 0"}));
        QCOMPARE(f.rows().rowCount(), 2);
        QCOMPARE(f.rows().row(1).octets, qint64(2000));
        // Total follows the rows kept, 2, not the 3 given by STAT.
        QCOMPARE(f.labels(), QStringLiteral("Delete 0,Fetch 2,Total 2"));
        QCOMPARE(f.status(), QStringLiteral("Offline"));
        QVERIFY(f.listLoaded());
        QVERIFY(d.cmdStop->isHidden());
        QVERIFY(!d.mnuStop->isEnabled());
    }

    // The question before a deletion run says what goes: how many, that
    // it cannot be undone, and each message in the details. Enter and Esc
    // answer Cancel, so a key pressed too soon deletes nothing.
    void deletionQuestionSaysWhatGoes()
    {
        SessionFixture f;
        listMailbox(f, 3);
        f.rows().setMark(0, kMarkDelete);
        f.rows().setMark(2, kMarkDelete);
        {
            ScriptedPrompts prompts;
            prompts.expect(deletionQuestion(2), BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel,
                           "Delete EMail", BoxAnswer::Cancel);
            f.desktop.cmdConfirm->click();
            VERIFY_PROMPTS(prompts);
            // The details hold one line per marked row, given as sender and subject.
            QCOMPARE(prompts.requests().first().details,
                     QStringLiteral("Sender 1 <s1@example.org> - Message 1\r\n"
                                    "Sender 3 <s3@example.org> - Message 3"));
        }
        // The box itself, answered by a key.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            bool closedByKey = false;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QString details;
            // This time the real box opens. The handler presses the key, notes whether the box
            // closed, and rejects it if it did not, so the loop never hangs.
            whenModalOpens<QMessageBox>([&](QMessageBox *box) {
                icon = box->icon();
                details = box->detailedText();
                QTest::keyClick(box, key);
                closedByKey = !box->isVisible();
                if (!closedByKey)
                    box->reject();
            });
            f.desktop.cmdConfirm->click();
            // Return and Enter close the box as Escape does; the marks and the single connection
            // checked below show that no key deleted anything.
            QVERIFY(closedByKey);
            QCOMPARE(icon, QMessageBox::Warning);
            QVERIFY2(details.contains(QLatin1String("Message 3")), qPrintable(details));
        }
        QCOMPARE(f.server.connections(), 1); // the listing only
        // The marks set above, message 1 and message 3, are still there after all four answers.
        QCOMPARE(marks(f.rows()), QStringLiteral("UMU"));
        QVERIFY(f.listLoaded());
    }

    // The box of a refused password opens the profile's settings, where
    // the password is mended.
    void wrongPasswordOpensTheSettings()
    {
        SessionFixture f;
        f.server.play(greeting() + "C: USER joe\nS: +OK\nC: PASS secret\nS: -ERR wrong\n");
        QString opened;
        // Catches the settings dialog opened by the box's action and records its object name.
        whenModalOpens<QDialog>([&](QDialog *dialog) {
            opened = dialog->objectName();
            dialog->reject();
        });
        ScriptedPrompts prompts;
        prompts
            .expect(QStringLiteral("Invalid Email UserID or Password\r\nSign-in method: "
                                   "USER/PASS\r\nThe server said: -ERR wrong"),
                    BoxIcon::Critical, BoxButtons::Ok, kHost, BoxAnswer::Action)
            .withAction(QStringLiteral("&Settings..."));
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QCOMPARE(opened, QStringLiteral("frmSetting"));
        QVERIFY(f.noList());
    }

    // After a retrieval the keys work on the list at once: it has the
    // focus, its first row is current, and Tab passes the toolbar by.
    void listHasTheFocusAfterARetrieval()
    {
        SessionFixture f;
        Desktop &d = f.desktop;
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        listMailbox(f, 3);
        QCOMPARE(QApplication::focusWidget(), d.ListView1);
        QCOMPARE(d.ListView1->currentIndex().row(), 0);
        // Space on the current row marks it, so the first of three rows gives "UMM".
        QTest::keyClick(d.ListView1, Qt::Key_Space);
        QCOMPARE(marks(f.rows()), QStringLiteral("UMM"));
        for (int i = 0; i < 10; ++i) {
            // Ten Tab presses from wherever the focus is, each checked for a tool button.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QVERIFY2(!qobject_cast<QToolButton *>(focus), qPrintable(focus->objectName()));
        }
    }

    // A stopped deletion run sends no QUIT, so the server deletes nothing;
    // the rows and marks stay for another try. Once QUIT is on its way the
    // server may be deleting already, and Stop no longer ends the run.
    void stoppedDeletionDeletesNothing_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("stopAt");
        QTest::addColumn<int>("deletedCount");
        // The stop comes while DELE 2 waits, so QUIT never goes out and the run reports 0.
        QTest::newRow("while DELE waits")
            << QString(dele(1) + "C: DELE 2\nstall\n") << "DELE 2" << 0;
        // The stop comes only when QUIT arrives, so the run goes on and both deletions count.
        QTest::newRow("after QUIT was sent") << QString(dele(1) + dele(2) + quit()) << "QUIT" << 2;
    }
    void stoppedDeletionDeletesNothing()
    {
        QFETCH(QString, ending);
        QFETCH(QString, stopAt);
        QFETCH(int, deletedCount);
        SessionFixture f;
        listMailbox(f, 3);
        f.rows().setMark(0, kMarkDelete);
        f.rows().setMark(1, kMarkDelete);
        f.server.play(greeting() + login() + capa() + uidl(3) + sizeChecks({{1, 1}, {2, 2}}) +
                      ending);
        whenServerReceives(f, stopAt, [&] { f.desktop.mnuStop->trigger(); });
        confirmDeletion(f, 2, deletedCount);
        // The listing session sent one QUIT. A stopped run adds none, making 1, while the run that
        // reached QUIT adds a second.
        QCOMPARE(f.server.received().count("QUIT"), deletedCount > 0 ? 2 : 1);
        if (deletedCount == 0) {
            // The two marks, the Delete 2 counter and the single unmarked row all stay for another
            // run.
            QCOMPARE(marks(f.rows()), QStringLiteral("UUM"));
            QCOMPARE(f.labels(), QStringLiteral("Delete 2,Fetch 1,Total 3"));
            QCOMPARE(f.status(), QStringLiteral("Offline"));
            QVERIFY(f.listLoaded());
        } else {
            QCOMPARE(f.rows().rowCount(), 0);
            QVERIFY(f.noList());
        }
    }

    // Closing the main window while a session waits ends the wait at once;
    // no second session can start meanwhile.
    void closingTheWindowCancelsTheSession()
    {
        SessionFixture f;
        f.server.play(greeting() + login() + capa() + "C: STAT\nstall\n");
        bool checked = false;
        QObject::connect(&f.server, &FakePop3Server::lineReceived, &f.server,
                         [&](const QString &line) {
                             if (line != QLatin1String("STAT"))
                                 return;
                             // Runs 50 ms after STAT arrives, from the event loop while the
                             // session waits on the stalled reply.
                             QTimer::singleShot(50, &f.desktop, [&] {
                                 QVERIFY(!f.desktop.cmdHeader->isEnabled());
                                 QVERIFY(!f.desktop.cboProfile->isEnabled());
                                 QVERIFY(!f.desktop.mnuProfile->isEnabled());
                                 // Called directly, past the disabled button; connections staying
                                 // at 1 shows it started nothing.
                                 f.desktop.sessionCommands()->onHeader(); // refused: one runs
                                 checked = true;
                                 // Closing must end the wait at once, without the stall ever being
                                 // answered.
                                 f.desktop.close();
                             });
                         });
        // The expectation list is empty, so any box at all fails the test.
        ScriptedPrompts prompts; // no box at all
        f.desktop.show();
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY(checked);
        QCOMPARE(f.server.connections(), 1);
        QVERIFY(!f.desktop.sessionCommands()->running());
    }

    // With a protocol log, the Header command's session is logged, the
    // password masked.
    void headerLogsTheSession()
    {
        SessionFixture f;
        QTemporaryDir dir;
        QString problem;
        // The log lives until the test ends, longer than the session that writes to it through the
        // raw pointer below.
        const std::unique_ptr<ProtocolLog> log =
            ProtocolLog::open(dir.filePath(QStringLiteral("pop3.log")), &problem);
        QVERIFY2(log, qPrintable(problem));
        f.services.protocolLog = log.get();
        listMailbox(f, 2);
        QFile file(log->path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains(" C: USER joe\n"));
        // The password's place is filled with asterisks, and nothing in the whole file may hold
        // it.
        QVERIFY(text.contains(" C: PASS ********\n"));
        QVERIFY(text.contains(" C: TOP 2 0\n"));
        QVERIFY(text.contains(" S: Subject: Message 2\n"));
        QVERIFY(!text.contains("secret"));
    }
};

void tst_SessionCommands::signInNotOfferedSendsNoPassword()
{
    SessionFixture f;
    f.profiles.settings.Authentication = QStringLiteral("CRAM-MD5");
    // The server offers USER and SASL PLAIN; the profile allows CRAM-MD5 only.
    f.server.play(greeting() + "C: CAPA\nS: +OK\nS: USER\nS: SASL PLAIN\nS: .\n" + quit());
    ScriptedPrompts prompts;
    prompts.expect(
        QStringLiteral("The server offers no sign-in method that this profile allows, so "
                       "the password was not sent.\r\nThe profile allows: CRAM-MD5. The "
                       "server offers: PLAIN, USER/PASS.\r\nThe profile's Authentication "
                       "setting chooses the method."),
        BoxIcon::Critical, BoxButtons::Ok, kHost);
    f.desktop.cmdHeader->click();
    VERIFY_PROMPTS(prompts);
    QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
    QVERIFY(f.server.allPlayed());
    // Only CAPA and QUIT: the session is ended politely, and no USER, PASS or AUTH goes out.
    QCOMPARE(f.server.received(), QStringList({"CAPA", "QUIT"}));
    QCOMPARE(f.status(), QStringLiteral("Offline"));
}

void tst_SessionCommands::serverThatSkipsItsProofIsReported()
{
    SessionFixture f;
    f.profiles.settings.Authentication = QStringLiteral("SCRAM-SHA-1");
    // The server answers the client's first SCRAM message with +OK, before it has sent its own
    // proof.
    f.server.play(greeting() + "C: CAPA\nS: +OK\nS: SASL SCRAM-SHA-1\nS: .\nC?\nS: +OK welcome\n");
    ScriptedPrompts prompts;
    prompts.expect(QStringLiteral("Signing in with SCRAM-SHA-1 failed: the server accepted the "
                                  "sign-in before it proved who it is."),
                   BoxIcon::Critical, BoxButtons::Ok, kHost);
    f.desktop.cmdHeader->click();
    VERIFY_PROMPTS(prompts);
    QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
    QCOMPARE(f.server.received().size(), 2); // CAPA and the first SCRAM message, no more
}

// How the sign-in's failures read in the box titled with the server: a
// SCRAM iteration count that would hold the program, an APOP the server
// refused although it offers USER/PASS, and a server that repeats the
// password, which is masked in the box and in the protocol log alike.
void tst_SessionCommands::signInFailureBoxes_data()
{
    QTest::addColumn<QString>("authentication");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("box");
    const QString invalid = QStringLiteral("Invalid Email UserID or Password\r\nSign-in method: ");
    // Base64 of the PLAIN sign-in payload: a NUL, the user, a NUL and the password, 11 bytes in
    // all.
    const QString plain = QString::fromLatin1(QByteArray("\0joe\0secret", 11).toBase64());
    // The iteration count, 4294967295, is far past the bound of 100000 named in the box, so the
    // client gives up and the server aborts.
    QTest::newRow("SCRAM iteration count beyond the bound")
        << "SCRAM-SHA-256"
        << greeting() + "C: CAPA\nS: +OK\nS: SASL SCRAM-SHA-256\nS: .\nC?\nS: + " +
               QString::fromLatin1(QByteArray("r=abc,s=QSXCR+Q6sek8bf92,i=4294967295").toBase64()) +
               "\nC: *\nS: -ERR aborted\n"
        << "Signing in with SCRAM-SHA-256 failed: the server asked for 4294967295 rounds of key "
           "derivation. Trawlet does at most 100000: more would hold the program for minutes or "
           "hours, and common servers ask for 4096 to 10000.\r\nThe server said: -ERR aborted";
    // The angle-bracket timestamp in the greeting is what APOP uses, so Automatic tries APOP; the
    // box also names USER/PASS as the way to go on.
    QTest::newRow("APOP refused, USER/PASS offered")
        << "Automatic"
        << "S: +OK POP3 ready <1896.697170952@dbc.mit.edu>\nC: CAPA\nS: +OK\nS: USER\nS: .\n"
           "C?\nS: -ERR [AUTH] Authentication failed.\n"
        << invalid +
               "APOP\r\nThe server also offers USER/PASS: choosing \"Password\" as the profile's "
               "Authentication may work.\r\nThe server said: -ERR [AUTH] Authentication failed.";
    // The server's reply quotes the password, and the box must show it masked.
    QTest::newRow("password repeated after PASS")
        << "Password"
        << greeting() + "C: USER joe\nS: +OK\nC: PASS secret\nS: -ERR secret is not joe's\n"
        << invalid + "USER/PASS\r\nThe server said: -ERR ******** is not joe's";
    // The reply echoes the encoded payload and holds the password in more than one form; the
    // expected box shows every one of them masked.
    QTest::newRow("PLAIN response repeated, and the password in it")
        << "PLAIN"
        << greeting() + "C: CAPA\nS: +OK\nS: SASL PLAIN\nS: .\nC: AUTH PLAIN " + plain +
               "\nS: -ERR " + plain + " is c2VjcmV0, secret\n"
        << invalid + "PLAIN\r\nThe server said: -ERR ******** is ********, ********";
}

void tst_SessionCommands::signInFailureBoxes()
{
    QFETCH(QString, authentication);
    QFETCH(QString, script);
    QFETCH(QString, box);
    SessionFixture f;
    QTemporaryDir dir;
    QString problem;
    const std::unique_ptr<ProtocolLog> log =
        ProtocolLog::open(dir.filePath(QStringLiteral("pop3.log")), &problem);
    QVERIFY2(log, qPrintable(problem));
    f.services.protocolLog = log.get();
    f.profiles.settings.Authentication = authentication;
    f.server.play(script);
    ScriptedPrompts prompts;
    // Every row's box is Critical and titled with the host.
    prompts.expect(box, BoxIcon::Critical, BoxButtons::Ok, kHost);
    // A refused sign-in's box opens the settings, where it is mended.
    if (box.startsWith(QLatin1String("Invalid Email UserID or Password")))
        prompts.withAction(QStringLiteral("&Settings..."));
    f.desktop.cmdHeader->click();
    VERIFY_PROMPTS(prompts);
    QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
    QVERIFY(f.server.allPlayed());
    QFile file(log->path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray logged = file.readAll();
    // Both the plain password and its encoded PLAIN payload must be absent from the log as well as
    // from the box.
    QVERIFY2(!holdsPassword(logged, "secret"), logged.constData());
    QVERIFY(!logged.contains(QByteArray("\0joe\0secret", 11).toBase64()));
}

// A protocol log that cannot be written (a full disk) stops; the user
// hears of it once, after the session, which goes on without it.
void tst_SessionCommands::protocolLogFailureReportedOnce()
{
    SessionFixture f;
    QTemporaryDir dir;
    QString problem;
    const std::unique_ptr<ProtocolLog> log =
        ProtocolLog::open(dir.filePath(QStringLiteral("pop3.log")), &problem);
    QVERIFY2(log, qPrintable(problem));
    f.services.protocolLog = log.get();
    const QString empty = greeting() + login() + capa() + stat(0) + quit();
    // The junk filter's database was made before the disk filled up.
    QVERIFY(f.desktop.junkCommands()->junk().database());
    // While this lives, writes past 200 bytes fail with "File too large", as the box text and the
    // last size check show.
    FileSizeLimit limit(200);
    for (const bool first : {true, false}) {
        f.server.play(empty);
        ScriptedPrompts prompts;
        // Only the first of the two runs gets the box, before its summary; the second has the
        // summary alone.
        if (first)
            prompts.expect(QStringLiteral("The protocol log %1 could not be written: File too "
                                          "large.\r\nLogging has stopped; Trawlet runs without "
                                          "it.")
                               .arg(log->path()),
                           BoxIcon::Critical, BoxButtons::Ok, "Trawlet 3.1");
        prompts.expect(fetched(0), BoxIcon::Information, BoxButtons::Ok, "Fetch Headers");
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
    }
    // The log never grows past the limit: writing stopped at the first failure.
    QVERIFY(QFileInfo(log->path()).size() <= 200);
}

void tst_SessionCommands::keyringPasswordBeforeTheSession_data()
{
    using S = KeyringResult::Status;
    // States the keyring gives back for each read attempt, in order; once they run out a read
    // succeeds when the entry is stored.
    QTest::addColumn<QList<S>>("answers");
    QTest::addColumn<QList<int>>("unlock"); // answers to the unlock question: Yes 1, No 0
    QTest::addColumn<bool>("stored");       // the keyring holds the entry
    QTest::addColumn<bool>("session");
    QTest::newRow("read") << QList<S>{} << QList<int>{} << true << true;
    // The first read is Locked; the Yes answer leads to a second read, which finds the entry.
    QTest::newRow("locked, then unlocked") << QList<S>{S::Locked} << QList<int>{1} << true << true;
    QTest::newRow("locked, left locked") << QList<S>{S::Locked} << QList<int>{0} << true << false;
    QTest::newRow("no entry") << QList<S>{} << QList<int>{} << false << false;
    // The keyring cannot be reached, so the entry is never read.
    QTest::newRow("no keyring") << QList<S>{S::Unavailable} << QList<int>{} << true << false;
}

void tst_SessionCommands::keyringPasswordBeforeTheSession()
{
    QFETCH(QList<KeyringResult::Status>, answers);
    QFETCH(QList<int>, unlock);
    QFETCH(bool, stored);
    QFETCH(bool, session);
    SessionFixture f;
    ProfileSettings &s = f.profiles.settings;
    s.PasswordStore = QStringLiteral("keyring");
    s.EmailPassword.clear();
    if (stored)
        f.keyring.entries.append({PasswordKeeper::entryFor(f.profiles.CurrentProfile, s),
                                  QStringLiteral("from keyring")});
    f.keyring.nextStates = answers;
    ScriptedPrompts prompts;
    const QString kept =
        QStringLiteral("The password of the profile \"Home\" is kept in the desktop keyring");
    // One unlock question per planned answer, each with the same text.
    for (const int yes : unlock)
        prompts.expect(kept + QStringLiteral(", which is locked.\r\nUnlock the keyring and try "
                                             "again?"),
                       BoxIcon::Question, BoxButtons::YesNo, QStringLiteral("Desktop Keyring"),
                       yes ? BoxAnswer::Yes : BoxAnswer::No);
    if (session) {
        // The session must sign in with the keyring's password, not the cleared one.
        f.server.play(greeting() + login(QStringLiteral("joe"), QStringLiteral("from keyring")) +
                      capa() + stat(0) + quit());
        prompts.expect(fetched(0), BoxIcon::Information, BoxButtons::Ok, "Fetch Headers");
    } else if (unlock.isEmpty()) {
        const KeyringResult why{
            stored ? KeyringResult::Status::Unavailable : KeyringResult::Status::NotFound, {}, {}};
        prompts.expect(kept + QStringLiteral(", but it could not be read: ") + why.reason() +
                           QStringLiteral("\r\nEnter the password again in the profile's "
                                          "settings."),
                       BoxIcon::Critical, BoxButtons::Ok, QStringLiteral("Desktop Keyring"));
    }
    f.desktop.cmdHeader->click();
    VERIFY_PROMPTS(prompts);
    QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
    QVERIFY(f.server.allPlayed());
    // Without the password no session starts, and nothing is dialled.
    QCOMPARE(f.server.connections(), session ? 1 : 0);
    QVERIFY(f.noList());
    // The password read from the keyring is put into the settings only when the session goes
    // ahead.
    QCOMPARE(f.profiles.settings.EmailPassword,
             session ? QStringLiteral("from keyring") : QString());
}

// Builds main, which creates the application object and runs every private slot. The moc include
// after it provides the meta-object for the test class, which is declared in this .cpp file.
QTEST_MAIN(tst_SessionCommands)
#include "tst_sessioncommands.moc"
