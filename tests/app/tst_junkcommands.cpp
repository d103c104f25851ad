// The junk filter in the main window, against the scripted POP3 server:
// what deletion runs teach (only a committed one), the Junk column and its
// order, Mark Suggested, the reasons, the learning panel, and the
// deleted-messages window with "Not Junk".

#include "CommandState.h"
#include "DeletedMessagesModel.h"
#include "FileSizeLimit.h"
#include "HeldJunkDatabase.h"
#include "JunkCommands.h"
#include "JunkDatabaseFile.h"
#include "SessionFixture.h"
#include "TaughtJunkFilter.h"
#include "frmDeletedMessages.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace Pop3Script;

namespace {
const QString kHost = QStringLiteral("127.0.0.1");

// Messages of two kinds: prize junk from winner.example (odd numbers when
// mixed) and lunch notes from friends.example.
QStringList junkHeader(qint64 n)
{
    return {QStringLiteral("From: Prize Desk <desk%1@winner.example>").arg(n),
            QStringLiteral("Subject: You have won claim%1 jackpot prize").arg(n),
            QStringLiteral("Date: Mon, 7 Dec 2026 10:%1:00 +0000").arg(n % 60, 2, 10, QChar(u'0')),
            QStringLiteral("Message-ID: <j%1@winner.example>").arg(n)};
}

QStringList goodHeader(qint64 n)
{
    return {QStringLiteral("From: Friend %1 <friend%1@friends.example>").arg(n),
            QStringLiteral("Subject: Lunch on day%1 at noon").arg(n),
            QStringLiteral("Date: Mon, 7 Dec 2026 11:%1:00 +0000").arg(n % 60, 2, 10, QChar(u'0')),
            QStringLiteral("Message-ID: <g%1@friends.example>").arg(n)};
}

// A mailbox whose message n is junk where junk(n) says so.
QString mailbox(qint64 count, const std::function<bool(qint64)> &junk)
{
    QString s = greeting() + login() + capa() + stat(count, count * 1500) + uidl(count);
    for (qint64 n = 1; n <= count; ++n)
        s += top(n, junk(n) ? junkHeader(n) : goodHeader(n)) + list(n, 1000 * n + 234);
    return s + quit();
}

bool oddIsJunk(qint64 n)
{
    return n % 2 == 1;
}

// Teaches the profile Home's database before the window opens it.
void learnBeforehand(int junk, int good)
{
    teachJunkFilter(QStringLiteral("Home"), junk, good);
}

QString marks(const MessageListModel &rows)
{
    QString out;
    for (const MessageRow &row : rows.rows())
        out += row.mark == kMarkDelete ? QLatin1Char('U') : QLatin1Char('M');
    return out;
}

// Runs body on the modal window that opens next.
void onNextModal(std::function<void(QWidget *)> body)
{
    QTimer::singleShot(0, [body = std::move(body)] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        body(QApplication::activeModalWidget());
    });
}
} // namespace

class tst_JunkCommands : public QObject {
    Q_OBJECT
private:
    void listMailbox(SessionFixture &f, qint64 count,
                     const std::function<bool(qint64)> &junk = oddIsJunk)
    {
        f.server.play(mailbox(count, junk));
        ScriptedPrompts prompts;
        prompts.expect(QStringLiteral("Fetched %1 Email header(s)").arg(count),
                       BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Fetch Headers"));
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QVERIFY2(f.server.failure().isEmpty(), qPrintable(f.server.failure()));
        // The rows are scored when the window has time.
        QTRY_COMPARE(f.rows().waitingScores(), qsizetype(0));
    }

    static JunkDatabase &database(SessionFixture &f)
    {
        JunkDatabase *db = f.desktop.junkCommands()->junk().database();
        Q_ASSERT(db);
        return *db;
    }

private Q_SLOTS:
    // Only a run whose deletions the server committed teaches: the rows it
    // deleted as junk, the listed rows left unmarked as good, and each
    // deleted message goes into the history. A run that failed, or whose
    // QUIT was refused (the outcome unknown), teaches nothing.
    void learnsOnlyFromACommittedRun_data()
    {
        QTest::addColumn<QString>("afterDele");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("junk");
        QTest::addColumn<int>("good");
        const QString question = QStringLiteral(
            "2 Email(s) will be deleted from your Mailbox\r\nThis cannot be undone.");
        QTest::newRow("committed")
            << dele(1) + dele(3) + quit() << QStringList{question, "2 Email(s) Deleted"} << 2 << 2;
        QTest::newRow("server stops answering")
            << dele(1) + "C: DELE 3\nstall\n"
            << QStringList{question,
                           "The server did not answer DELE within 2 seconds.\r\nThe session has "
                           "been ended.",
                           "0 Email(s) Deleted"}
            << 0 << 0;
        QTest::newRow("QUIT refused")
            << dele(1) + dele(3) + quit(false)
            << QStringList{question,
                           "The server did not accept QUIT.\r\nThe server may have deleted some "
                           "of the marked messages; list the mailbox again to see.\r\nThe server "
                           "said: -ERR cannot remove messages"}
            << 0 << 0;
    }
    void learnsOnlyFromACommittedRun()
    {
        QFETCH(QString, afterDele);
        QFETCH(QStringList, boxes);
        QFETCH(int, junk);
        QFETCH(int, good);
        SessionFixture f(2);
        listMailbox(f, 4);
        f.rows().setMark(0, kMarkDelete);
        f.rows().setMark(2, kMarkDelete);
        f.server.play(greeting() + login() + capa() + uidl(4) + list(1, 1234) + list(3, 3234) +
                      afterDele);
        ScriptedPrompts prompts;
        prompts.expect(boxes[0], BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel,
                       "Delete EMail", BoxAnswer::Ok);
        for (qsizetype i = 1; i < boxes.size(); ++i)
            prompts.expect(boxes[i],
                           boxes[i].endsWith(QLatin1String("Deleted")) ? BoxIcon::Information
                                                                       : BoxIcon::Critical,
                           BoxButtons::Ok,
                           boxes[i].endsWith(QLatin1String("Deleted"))
                               ? QStringLiteral("Delete Mail")
                               : kHost);
        f.desktop.cmdConfirm->click();
        VERIFY_PROMPTS(prompts);
        JunkDatabase &db = database(f);
        QCOMPARE(db.junkMessages(), junk);
        QCOMPARE(db.goodMessages(), good);
        QList<JunkDeletedEntry> history;
        QVERIFY(db.deletedEntries(&history));
        QCOMPARE(history.size(), qsizetype(junk));
        if (junk > 0) {
            QVERIFY(db.counts(QStringLiteral("fromdom:winner.example")));
            QCOMPARE(db.counts(QStringLiteral("fromdom:winner.example"))->junk, 2);
            QCOMPARE(db.counts(QStringLiteral("fromdom:friends.example"))->good, 2);
        }
        // Far from the 10 of each that scores need: the panel says so.
        QCOMPARE(f.desktop.lblJunkLearning->text(),
                 QStringLiteral("Learned %1/10 junk, %2/10 good").arg(junk).arg(good));
    }

    // Learning switched off for the profile: the run is recorded in the
    // history, and nothing is learned.
    void learningSwitchedOffOnlyRecords()
    {
        SessionFixture f;
        f.profiles.settings.LearnFromDecisions = false;
        listMailbox(f, 2);
        f.rows().setMark(0, kMarkDelete);
        f.server.play(greeting() + login() + capa() + uidl(2) + list(1, 1234) + dele(1) + quit());
        ScriptedPrompts prompts;
        prompts.expect("1 Email(s) will be deleted from your Mailbox\r\nThis cannot be undone.",
                       BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel, "Delete EMail",
                       BoxAnswer::Ok);
        prompts.expect("1 Email(s) Deleted", BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        f.desktop.cmdConfirm->click();
        VERIFY_PROMPTS(prompts);
        JunkDatabase &db = database(f);
        QCOMPARE(db.junkMessages() + db.goodMessages(), 0);
        QList<JunkDeletedEntry> history;
        QVERIFY(db.deletedEntries(&history));
        QCOMPARE(history.size(), 1);
    }

    // With fewer than 10 of either kind learned no row has a score, and
    // Mark Suggested marks nothing; from 10 of each, rows are scored as
    // they arrive.
    void scoresShowFromTenOfEach_data()
    {
        QTest::addColumn<int>("junk");
        QTest::addColumn<int>("good");
        QTest::addColumn<bool>("scored");
        QTest::newRow("9 junk") << 9 << 10 << false;
        QTest::newRow("9 good") << 10 << 9 << false;
        QTest::newRow("10 each") << 10 << 10 << true;
    }
    void scoresShowFromTenOfEach()
    {
        QFETCH(int, junk);
        QFETCH(int, good);
        QFETCH(bool, scored);
        SessionFixture f;
        learnBeforehand(junk, good);
        listMailbox(f, 4);
        for (const MessageRow &row : f.rows().rows())
            QCOMPARE(row.junkPercent >= 0, scored);
        QCOMPARE(f.desktop.lblJunkLearning->isVisibleTo(&f.desktop), !scored);
        if (!scored)
            QCOMPARE(f.desktop.lblJunkLearning->text(),
                     QStringLiteral("Learned %1/10 junk, %2/10 good").arg(junk).arg(good));
        f.desktop.mnuMarkSuggested->trigger();
        QCOMPARE(marks(f.rows()), scored ? QStringLiteral("UMUM") : QStringLiteral("MMMM"));
    }

    // Mark Suggested marks the rows in the junk band as Delete would, the
    // counters follow, the user's own marks stay, and nothing is deleted:
    // no session starts. While a session runs it is held like the other
    // marks.
    void markSuggestedMarksOnlyTheJunkBand()
    {
        SessionFixture f;
        learnBeforehand(10, 10);
        listMailbox(f, 6);
        f.rows().setMark(3, kMarkDelete); // good mail the user chose to delete
        f.statusAtCommand.clear();
        {
            CommandState::SessionGuard session(f.desktop);
            QVERIFY(!f.desktop.mnuMarkSuggested->isEnabled());
            f.desktop.mnuMarkSuggested->trigger();
            QCOMPARE(marks(f.rows()), QStringLiteral("MMMUMM"));
        }
        f.desktop.mnuMarkSuggested->trigger();
        QCOMPARE(marks(f.rows()), QStringLiteral("UMUUUM"));
        QCOMPARE(f.labels(), QStringLiteral("Delete 4,Fetch 2,Total 6"));
        QCOMPARE(f.rows().rowCount(), 6);
        QVERIFY(f.statusAtCommand.isEmpty());
        // Each junk row says so in words, with its reasons in its tooltip.
        const QModelIndex junkCell = f.rows().index(0, MessageListModel::JunkColumn);
        QVERIFY2(junkCell.data().toString().endsWith(QLatin1String("% junk")),
                 qPrintable(junkCell.data().toString()));
        QVERIFY(junkCell.data(Qt::ToolTipRole)
                    .toString()
                    .contains(QLatin1String("sender's domain winner.example: in 10 junk, 0 good")));
        const QModelIndex goodCell = f.rows().index(1, MessageListModel::JunkColumn);
        QVERIFY(!goodCell.data().toString().contains(QLatin1String("junk")));
        // The line above the preview pane explains the row shown.
        f.desktop.ListView1->setCurrentIndex(f.rows().index(0, 0));
        QVERIFY(f.desktop.lblJunkReasons->isVisibleTo(&f.desktop));
        QVERIFY(f.desktop.lblJunkReasons->toolTip().contains(QLatin1String("winner.example")));
    }

    // The Junk column orders by score, either way.
    void junkColumnSorts()
    {
        SessionFixture f;
        learnBeforehand(10, 10);
        listMailbox(f, 6, [](qint64 n) { return n > 3; });
        QHeaderView *header = f.desktop.ListView1->header();
        Q_EMIT header->sectionClicked(MessageListModel::JunkColumn);
        QCOMPARE(f.rows().sortColumn(), int(MessageListModel::JunkColumn));
        int last = -1;
        for (const MessageRow &row : f.rows().rows()) {
            QVERIFY(row.junkPercent >= last);
            last = row.junkPercent;
        }
        QVERIFY(f.rows().row(0).junkPercent < f.rows().row(5).junkPercent);
        Q_EMIT header->sectionClicked(MessageListModel::JunkColumn);
        QCOMPARE(f.rows().sortOrder(), Qt::DescendingOrder);
        QVERIFY(f.rows().row(0).junkSuggested);
        QVERIFY(!f.rows().row(5).junkSuggested);
    }

    // A database that cannot be used is set aside and a new one started;
    // the user is told once, before the session, which then runs as ever.
    void damagedDatabaseIsToldOnce()
    {
        SessionFixture f;
        const QString path = JunkDatabaseFile::path(QStringLiteral("Home"));
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be
        JunkDatabase *db = f.desktop.junkCommands()->junk().database();
        QVERIFY(db && db->isOpen());
        const QStringList aside = QDir(QFileInfo(path).absolutePath())
                                      .entryList({QStringLiteral("*.corrupt-*")}, QDir::AllEntries);
        QCOMPARE(aside.size(), 1);
        f.server.play(mailbox(2, oddIsJunk));
        ScriptedPrompts prompts;
        prompts.expect(QStringLiteral("The junk filter's database could not be used (it is not a "
                                      "regular file). It was set aside as %1, and learning "
                                      "starts again.\r\nSessions and deletions go on as usual.")
                           .arg(QFileInfo(path).absolutePath() + QLatin1Char('/') + aside[0]),
                       BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Junk Filter"));
        prompts.expect(QStringLiteral("Fetched 2 Email header(s)"), BoxIcon::Information,
                       BoxButtons::Ok, QStringLiteral("Fetch Headers"));
        f.desktop.cmdHeader->click();
        VERIFY_PROMPTS(prompts);
        QCOMPARE(f.rows().rowCount(), 2);
        // Told once: the next session says nothing of it.
        CommandState::ResetDesktop(f.desktop);
        listMailbox(f, 2);
    }

    // The record of a committed run is written first, on its own: when it
    // cannot be (another program holds the database, the disk is full),
    // the box says which messages the server deleted.
    void recordLostIsToldWithTheMessages_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("problem");
        QTest::newRow("held by another program") << "held"
                                                 << "database is locked";
        QTest::newRow("full disk") << "full"
                                   << "disk I/O error";
    }
    void recordLostIsToldWithTheMessages()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, problem);
        SessionFixture f;
        listMailbox(f, 4);
        f.rows().setMark(0, kMarkDelete);
        f.rows().setMark(2, kMarkDelete);
        f.server.play(greeting() + login() + capa() + uidl(4) + list(1, 1234) + list(3, 3234) +
                      dele(1) + dele(3) + quit());
        const QString path = JunkDatabaseFile::path(QStringLiteral("Home"));
        QVERIFY(database(f).isOpen());
        std::unique_ptr<HeldJunkDatabase> held;
        std::unique_ptr<FileSizeLimit> full;
        if (obstacle == QLatin1String("held")) {
            held = std::make_unique<HeldJunkDatabase>(path, HeldJunkDatabase::Hold::Writing);
            QVERIFY(held->held());
        }
        ScriptedPrompts prompts;
        // The disk fills up once the user has said yes.
        prompts.expect("2 Email(s) will be deleted from your Mailbox\r\nThis cannot be undone.",
                       BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel, "Delete EMail",
                       BoxAnswer::Ok, [&] {
                           if (obstacle == QLatin1String("full"))
                               full = std::make_unique<FileSizeLimit>(1);
                       });
        prompts.expect("2 Email(s) Deleted", BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        prompts.expect(QStringList{"The record of this deletion run could not be written, so "
                                   "Deleted Messages will not list what it deleted. The server "
                                   "deleted:",
                                   "Prize Desk <desk1@winner.example> - You have won claim1 "
                                   "jackpot prize",
                                   "Prize Desk <desk3@winner.example> - You have won claim3 "
                                   "jackpot prize",
                                   "The record of the deleted messages could not be saved.",
                                   problem, "What the deletion run taught could not be saved.",
                                   problem, "Sessions and deletions go on as usual."}
                           .join("\r\n"),
                       BoxIcon::Information, BoxButtons::Ok, "Junk Filter");
        f.desktop.cmdConfirm->click();
        full.reset();
        VERIFY_PROMPTS(prompts);
        held.reset();
        // Nothing was set aside: the database is sound.
        QVERIFY(QDir(QFileInfo(path).absolutePath())
                    .entryList({QStringLiteral("*.corrupt-*")}, QDir::AllEntries)
                    .isEmpty());
    }

    // "Not Junk" on an entry whose database was deleted meanwhile says so.
    void notJunkWhenTheDatabaseIsGone()
    {
        SessionFixture f;
        listMailbox(f, 2);
        f.rows().setMark(0, kMarkDelete);
        f.server.play(greeting() + login() + capa() + uidl(2) + list(1, 1234) + dele(1) + quit());
        ScriptedPrompts prompts;
        prompts.expect("1 Email(s) will be deleted from your Mailbox\r\nThis cannot be undone.",
                       BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel, "Delete EMail",
                       BoxAnswer::Ok);
        prompts.expect("1 Email(s) Deleted", BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        f.desktop.cmdConfirm->click();
        VERIFY_PROMPTS(prompts);
        const QString path = JunkDatabaseFile::path(QStringLiteral("Home"));
        prompts.expect(QStringLiteral("What was learned about this message could not be "
                                      "changed.\r\nThe junk filter's database of this profile is "
                                      "gone (%1 was deleted or replaced), and with it the record "
                                      "of this message.")
                           .arg(path),
                       BoxIcon::Critical, BoxButtons::Ok, "Deleted Messages");
        bool listed = false;
        onNextModal([&](QWidget *modal) {
            auto *window = qobject_cast<frmDeletedMessages *>(modal);
            QVERIFY(window);
            listed = window->entries().rowCount() == 1;
            QVERIFY(JunkDatabaseFile::remove(QStringLiteral("Home")));
            window->lstDeleted->setCurrentIndex(window->entries().index(0, 0));
            window->cmdNotJunk->click();
            window->cmdClose->click();
        });
        f.desktop.mnuDeletedMessages->trigger();
        VERIFY_PROMPTS(prompts);
        QVERIFY(listed);
    }

    // File › Deleted Messages lists what a committed run deleted, newest
    // first, finds by sender or subject, and "Not Junk" moves a message
    // from junk to good in what was learned.
    void deletedMessagesWindowAndNotJunk()
    {
        SessionFixture f;
        listMailbox(f, 4);
        f.rows().setMark(0, kMarkDelete);
        f.rows().setMark(2, kMarkDelete);
        f.server.play(greeting() + login() + capa() + uidl(4) + list(1, 1234) + list(3, 3234) +
                      dele(1) + dele(3) + quit());
        ScriptedPrompts prompts;
        prompts.expect("2 Email(s) will be deleted from your Mailbox\r\nThis cannot be undone.",
                       BoxIcon::Warning, BoxButtons::OkCancelDefaultCancel, "Delete EMail",
                       BoxAnswer::Ok);
        prompts.expect("2 Email(s) Deleted", BoxIcon::Information, BoxButtons::Ok, "Delete Mail");
        f.desktop.cmdConfirm->click();
        VERIFY_PROMPTS(prompts);
        JunkDatabase &db = database(f);
        QCOMPARE(db.junkMessages(), 2);

        QStringList listed;
        int found = -1;
        bool notJunkOffered = true;
        onNextModal([&](QWidget *modal) {
            auto *window = qobject_cast<frmDeletedMessages *>(modal);
            QVERIFY(window);
            DeletedMessagesModel &entries = window->entries();
            for (int r = 0; r < entries.rowCount(); ++r)
                listed << entries.index(r, DeletedMessagesModel::SubjectColumn).data().toString();
            window->txtFind->setText(QStringLiteral("claim3"));
            found = entries.rowCount();
            window->lstDeleted->setCurrentIndex(entries.index(0, 0));
            // Every column in sight, as wide as its contents, unless the
            // window is as wide as the screen lets it be.
            QHeaderView *header = window->lstDeleted->header();
            const int columnsEnd =
                header->sectionViewportPosition(DeletedMessagesModel::ColumnCount - 1) +
                header->sectionSize(DeletedMessagesModel::ColumnCount - 1);
            QVERIFY2(columnsEnd <= window->lstDeleted->viewport()->width() ||
                         window->width() >= window->screen()->availableGeometry().width() * 9 / 10,
                     qPrintable(QStringLiteral("columns end at %1 in a list %2 wide")
                                    .arg(columnsEnd)
                                    .arg(window->lstDeleted->viewport()->width())));
            QVERIFY(window->cmdUndoNotJunk->isHidden());
            window->cmdNotJunk->click();
            notJunkOffered = window->cmdNotJunk->isEnabled();
            QCOMPARE(entries.index(0, DeletedMessagesModel::JunkColumn).data().toString(),
                     QStringLiteral("Not junk"));
            // The window says what it did, and offers to take it back.
            QVERIFY(window->lblNotJunkDone->accessibleDescription().contains(
                QStringLiteral("You have won claim3 jackpot prize")));
            QVERIFY(window->cmdUndoNotJunk->isVisible());
            QCOMPARE(window->cmdUndoNotJunk->accessibleName(), QStringLiteral("Undo"));
            QCOMPARE(database(f).goodMessages(), 3);
            window->cmdUndoNotJunk->click();
            QCOMPARE(entries.index(0, DeletedMessagesModel::JunkColumn).data().toString(),
                     QStringLiteral("Junk"));
            QCOMPARE(database(f).junkMessages(), 2);
            QCOMPARE(database(f).goodMessages(), 2);
            QVERIFY(window->cmdUndoNotJunk->isHidden());
            QVERIFY(window->lblNotJunkDone->accessibleDescription().contains(
                QLatin1String("taken back")));
            QVERIFY(window->cmdNotJunk->isEnabled());
            // Said again, it holds.
            window->cmdNotJunk->click();
            window->cmdClose->click();
        });
        f.desktop.mnuDeletedMessages->trigger();
        QVERIFY(!QApplication::activeModalWidget());
        // Both were deleted in one run: the newest entry is the one stored last.
        QCOMPARE(listed.size(), 2);
        QVERIFY(listed.contains(QStringLiteral("You have won claim3 jackpot prize")));
        QCOMPARE(found, 1);
        QVERIFY(!notJunkOffered);
        QCOMPARE(db.junkMessages(), 1);
        QCOMPARE(db.goodMessages(), 3);
        QCOMPARE(db.counts(QStringLiteral("subj:claim3"))->good, 1);
        QCOMPARE(db.counts(QStringLiteral("subj:claim3"))->junk, 0);
    }
};

QTEST_MAIN(tst_JunkCommands)
#include "tst_junkcommands.moc"
