// Learning from deletion runs and scoring against a profile's junk
// database: each message learned once, good moving to junk, forgetting,
// the minimum counts and the bands, reasons in words, what survives
// reopening, damaged files set aside, the deleted-message history with its
// limits and "Not Junk", and the database's file names.

#include "AppPaths.h"
#include "FileSizeLimit.h"
#include "HeldJunkDatabase.h"
#include "JunkClassifier.h"
#include "JunkConstants.h"
#include "JunkDatabase.h"
#include "JunkDatabaseFile.h"
#include "JunkLearner.h"
#include "JunkTokenizer.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

#include <sys/stat.h>

namespace {
// One fixed UTC time used as every run's completion time, so the history's dates do not depend on
// when the test runs.
const QDateTime kNow = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

// Every message gets the same date and size, so messages differ only by key, sender, subject and
// preview. The key is what decides whether a message was already learned.
JunkMessage message(const QString &key, const QString &from, const QString &subject,
                    const QString &preview = QString())
{
    JunkMessage m;
    m.key = key;
    m.from = from;
    m.subject = subject;
    m.date = QStringLiteral("Wed, 1 May 2024 10:00:00 +0000");
    m.octets = 2000;
    m.preview = preview;
    return m;
}

// Junk from many addresses at winner.example, good mail from friends.
JunkCompletedRun typicalRun(int junk, int good, const QString &prefix = QStringLiteral("k"))
{
    JunkCompletedRun run;
    run.completedAt = kNow;
    // Each junk message has its own key and sender address but shares the winner.example domain
    // and the preview words. For example, typicalRun(3, 4) leaves fromdom:winner.example at 3 junk
    // and body:usual at 4 good. Two calls with the same prefix give the same keys, which is how
    // the tests repeat messages.
    for (int i = 0; i < junk; ++i)
        run.deleted.append(message(QStringLiteral("%1j%2").arg(prefix).arg(i),
                                   QStringLiteral("Prize Desk <desk%1@winner.example>").arg(i),
                                   QStringLiteral("You have won claim%1").arg(i),
                                   QStringLiteral("Claim your prize today jackpot")));
    for (int i = 0; i < good; ++i)
        run.kept.append(message(QStringLiteral("%1g%2").arg(prefix).arg(i),
                                QStringLiteral("Friend %1 <friend%1@friends.example>").arg(i),
                                QStringLiteral("Lunch on day%1").arg(i),
                                QStringLiteral("See you at the usual place")));
    return run;
}

qint64 junkCount(const JunkDatabase &db, const QString &token)
{
    // counts() gives no entry for a token that is not kept; that is read as zero here.
    const JunkTokenCounts *c = db.counts(token);
    return c ? c->junk : 0;
}

qint64 goodCount(const JunkDatabase &db, const QString &token)
{
    const JunkTokenCounts *c = db.counts(token);
    return c ? c->good : 0;
}

QStringList reasonTexts(const QList<JunkReason> &reasons)
{
    QStringList texts;
    for (const JunkReason &r : reasons)
        texts.append(r.text);
    return texts;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestJunkLearning : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void learnsEachMessageOnce();
    void goodMovesToJunk();
    void learningOffOnlyRecords();
    void forgetEverything();
    void tokensBounded();
    void tokenLimitByEvidence();
    void minimumCountsAndBands();
    void reasonsInWords();
    void survivesReopening();
    void privateFile();
    void damagedSetAside_data();
    void damagedSetAside();
    void damageFoundWhileLearning();
    void lockIsBusyNeverDamage_data();
    void lockIsBusyNeverDamage();
    void damageLeftAsItIsWhenOnlyReading();
    void recordWrittenBeforeLearning();
    void noFolderNoLearning();
    void historyNewestFirstWithFind();
    void historyLimits();
    void notJunk();
    void notJunkOfMessageNeverLearned();
    void takeBackNotJunk_data();
    void takeBackNotJunk();
    void fileNames_data();
    void fileNames();
    void fileNamesNeverShared();
    void removeProfileDatabase();

private:
    // Made in init and deleted in cleanup, so each test function, and each data row, starts
    // without a database.
    TempHome *m_home = nullptr;
    QString m_path;
};

void TestJunkLearning::init()
{
    m_home = new TempHome;
    // Profile "Home"'s database path, worked out after the temporary home exists.
    m_path = JunkDatabaseFile::path(QStringLiteral("Home"));
}

void TestJunkLearning::cleanup()
{
    delete m_home;
    m_home = nullptr;
}

void TestJunkLearning::learnsEachMessageOnce()
{
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    JunkLearner learner(db);
    JunkLessons lessons;
    // lessons tells what this one run newly taught.
    QVERIFY(!learner.learnRun(typicalRun(3, 4), true, &lessons).failed());
    QCOMPARE(lessons.junkLearned, 3);
    QCOMPARE(lessons.goodLearned, 4);
    QCOMPARE(db.junkMessages(), 3);
    QCOMPARE(db.goodMessages(), 4);
    QCOMPARE(junkCount(db, "fromdom:winner.example"), 3);
    QCOMPARE(goodCount(db, "body:usual"), 4);

    // The same messages again, and one listed twice in one run: nothing new.
    JunkCompletedRun again = typicalRun(3, 4);
    // The same keys as the first run, plus one kept message listed twice. The repeat is not
    // counted twice.
    again.kept.append(again.kept.first());
    QVERIFY(!learner.learnRun(again, true, &lessons).failed());
    // lessons still holds the first run's numbers, yet reads zero here, so learnRun sets it afresh
    // instead of adding to it.
    QCOMPARE(lessons.junkLearned, 0);
    QCOMPARE(lessons.goodLearned, 0);
    QCOMPARE(db.junkMessages(), 3);
    QCOMPARE(db.goodMessages(), 4);
    QCOMPARE(junkCount(db, "fromdom:winner.example"), 3);
    QCOMPARE(goodCount(db, "body:usual"), 4);
}

void TestJunkLearning::goodMovesToJunk()
{
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    JunkLearner learner(db);
    JunkCompletedRun first;
    first.completedAt = kNow;
    // Both messages have "weekly" in the subject. Only "a" has "deals".
    first.kept = {message("a", "Shop <news@shop.example>", "Weekly deals"),
                  message("b", "Ann <ann@friends.example>", "Weekly walk")};
    QVERIFY(!learner.learnRun(first, true).failed());
    QCOMPARE(goodCount(db, "subj:weekly"), 2);
    QCOMPARE(goodCount(db, "subj:deals"), 1);

    // "a" is deleted in a later session; "b" left again.
    JunkCompletedRun second;
    second.completedAt = kNow;
    // The same key, now deleted, moves from good to junk. Its tokens leave the good counts and
    // join the junk ones: subj:weekly goes from 2 good to 1 good and 1 junk.
    second.deleted = {first.kept[0]};
    second.kept = {first.kept[1]};
    JunkLessons lessons;
    QVERIFY(!learner.learnRun(second, true, &lessons).failed());
    QCOMPARE(lessons.movedToJunk, 1);
    QCOMPARE(db.goodMessages(), 1);
    QCOMPARE(db.junkMessages(), 1);
    QCOMPARE(goodCount(db, "subj:weekly"), 1);
    QCOMPARE(junkCount(db, "subj:weekly"), 1);
    // A token that only "a" held as good is gone from good.
    QCOMPARE(goodCount(db, "subj:deals"), 0);
    QCOMPARE(junkCount(db, "subj:deals"), 1);

    // Left unmarked later, a message learned as junk stays junk.
    JunkCompletedRun third;
    third.completedAt = kNow;
    // Keeping a message later does not undo a move to junk. Only messages never learned are taught
    // as good.
    third.kept = {first.kept[0]};
    QVERIFY(!learner.learnRun(third, true, &lessons).failed());
    QCOMPARE(lessons.goodLearned, 0);
    QCOMPARE(db.junkMessages(), 1);
    QCOMPARE(junkCount(db, "subj:deals"), 1);
}

void TestJunkLearning::learningOffOnlyRecords()
{
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    JunkLearner learner(db);
    // With learning off, nothing is counted. The two deleted messages are still written to the
    // history; the kept ones are not.
    QVERIFY(!learner.learnRun(typicalRun(2, 2), false).failed());
    QCOMPARE(db.junkMessages(), 0);
    QCOMPARE(db.goodMessages(), 0);
    QCOMPARE(db.tokenCount(), 0);
    QList<JunkDeletedEntry> entries;
    QVERIFY(db.deletedEntries(&entries));
    QCOMPARE(entries.size(), 2);
}

void TestJunkLearning::forgetEverything()
{
    {
        JunkDatabase db(m_path);
        QVERIFY(!db.open().failed());
        JunkLearner learner(db);
        QVERIFY(!learner.learnRun(typicalRun(12, 12), true).failed());
        QVERIFY(JunkClassifier(db).ready());
        db.close(); // everything into the main file
        // Token text is stored as plain bytes in the main file. That is what gives meaning to the
        // later check that the text is gone.
        QVERIFY(fileBytes(m_path).contains("body:jackpot"));
        QVERIFY(!db.open().failed());
        // The database was closed above, so it is opened again before forgetting.
        QVERIFY(!learner.forgetEverything().failed());
        QCOMPARE(db.junkMessages(), 0);
        QCOMPARE(db.goodMessages(), 0);
        QCOMPARE(db.tokenCount(), 0);
        QVERIFY(!JunkClassifier(db).ready());
    }
    // Gone from the file too, words and all; the history stays.
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    QCOMPARE(db.tokenCount(), 0);
    QCOMPARE(db.junkMessages(), 0);
    QList<JunkDeletedEntry> entries;
    QVERIFY(db.deletedEntries(&entries));
    QCOMPARE(entries.size(), 12);
    db.close();
    // The words must be gone from the bytes of the main file and of its -wal file, not only from
    // the tables.
    QVERIFY(!fileBytes(m_path).contains("body:jackpot"));
    QVERIFY(!fileBytes(m_path + "-wal").contains("body:jackpot"));

    // And learning starts again from nothing: the same messages count anew.
    QVERIFY(!db.open().failed());
    JunkLearner learner(db);
    // Forgetting clears the learned keys too, so the same "k" keys count again from nothing.
    QVERIFY(!learner.learnRun(typicalRun(1, 1), true).failed());
    QCOMPARE(db.junkMessages(), 1);
}

void TestJunkLearning::tokensBounded()
{
    // Messages full of words seen once: past the limit the oldest of them
    // go, words seen twice stay, and a message whose words went can still
    // be moved.
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    JunkLearner learner(db);
    int serial = 0;
    int lastMessageStart = 0;
    // Each message carries 280 words u0, u1, … that never repeat across runs, since serial keeps
    // rising. All messages share the sender domain and the subject, whose tokens every message
    // adds to. lastMessageStart holds the first word of the most recent message.
    auto runOfUniqueWords = [&](int messages) {
        JunkCompletedRun run;
        run.completedAt = kNow;
        for (int i = 0; i < messages; ++i) {
            QString words;
            lastMessageStart = serial;
            for (int w = 0; w < 280; ++w)
                words += QStringLiteral("u%1 ").arg(serial++);
            run.deleted.append(message(QStringLiteral("m%1").arg(serial), "<a@shared.example>",
                                       "shared subject", words));
        }
        return run;
    };
    const qint64 limit = JunkConstants::kMaxTokensKept;
    int learned = 0;
    qsizetype before = 0;
    // Up to the limit, then past it.
    while (db.tokenCount() >= before && learned < 2000) {
        before = db.tokenCount();
        QVERIFY(!learner.learnRun(runOfUniqueWords(50), true).failed());
        learned += 50;
        // After every run, the count stays within the limit.
        QVERIFY(db.tokenCount() <= limit);
        if (db.tokenCount() >= before)
            QVERIFY(db.counts("body:u0"));
    }
    // The loop ended because the count shrank, not because it reached 2000 messages.
    QVERIFY(db.tokenCount() < before);
    // Pruning brings the count down to no less than nine tenths of the limit.
    QVERIFY(db.tokenCount() >= limit * 9 / 10);
    QVERIFY(!db.counts("body:u0"));
    QVERIFY(db.counts(QStringLiteral("body:u%1").arg(lastMessageStart)));
    // The shared domain token counts every message, so its junk count equals the number of
    // messages learned.
    QCOMPARE(junkCount(db, "fromdom:shared.example"), learned);

    QList<JunkDeletedEntry> entries;
    QVERIFY(db.deletedEntries(&entries));
    // The history lists newest first, so the last entry is the first message learned. Its body
    // words were pruned, yet Not Junk still moves it: the domain's junk count drops by one and its
    // good count becomes 1.
    QVERIFY(!learner.notJunk(entries.last().id).failed()); // the first message learned
    QCOMPARE(junkCount(db, "fromdom:shared.example"), learned - 1);
    QCOMPARE(goodCount(db, "fromdom:shared.example"), 1);

    const qsizetype inMemory = db.tokenCount();
    db.close();
    QVERIFY(!db.open().failed());
    // The count after reopening equals the count in memory, so pruning removed the tokens from the
    // file as well.
    QCOMPARE(db.tokenCount(), inMemory);
}

void TestJunkLearning::tokenLimitByEvidence()
{
    // Every word held by two messages (a junk one and a good one): no word
    // seen once to drop, and still the limit holds; then messages of new
    // words, seen once each: they go before any word seen twice.
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    JunkLearner learner(db);
    const qint64 limit = JunkConstants::kMaxTokensKept;
    // Words of letters, a new one for every number.
    const auto words = [](quint64 first) {
        QString text;
        for (quint64 n = first; n < first + 280; ++n) {
            text += QLatin1Char('q');
            for (quint64 rest = n; rest > 0; rest /= 26)
                text += QChar(u'a' + int(rest % 26));
            text += QLatin1Char(' ');
        }
        return text;
    };
    // A pair's junk message and good message carry the same words, so every body word is seen
    // twice.
    const auto pairMessage = [&](int pair, const char *kind) {
        return message(QStringLiteral("p%1%2").arg(kind).arg(pair), "<a@pairs.example>", "pair",
                       words(quint64(pair + 1) * 1000));
    };
    // Whether any, or all, of a message's tokens are kept.
    const auto kept = [&](const JunkMessage &m, bool all) {
        const QStringList tokens = JunkTokenizer::tokens(m);
        const auto held = [&](const QString &t) { return db.counts(t) != nullptr; };
        return all ? std::all_of(tokens.begin(), tokens.end(), held)
                   : std::count_if(tokens.begin(), tokens.end(), held) > 20;
    };
    int pairs = 0;
    // Seven runs of 100 pairs, 200 messages each, with the limit checked after every run.
    while (pairs < 700) {
        JunkCompletedRun run;
        run.completedAt = kNow;
        for (int i = 0; i < 100; ++i, ++pairs) {
            run.deleted.append(pairMessage(pairs, "j"));
            run.kept.append(pairMessage(pairs, "g"));
        }
        QVERIFY(!learner.learnRun(run, true).failed());
        QVERIFY2(db.tokenCount() <= limit, qPrintable(QString::number(db.tokenCount())));
    }
    QVERIFY(db.tokenCount() >= limit * 9 / 10);
    // The least recent went, the most recent stayed.
    QVERIFY(!kept(pairMessage(0, "j"), false));
    QVERIFY(kept(pairMessage(pairs - 1, "j"), true));

    JunkCompletedRun fresh;
    fresh.completedAt = kNow;
    // 600 junk messages whose words start at 10,000,000, far above the pairs' highest word
    // (701,279), so each fresh word is seen once.
    for (int i = 0; i < 600; ++i)
        fresh.deleted.append(message(QStringLiteral("f%1").arg(i), "<b@fresh.example>", "fresh",
                                     words(quint64(10'000 + i) * 1000)));
    QVERIFY(!learner.learnRun(fresh, true).failed());
    QVERIFY(db.tokenCount() <= limit);
    // The first fresh message lost its words while the newest pair kept all of its own. Words seen
    // once go before words seen twice, even when they are more recent.
    QVERIFY(!kept(fresh.deleted.first(), false));
    QVERIFY(kept(pairMessage(pairs - 1, "j"), true));
    // What memory holds is what the file holds.
    const qsizetype inMemory = db.tokenCount();
    db.close();
    QVERIFY(!db.open().failed());
    QCOMPARE(db.tokenCount(), inMemory);
}

void TestJunkLearning::minimumCountsAndBands()
{
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    JunkLearner learner(db);
    JunkClassifier classifier(db);
    const JunkMessage suspect = message("new", "Prize Desk <desk99@winner.example>", "You have won",
                                        "Claim your prize today jackpot");
    const JunkMessage friendly = message("new2", "Friend 99 <friend99@friends.example>", "Lunch",
                                         "See you at the usual place");

    // After 9 junk and 10 good, progress needs one more junk and no more good. This fits a minimum
    // of 10 of each (9+1 and 10+0), with no negative count once a side is past it.
    QVERIFY(!learner.learnRun(typicalRun(9, 10), true).failed());
    JunkLearningProgress progress = classifier.progress();
    QCOMPARE(progress.junkLearned, 9);
    QCOMPARE(progress.goodLearned, 10);
    QCOMPARE(progress.junkNeeded, 1);
    QCOMPARE(progress.goodNeeded, 0);
    // Until both minimums are met, nothing is scored.
    QVERIFY(!classifier.score(suspect, 90).scored);

    JunkCompletedRun more;
    more.completedAt = kNow;
    // A tenth junk message meets the junk minimum.
    more.deleted = {message("j-last", "Prize Desk <desk50@winner.example>", "You have won big",
                            "Claim your prize today jackpot")};
    QVERIFY(!learner.learnRun(more, true).failed());
    QVERIFY(classifier.ready());

    // With a threshold of 90, a percent of 90 or above falls in the junk band.
    const JunkScore junk = classifier.score(suspect, 90);
    QVERIFY(junk.scored);
    QCOMPARE(junk.band, JunkBand::Junk);
    QVERIFY2(junk.percent >= 90, qPrintable(QString::number(junk.probability)));
    const JunkScore good = classifier.score(friendly, 90);
    QCOMPARE(good.band, JunkBand::Good);
    // The friendly message scores under 20 percent and falls in the good band.
    QVERIFY2(good.percent < 20, qPrintable(QString::number(good.probability)));
    // Half of each: the classifier says it cannot tell.
    const JunkMessage mixed = message("new3", "Friend 98 <friend98@friends.example>",
                                      "You have won", "Claim your prize at the usual place");
    const JunkScore unsure = classifier.score(mixed, 90);
    QCOMPARE(unsure.band, JunkBand::Unsure);
    // A stricter threshold moves the same score out of the junk band.
    QCOMPARE(classifier.score(suspect, 100).band,
             junk.percent == 100 ? JunkBand::Junk : JunkBand::Unsure);
}

void TestJunkLearning::reasonsInWords()
{
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    JunkLearner learner(db);
    QVERIFY(!learner.learnRun(typicalRun(14, 20), true).failed());
    JunkClassifier classifier(db);
    const JunkScore score =
        classifier.score(message("x", "Someone <someone@winner.example>", "Lunch", "See you"), 90);
    QVERIFY(score.scored);
    QVERIFY(!score.towardsJunk.isEmpty());
    // The strongest junk reason is the sender's domain, given in words with its junk and good
    // counts: 14 of the 14 junk messages, none good.
    QCOMPARE(score.towardsJunk.first().text, "sender's domain winner.example: in 14 junk, 0 good");
    QVERIFY(score.towardsJunk.size() <= JunkConstants::kReasonsEachWay);
    // "lunch" appears in all 20 good subjects of typicalRun and in no junk one.
    QVERIFY2(
        reasonTexts(score.towardsGood).contains("word lunch in the subject: in 0 junk, 20 good"),
        qPrintable(reasonTexts(score.towardsGood).join(" | ")));
    // Every reason that points towards good has a probability under one half.
    for (const JunkReason &r : score.towardsGood)
        QVERIFY(r.probability < 0.5);
}

void TestJunkLearning::survivesReopening()
{
    JunkScore before;
    const JunkMessage suspect = message("new", "<desk7@winner.example>", "You have won");
    {
        JunkDatabase db(m_path);
        QVERIFY(!db.open().failed());
        QVERIFY(!JunkLearner(db).learnRun(typicalRun(10, 10), true).failed());
        before = JunkClassifier(db).score(suspect, 90);
        QVERIFY(before.scored);
    }
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    QCOMPARE(db.junkMessages(), 10);
    QCOMPARE(db.goodMessages(), 10);
    const JunkScore after = JunkClassifier(db).score(suspect, 90);
    // After reopening, the same message scores the same probability, so every count the score uses
    // is read back from the file.
    QCOMPARE(after.probability, before.probability);
    // Learned once survives too.
    JunkLessons lessons;
    // The learned keys are stored too: the same run after reopening teaches nothing.
    QVERIFY(!JunkLearner(db).learnRun(typicalRun(10, 10), true, &lessons).failed());
    QCOMPARE(lessons.junkLearned + lessons.goodLearned, 0);
}

void TestJunkLearning::privateFile()
{
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    QVERIFY(!JunkLearner(db).learnRun(typicalRun(1, 1), true).failed());
    // Every group and other permission bit.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // After learning, the -wal and -shm files exist beside the main file, and all three are
    // readable and writable only by their owner.
    for (const QString &path : {m_path, m_path + "-wal", m_path + "-shm"}) {
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
        QVERIFY(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
    }
    // A file that was readable by others is narrowed when opened.
    db.close();
    // The main file is widened to group and other read; opening it again must take those bits
    // away.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadOther | QFileDevice::ReadGroup);
    QVERIFY(!db.open().failed());
    QCOMPARE(QFileInfo(m_path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

void TestJunkLearning::damagedSetAside_data()
{
    QTest::addColumn<int>("damage");
    // Each row's number picks one kind of damage in the switch below.
    QTest::newRow("not a database") << 0;
    QTest::newRow("pages overwritten") << 1;
    QTest::newRow("another program's database") << 2;
    QTest::newRow("a folder in its place") << 3;
    QTest::newRow("a FIFO in its place") << 4;
}

void TestJunkLearning::damagedSetAside()
{
    QFETCH(int, damage);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QByteArray before;
    switch (damage) {
    case 0: {
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 5000 bytes with no SQLite header at all.
        f.write(QByteArray(5000, 'x'));
        break;
    }
    case 1: {
        {
            JunkDatabase db(m_path);
            QVERIFY(!db.open().failed());
            // 30 and 30 messages make the file larger than 8192 bytes. The database is closed at
            // the end of this block, so all its pages are in the main file before they are
            // overwritten.
            QVERIFY(!JunkLearner(db).learnRun(typicalRun(30, 30), true).failed());
        }
        // Everything after the first page: the tables' pages.
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 8192);
        f.seek(4096);
        f.write(QByteArray(f.size() - 4096, '\x5a'));
        break;
    }
    case 2: {
        // A valid SQLite file that is not ours: the schema of something else.
        JunkDatabase other(m_path + ".tmp");
        // A new database made under another name, so it has this program's own schema.
        QVERIFY(!other.open().failed());
        other.close();
        QVERIFY(QFile::rename(m_path + ".tmp", m_path));
        // The temporary name's -wal and -shm files are removed so none of them stays with the
        // renamed file.
        QFile::remove(m_path + ".tmp-wal");
        QFile::remove(m_path + ".tmp-shm");
        // Make it look foreign: a different application id.
        QFile g(m_path);
        QVERIFY(g.open(QIODevice::ReadWrite));
        g.seek(68);
        g.write(QByteArray("\0\0\0\1", 4));
        break;
    }
    case 3:
        QVERIFY(QDir().mkpath(m_path));
        break;
    case 4:
        QCOMPARE(mkfifo(QFile::encodeName(m_path).constData(), 0600), 0);
        break;
    }
    // Only the first three kinds leave a regular file whose bytes can be compared after it is
    // moved.
    const bool regular = damage < 3;
    if (regular)
        before = fileBytes(m_path);

    JunkDatabase db(m_path);
    const JunkProblem problem = db.open();
    // Opening to learn moves the damaged entry aside and reports the new path in the description.
    // A moved file keeps its bytes, and the new name starts with the path followed by ".corrupt-".
    QCOMPARE(problem.kind, JunkProblem::Kind::SetAside);
    QVERIFY(!problem.setAsidePath.isEmpty());
    QVERIFY(problem.description.contains(problem.setAsidePath));
    QVERIFY(QFileInfo::exists(problem.setAsidePath));
    if (regular)
        QCOMPARE(fileBytes(problem.setAsidePath), before);
    QVERIFY(problem.setAsidePath.startsWith(m_path + ".corrupt-"));

    // Learning starts again in a new file, and the report came once.
    QVERIFY(db.isOpen());
    QCOMPARE(db.junkMessages(), 0);
    QVERIFY(!JunkLearner(db).learnRun(typicalRun(1, 1), true).failed());
    db.close();
    // Opening again reports nothing. The move was reported once, and the one learned message is in
    // the new file.
    QVERIFY(!db.open().failed());
    QCOMPARE(db.junkMessages(), 1);
}

void TestJunkLearning::damageFoundWhileLearning()
{
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    JunkLearner learner(db);
    QVERIFY(!learner.learnRun(typicalRun(30, 30), true).failed());
    // Checkpoint so that the tables live in the main file, then damage it
    // under the open database.
    db.close();
    QVERIFY(!db.open().failed());
    {
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(4096);
        f.write(QByteArray(f.size() - 4096, '\x5a'));
    }
    // The "later" prefix gives new keys. The run's history record meets the damage, the file is
    // moved aside, and the run's learning goes into the new file, so 5 junk messages are counted,
    // not 35.
    const JunkProblem problem = learner.learnRun(typicalRun(5, 5, "later"), true);
    // The record found the damage; the learning after it went into a new file.
    QCOMPARE(problem.kind, JunkProblem::Kind::SetAside);
    QVERIFY(QFileInfo::exists(problem.setAsidePath));
    QCOMPARE(db.junkMessages(), 5);
    // The next run learns normally, bringing the total to 10.
    QVERIFY(!learner.learnRun(typicalRun(5, 5, "again"), true).failed());
    QCOMPARE(db.junkMessages(), 10);
}

namespace {
QStringList setAside(const QString &path)
{
    // Every kind of entry named after the file plus ".corrupt-", since a folder or a FIFO can be
    // moved aside as well as a file.
    return QDir(QFileInfo(path).absolutePath())
        .entryList({QFileInfo(path).fileName() + QStringLiteral(".corrupt-*")}, QDir::AllEntries);
}
} // namespace

void TestJunkLearning::lockIsBusyNeverDamage_data()
{
    QTest::addColumn<bool>("repair");
    QTest::newRow("opened to learn") << true;
    QTest::newRow("opened only to read") << false;
}

void TestJunkLearning::lockIsBusyNeverDamage()
{
    // Another program holds a sound database locked: busy, try again;
    // nothing set aside, nothing learned lost.
    QFETCH(bool, repair);
    {
        JunkDatabase db(m_path);
        QVERIFY(!db.open().failed());
        QVERIFY(!JunkLearner(db).learnRun(typicalRun(12, 12), true).failed());
    }
    const QByteArray before = fileBytes(m_path);
    JunkDatabase db(m_path);
    const auto mode = repair ? JunkDatabase::Repair::SetAside : JunkDatabase::Repair::Never;
    {
        // While this object lives it holds the database's lock. The lock is released at the end of
        // the block.
        HeldJunkDatabase other(m_path);
        QVERIFY(other.held());
        // In both modes a held lock is reported as Busy. The database is not opened, nothing is
        // moved aside, and the file's bytes stay as they were.
        const JunkProblem problem = db.open(mode);
        QCOMPARE(problem.kind, JunkProblem::Kind::Busy);
        QVERIFY(problem.description.contains(QLatin1String("in use by another program")));
        QVERIFY(!db.isOpen());
        QVERIFY(setAside(m_path).isEmpty());
        QCOMPARE(fileBytes(m_path), before);
    }
    // Once the lock is released, the same mode opens the database with all 12 and 12 messages.
    QVERIFY(!db.open(mode).failed());
    QCOMPARE(db.junkMessages(), 12);
    QCOMPARE(db.goodMessages(), 12);
}

void TestJunkLearning::damageLeftAsItIsWhenOnlyReading()
{
    // Opened only to read, a damaged or foreign file is told, never set
    // aside; a missing one is never started.
    JunkDatabase reader(m_path);
    // Opened only to read, a missing file is reported as Unavailable and no new file is made.
    QCOMPARE(reader.open(JunkDatabase::Repair::Never).kind, JunkProblem::Kind::Unavailable);
    QVERIFY(!QFileInfo::exists(m_path));
    QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
    {
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
    }
    // A damaged file opened only to read is reported as Damaged; it is not moved and its bytes are
    // unchanged.
    const JunkProblem problem = reader.open(JunkDatabase::Repair::Never);
    QCOMPARE(problem.kind, JunkProblem::Kind::Damaged);
    QVERIFY(setAside(m_path).isEmpty());
    QCOMPARE(fileBytes(m_path), QByteArray(5000, 'x'));
    // Opened to learn, it is set aside as ever.
    QCOMPARE(reader.open().kind, JunkProblem::Kind::SetAside);
    QCOMPARE(setAside(m_path).size(), 1);
}

void TestJunkLearning::recordWrittenBeforeLearning()
{
    // The disk fills up after the few pages of the record: the record
    // holds, and only the learning is lost.
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    JunkLearner learner(db);
    QVERIFY(!learner.learnRun(typicalRun(2, 2), true).failed());
    db.close(); // everything into the main file, the log gone
    QVERIFY(!db.open().failed());
    // An empty run, used only for its completion time.
    JunkCompletedRun big = typicalRun(0, 0);
    // One deleted message, which the history records. The 300 kept messages with 200 new words
    // each give 60,000 tokens to learn.
    big.deleted.append(message("big", "<x@big.example>", "big run"));
    for (int i = 0; i < 300; ++i) {
        QString words;
        for (int w = 0; w < 200; ++w)
            words += QStringLiteral("w%1z%2 ").arg(i).arg(w);
        big.kept.append(message(QStringLiteral("big%1").arg(i), "<y@big.example>", "kept", words));
    }
    JunkProblem problem;
    {
        // The limit is the main file's size plus 64 KiB: room for the record's few pages but not
        // for the learning. It applies only inside this block.
        FileSizeLimit limit(rlim_t(QFileInfo(m_path).size() + 64 * 1024));
        problem = learner.learnRun(big, true);
    }
    // The run reports the failure with this wording.
    QCOMPARE(problem.kind, JunkProblem::Kind::Failed);
    QCOMPARE(problem.description,
             QStringLiteral("What the deletion run taught could not be saved."));
    // None of the 300 kept messages was learned.
    QCOMPARE(db.goodMessages(), 2);
    QList<JunkDeletedEntry> entries;
    QVERIFY(db.deletedEntries(&entries));
    // The record survived: 3 entries, the new one first.
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.first().subject, QStringLiteral("big run"));
}

void TestJunkLearning::noFolderNoLearning()
{
    // A file where the data folder should be: nothing can be stored, and
    // every step says so instead of claiming success.
    QDir().rmdir(AppPaths::dataDir());
    QFile blocker(AppPaths::dataDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    JunkDatabase db(m_path);
    // Every step reports Unavailable. None claims success.
    QCOMPARE(db.open().kind, JunkProblem::Kind::Unavailable);
    QVERIFY(!db.isOpen());
    JunkLearner learner(db);
    QCOMPARE(learner.learnRun(typicalRun(12, 12), true).kind, JunkProblem::Kind::Unavailable);
    QCOMPARE(learner.forgetEverything().kind, JunkProblem::Kind::Unavailable);
    QVERIFY(!JunkClassifier(db).ready());
    QList<JunkDeletedEntry> entries;
    // Reading the history returns false when there is no database.
    QVERIFY(!db.deletedEntries(&entries));
}

void TestJunkLearning::historyNewestFirstWithFind()
{
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    JunkLearner learner(db);
    JunkCompletedRun older;
    older.completedAt = kNow.addSecs(-3600);
    older.deleted = {message("o1", "Old <old@x.example>", "Cheap watches", "line one\nline two")};
    // These two flags are stored with the history entry and come back from messageOf.
    older.deleted[0].hasMessageId = false;
    older.deleted[0].htmlOnly = true;
    JunkCompletedRun newer;
    newer.completedAt = kNow;
    newer.deleted = {message("n1", "New <new@x.example>", "Lottery", "You won"),
                     message("n2", "Other <other@x.example>", "Watch this", "")};
    // Learning off, so only the history is written.
    QVERIFY(!learner.learnRun(older, false).failed());
    QVERIFY(!learner.learnRun(newer, false).failed());

    QList<JunkDeletedEntry> entries;
    QVERIFY(db.deletedEntries(&entries));
    QCOMPARE(entries.size(), 3);
    // Within one run the later message is listed first, and a newer run comes before an older one.
    QCOMPARE(entries[0].subject, "Watch this"); // the later of one run first
    QCOMPARE(entries[1].subject, "Lottery");
    QCOMPARE(entries[2].subject, "Cheap watches");
    const JunkDeletedEntry &old = entries[2];
    QCOMPARE(old.deletedAt, older.completedAt);
    QCOMPARE(old.sender, "Old <old@x.example>");
    QCOMPARE(old.date, older.deleted[0].date);
    QCOMPARE(old.octets, 2000);
    QCOMPARE(old.preview, "line one\nline two");
    QCOMPARE(old.messageKey, "o1");
    // Rebuilds a message from a history entry, flags included. A flag never set stays false.
    const JunkMessage back = JunkLearner::messageOf(old);
    QVERIFY(!back.hasMessageId);
    QVERIFY(back.htmlOnly);
    QVERIFY(!back.attachmentInFirstLines);

    // Find looks at sender, subject and first lines with the caller's rule.
    auto contains = [](const QString &item) {
        // Builds a case-insensitive substring test. For example, "watch" matches "Cheap watches"
        // and "Watch this", so two entries are returned.
        return [item](QStringView text) { return text.contains(item, Qt::CaseInsensitive); };
    };
    QVERIFY(db.deletedEntries(&entries, contains("watch")));
    QCOMPARE(entries.size(), 2);
    QVERIFY(db.deletedEntries(&entries, contains("you won")));
    QCOMPARE(entries.size(), 1);
    QVERIFY(db.deletedEntries(&entries, contains("other@")));
    QCOMPARE(entries.size(), 1);
    // No match still returns true, with an empty list, so the return value reports whether the
    // history could be read, not whether anything matched.
    QVERIFY(db.deletedEntries(&entries, contains("nowhere")));
    QVERIFY(entries.isEmpty());
}

void TestJunkLearning::historyLimits()
{
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    JunkLearner learner(db);
    JunkCompletedRun old;
    // One day older than the age limit, so this entry is dropped as soon as the next run is
    // recorded.
    old.completedAt = kNow.addDays(-JunkConstants::kHistoryMaxDays - 1);
    old.deleted = {message("old", "<a@x.example>", "very old")};
    QVERIFY(!learner.learnRun(old, false).failed());
    JunkCompletedRun recent;
    // One day inside the age limit.
    recent.completedAt = kNow.addDays(-JunkConstants::kHistoryMaxDays + 1);
    recent.deleted = {message("recent", "<a@x.example>", "recent")};
    QVERIFY(!learner.learnRun(recent, false).failed());

    JunkCompletedRun big;
    big.completedAt = kNow;
    // kHistoryMaxEntries new entries bring the history one past the count limit once the old entry
    // has gone, so "recent" goes as the oldest.
    for (int i = 0; i < JunkConstants::kHistoryMaxEntries; ++i)
        big.deleted.append(
            message(QString::number(i), "<a@x.example>", QStringLiteral("n%1").arg(i)));
    QVERIFY(!learner.learnRun(big, false).failed());

    QList<JunkDeletedEntry> entries;
    QVERIFY(db.deletedEntries(&entries));
    // The one beyond 90 days went at once; "recent" went as the oldest
    // beyond the count.
    QCOMPARE(entries.size(), JunkConstants::kHistoryMaxEntries);
    // n0 is first in its run, so it is listed last, and the run's final message is listed first.
    QCOMPARE(entries.first().subject,
             QStringLiteral("n%1").arg(JunkConstants::kHistoryMaxEntries - 1));
    QCOMPARE(entries.last().subject, "n0");
}

void TestJunkLearning::notJunk()
{
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    JunkLearner learner(db);
    // 10 junk from the typical run, then the bill learned as junk makes 11.
    QVERIFY(!learner.learnRun(typicalRun(10, 10), true).failed());
    JunkCompletedRun wrong;
    wrong.completedAt = kNow;
    wrong.deleted = {
        message("bill", "Power Co <bills@power.example>", "Your invoice", "Amount due")};
    QVERIFY(!learner.learnRun(wrong, true).failed());
    QCOMPARE(db.junkMessages(), 11);
    QCOMPARE(junkCount(db, "fromdom:power.example"), 1);

    QList<JunkDeletedEntry> entries;
    QVERIFY(db.deletedEntries(&entries));
    // The newest entry, the bill, comes first and is not yet marked.
    QCOMPARE(entries.first().messageKey, "bill");
    QVERIFY(!entries.first().notJunk);
    JunkLessons lessons;
    // Not Junk moves the bill from junk to good. Junk messages go from 11 to 10 and good from 10
    // to 11, and its tokens change sides.
    QVERIFY(!learner.notJunk(entries.first().id, &lessons).failed());
    QCOMPARE(lessons.movedToGood, 1);
    QCOMPARE(db.junkMessages(), 10);
    QCOMPARE(db.goodMessages(), 11);
    QCOMPARE(junkCount(db, "fromdom:power.example"), 0);
    QCOMPARE(goodCount(db, "fromdom:power.example"), 1);
    QCOMPARE(goodCount(db, "body:amount"), 1);

    // Marked in the history; saying it twice changes nothing.
    QVERIFY(db.deletedEntries(&entries));
    QVERIFY(entries.first().notJunk);
    // Saying it again teaches nothing and leaves the count at 11.
    QVERIFY(!learner.notJunk(entries.first().id, &lessons).failed());
    QCOMPARE(lessons.goodLearned, 0);
    QCOMPARE(db.goodMessages(), 11);
    // An entry that is gone: nothing is learned, and the user is told.
    const JunkProblem gone = learner.notJunk(999999, &lessons);
    QCOMPARE(gone.kind, JunkProblem::Kind::Failed);
    QVERIFY(gone.description.contains(QLatin1String("no longer in the record")));
    QCOMPARE(db.goodMessages(), 11);

    // Reopened, the move holds.
    db.close();
    QVERIFY(!db.open().failed());
    QCOMPARE(goodCount(db, "fromdom:power.example"), 1);
    QCOMPARE(junkCount(db, "fromdom:power.example"), 0);
}

void TestJunkLearning::notJunkOfMessageNeverLearned()
{
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    JunkLearner learner(db);
    JunkCompletedRun run;
    run.completedAt = kNow;
    run.deleted = {message("bill", "Power Co <bills@power.example>", "Your invoice", "Amount due")};
    QVERIFY(!learner.learnRun(run, false).failed());
    QList<JunkDeletedEntry> entries;
    QVERIFY(db.deletedEntries(&entries));
    // A message only recorded, never learned, is learned as good for the first time: 1 good and 0
    // junk.
    QVERIFY(!learner.notJunk(entries.first().id).failed());
    QCOMPARE(db.goodMessages(), 1);
    QCOMPARE(db.junkMessages(), 0);
    QCOMPARE(goodCount(db, "fromdom:power.example"), 1);
    QCOMPARE(goodCount(db, "body:amount"), 1);
}

// "Not Junk" taken back leaves what was learned as it was before it: the
// message learned as junk again, or not at all when it never was.
void TestJunkLearning::takeBackNotJunk_data()
{
    QTest::addColumn<bool>("learnedBefore");
    QTest::newRow("learned as junk") << true;
    QTest::newRow("never learned") << false;
}

void TestJunkLearning::takeBackNotJunk()
{
    QFETCH(bool, learnedBefore);
    JunkDatabase db(m_path);
    QVERIFY(!db.open().failed());
    JunkLearner learner(db);
    QVERIFY(!learner.learnRun(typicalRun(10, 10), true).failed());
    JunkCompletedRun wrong;
    wrong.completedAt = kNow;
    wrong.deleted = {
        message("bill", "Power Co <bills@power.example>", "Your invoice", "Amount due")};
    // Each row decides whether the bill is first learned as junk or only recorded.
    QVERIFY(!learner.learnRun(wrong, learnedBefore).failed());
    // The counts taken back must restore, including the total number of tokens kept.
    const auto snapshot = [&db] {
        return QList<qint64>{db.junkMessages(),
                             db.goodMessages(),
                             qint64(db.tokenCount()),
                             junkCount(db, "fromdom:power.example"),
                             goodCount(db, "fromdom:power.example"),
                             goodCount(db, "body:amount")};
    };
    const QList<qint64> before = snapshot();
    QList<JunkDeletedEntry> entries;
    QVERIFY(db.deletedEntries(&entries));
    const qint64 id = entries.first().id;

    JunkLessons lessons;
    QVERIFY(!learner.notJunk(id, &lessons).failed());
    QCOMPARE(goodCount(db, "fromdom:power.example"), 1);
    // Takes back Not Junk using the lessons it returned. In one row the bill goes back to junk; in
    // the other it goes back to not learned at all. The entry's mark is cleared.
    QVERIFY(!learner.takeBackNotJunk(id, lessons).failed());
    QCOMPARE(snapshot(), before);
    QVERIFY(db.deletedEntries(&entries));
    QVERIFY(!entries.first().notJunk);
    // Taken back twice: nothing more changes.
    QVERIFY(!learner.takeBackNotJunk(id, lessons).failed());
    QCOMPARE(snapshot(), before);

    // Said again, it teaches as the first time; reopened, all holds.
    JunkLessons again;
    // Said again, Not Junk teaches one good message in both rows, and moves as many as it did the
    // first time.
    QVERIFY(!learner.notJunk(id, &again).failed());
    QCOMPARE(again.goodLearned, 1);
    QCOMPARE(again.movedToGood, lessons.movedToGood);
    QCOMPARE(goodCount(db, "fromdom:power.example"), 1);
    QVERIFY(!learner.takeBackNotJunk(id, again).failed());
    db.close();
    QVERIFY(!db.open().failed());
    // After the second take-back and a reopen, the counts are as they were before any Not Junk.
    QCOMPARE(snapshot(), before);
}

void TestJunkLearning::fileNames_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("fileName");
    // Letters of any script, spaces, dashes and underscores are kept. "/", "\", "%", "~", control
    // characters and the dots of ".." become % and two uppercase hex digits per UTF-8 byte. "%"
    // itself becomes %25, so an encoded name cannot match a profile whose name is literally that
    // text.
    QTest::newRow("plain") << "Home"
                           << "Home-Junk.sqlite";
    QTest::newRow("space, dash, underscore") << "My home-2_x"
                                             << "My home-2_x-Junk.sqlite";
    QTest::newRow("letters of any script") << "Grüße 日本"
                                           << "Grüße 日本-Junk.sqlite";
    QTest::newRow("slash") << "a/b"
                           << "a%2Fb-Junk.sqlite";
    QTest::newRow("backslash") << "a\\b"
                               << "a%5Cb-Junk.sqlite";
    QTest::newRow("dots") << ".."
                          << "%2E%2E-Junk.sqlite";
    QTest::newRow("percent") << "50%"
                             << "50%25-Junk.sqlite";
    QTest::newRow("tilde") << "x~y"
                           << "x%7Ey-Junk.sqlite";
    QTest::newRow("control") << "a\nb"
                             << "a%0Ab-Junk.sqlite";
    QTest::newRow("symbol outside the BMP")
        << QString::fromUcs4(U"\U0001F600") << "%F0%9F%98%80-Junk.sqlite";
    // A lone surrogate has no UTF-8 form, so it is written as "%U" followed by its code unit in
    // hex.
    QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << "%UD800-Junk.sqlite";
    // An empty profile name gives the suffix alone.
    QTest::newRow("empty") << ""
                           << "-Junk.sqlite";
}

void TestJunkLearning::fileNames()
{
    QFETCH(QString, profile);
    QFETCH(QString, fileName);
    QCOMPARE(JunkDatabaseFile::fileName(profile), fileName);
    // The path is the data folder, "/" and the file name.
    QCOMPARE(JunkDatabaseFile::path(profile), AppPaths::dataDir() + "/" + fileName);
}

void TestJunkLearning::fileNamesNeverShared()
{
    // Names of 300 characters push the file name past the 200-byte bound. Pairs such as longName
    // and longName plus "x", or 300 é (600 UTF-8 bytes) and the same with "~", must be shortened
    // and still stay apart.
    const QString longName(300, QLatin1Char('n'));
    const QStringList names = {"a/b",
                               "a%2Fb",
                               "a_b",
                               "a b",
                               "a.b",
                               "a%2Eb",
                               "A/B",
                               "a\\b",
                               QString(QChar(0xfffd)),
                               QString(QChar(0xd800)),
                               "%UD800",
                               longName,
                               longName + "x",
                               QString(300, QChar(0x00e9)),
                               QString(300, QChar(0x00e9)) + "~",
                               "x~" + QString(64, 'a')};
    QSet<QString> files;
    for (const QString &name : names) {
        const QString file = JunkDatabaseFile::fileName(name);
        // No file name may hold a slash or start with a dot.
        QVERIFY2(!file.contains('/') && !file.startsWith('.'), qPrintable(file));
        QVERIFY2(file.toUtf8().size() <= 200, qPrintable(file));
        // Two different profile names must never give the same file.
        QVERIFY2(!files.contains(file), qPrintable(name + " -> " + file));
        files.insert(file);
    }
}

void TestJunkLearning::removeProfileDatabase()
{
    // The profile "Home-Junk" has a file whose name starts with the same text as Home's, so
    // removing Home must match its own files exactly and leave this one.
    const QString other = JunkDatabaseFile::path("Home-Junk");
    {
        JunkDatabase db(m_path);
        QVERIFY(!db.open().failed());
        QVERIFY(!JunkLearner(db).learnRun(typicalRun(1, 1), true).failed());
        JunkDatabase neighbour(other);
        QVERIFY(!neighbour.open().failed());
    }
    // A moved-aside copy of Home's database, which remove must delete too.
    QFile aside(m_path + ".corrupt-20240101-000000");
    QVERIFY(aside.open(QIODevice::WriteOnly));
    aside.close();
    // remove deletes the main file, -wal, -shm and moved-aside copies, and returns true.
    QVERIFY(JunkDatabaseFile::remove("Home"));
    for (const char *suffix : {"", "-wal", "-shm", ".corrupt-20240101-000000"})
        QVERIFY2(!QFileInfo::exists(m_path + suffix), qPrintable(suffix));
    QVERIFY(QFileInfo::exists(other));
}

QTEST_GUILESS_MAIN(TestJunkLearning)
#include "tst_junklearning.moc"
