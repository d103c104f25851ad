// The junk classifier's speed and size: scoring 1000 rows, tokenizing
// included, and what one row costs at most; learning a run of 1000
// decisions; the database after 100,000 learned messages, and how long
// opening it (reading the counts into memory) then takes; and a hostile
// learning step at the token limit (every word new, against a database
// whose words two messages each held) beside the same number of
// decisions on the corpus, in the same run. Messages come
// from the benchmark corpus; times are the best of a few runs, in wall
// time and in the processor time used (on a shared machine the second
// says more about the code).

#include "JunkClassifier.h"
#include "JunkCorpus.h"
#include "JunkDatabase.h"
#include "JunkLearner.h"
#include "JunkTokenizer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {
// The fastest of a few runs in wall time, and in the processor time the
// program used, which a busy machine inflates less: both in milliseconds.
struct Times {
    double wall = 1e300;
    double cpu = 1e300;
};

Times bestTimes(int runs, const std::function<void()> &job, const std::function<void()> &setup = {})
{
    Times t;
    for (int i = 0; i < runs; ++i) {
        if (setup)
            setup();
        const std::clock_t cpuStart = std::clock();
        QElapsedTimer timer;
        timer.start();
        job();
        t.wall = std::min(t.wall, timer.nsecsElapsed() / 1e6);
        t.cpu = std::min(t.cpu, double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC);
    }
    return t;
}

JunkCompletedRun runOf(const QList<CorpusMessage> &messages)
{
    JunkCompletedRun run;
    run.completedAt = QDateTime::currentDateTimeUtc();
    for (const CorpusMessage &m : messages)
        (m.deletedAs ? run.deleted : run.kept).append(m.message);
    return run;
}

bool check(const JunkProblem &problem)
{
    if (problem.failed())
        std::fprintf(stderr, "%s\n", qPrintable(problem.messageText()));
    return !problem.failed();
}

// A message of words no other message holds (the way junk defeats
// filters that learn every word), or of words it shares with the message
// of the same pair.
JunkMessage wordsOnce(const QString &key, const QString &words)
{
    JunkMessage m;
    m.key = key;
    m.from = QStringLiteral("Sender <%1@example.com>").arg(key);
    m.subject = QStringLiteral("Message %1").arg(key);
    m.octets = 3000;
    m.preview = words;
    return m;
}

// Words of letters, a different one for every number.
QString letterWord(quint64 n)
{
    QString word = QStringLiteral("q");
    do {
        word += QChar(u'a' + int(n % 26));
        n /= 26;
    } while (n > 0);
    return word;
}

QString uniqueWords(quint64 first, int count)
{
    QString words;
    for (int w = 0; w < count; ++w)
        words += letterWord(first + quint64(w)) + QLatin1Char(' ');
    return words;
}

double fileMegabytes(const QString &path)
{
    return (QFileInfo(path).size() + QFileInfo(path + "-wal").size()) / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("bench-Junk.sqlite");
    JunkCorpus corpus(1);
    JunkDatabase database(path);
    if (!check(database.open()))
        return 1;
    JunkLearner learner(database);
    JunkClassifier classifier(database);

    // Learning: a run of 1000 new decisions at a time, after 1000 learned.
    if (!check(learner.learnRun(runOf(corpus.take(1000, 0.05, 20)), true)))
        return 1;
    JunkCompletedRun next;
    bool ok = true;
    const Times learnMs = bestTimes(
        3, [&] { ok = ok && !learner.learnRun(next, true).failed(); },
        [&] { next = runOf(corpus.take(1000, 0.05)); });
    if (!ok)
        return 1;

    // Scoring 1000 rows of new mail, and each row alone.
    const QList<CorpusMessage> rows = corpus.take(1000, 0);
    int junkBand = 0;
    const Times scoreMs = bestTimes(5, [&] {
        junkBand = 0;
        for (const CorpusMessage &m : rows)
            junkBand += classifier.score(m.message, 90).band == JunkBand::Junk ? 1 : 0;
    });
    qsizetype tokenCount = 0;
    const Times tokenizeMs = bestTimes(5, [&] {
        tokenCount = 0;
        for (const CorpusMessage &m : rows)
            tokenCount += JunkTokenizer::tokens(m.message).size();
    });
    QList<double> rowUs;
    for (const CorpusMessage &m : rows) {
        QElapsedTimer t;
        t.start();
        classifier.score(m.message, 90);
        rowUs.append(t.nsecsElapsed() / 1e3);
    }
    std::sort(rowUs.begin(), rowUs.end());
    std::printf("with %lld learned messages (%lld tokens):\n",
                database.junkMessages() + database.goodMessages(),
                qlonglong(database.tokenCount()));
    std::printf("  times in ms: wall clock (processor)\n");
    std::printf("  learning a run of 1000 decisions   %7.1f (%5.1f)   target < 200\n", learnMs.wall,
                learnMs.cpu);
    std::printf(
        "  scoring 1000 rows, tokenizing too  %7.1f (%5.1f)   target < 30; %d in the junk band\n",
        scoreMs.wall, scoreMs.cpu, junkBand);
    std::printf("    of which tokenizing              %7.1f (%5.1f)   %.0f tokens a row\n",
                tokenizeMs.wall, tokenizeMs.cpu, double(tokenCount) / rows.size());
    std::printf("  one row: median %.1f us, slowest %.1f us\n", rowUs[rowUs.size() / 2],
                rowUs.last());

    // 100,000 learned messages.
    QElapsedTimer total;
    total.start();
    while (database.junkMessages() + database.goodMessages() < 100000) {
        if (!check(learner.learnRun(runOf(corpus.take(1000, 0.05)), true)))
            return 1;
    }
    const double fillSeconds = total.elapsed() / 1e3;
    database.close(); // everything into the main file
    const double megabytes = fileMegabytes(path);
    const Times openMs = bestTimes(1, [&] { ok = !database.open().failed(); });
    if (!ok)
        return 1;
    const Times scoreBigMs = bestTimes(5, [&] {
        for (const CorpusMessage &m : rows)
            classifier.score(m.message, 90);
    });
    const Times learnBigMs = bestTimes(
        3, [&] { ok = ok && !learner.learnRun(next, true).failed(); },
        [&] { next = runOf(corpus.take(1000, 0.05)); });
    std::printf("after %lld learned messages (%lld tokens, learned in %.1f s):\n",
                database.junkMessages() + database.goodMessages(), qlonglong(database.tokenCount()),
                fillSeconds);
    std::printf("  database file                      %7.1f MB        target < 50\n", megabytes);
    std::printf("  opening it (counts into memory)    %7.1f (%5.1f)\n", openMs.wall, openMs.cpu);
    std::printf("  scoring 1000 rows                  %7.1f (%5.1f)\n", scoreBigMs.wall,
                scoreBigMs.cpu);
    std::printf("  learning a run of 1000 decisions   %7.1f (%5.1f)\n", learnBigMs.wall,
                learnBigMs.cpu);

    // Hostile learning: a database held at the token limit by tokens that
    // two messages each held (no token seen once to drop), then a run of
    // 1600 decisions on messages whose every word is new. Beside it, in
    // the same run, the same number of decisions on the corpus.
    {
        QTemporaryDir hostileDir;
        JunkDatabase hostile(hostileDir.filePath("hostile-Junk.sqlite"));
        if (!check(hostile.open()))
            return 1;
        JunkLearner hostileLearner(hostile);
        QElapsedTimer fill;
        fill.start();
        JunkCompletedRun pairs;
        pairs.completedAt = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 800; ++i) {
            const QString words = uniqueWords(quint64(i) * 1000, 280);
            pairs.deleted << wordsOnce(QStringLiteral("pj%1").arg(i), words);
            pairs.kept << wordsOnce(QStringLiteral("pg%1").arg(i), words);
        }
        if (!check(hostileLearner.learnRun(pairs, true)))
            return 1;
        const double fillMs = fill.elapsed();
        const qsizetype afterPairs = hostile.tokenCount();
        int serial = 0;
        JunkCompletedRun fresh;
        const Times hostileMs = bestTimes(
            3, [&] { ok = ok && !hostileLearner.learnRun(fresh, true).failed(); },
            [&] {
                fresh = JunkCompletedRun();
                fresh.completedAt = QDateTime::currentDateTimeUtc();
                for (int i = 0; i < 1600; ++i, ++serial)
                    (i % 2 ? fresh.kept : fresh.deleted)
                        << wordsOnce(QStringLiteral("u%1").arg(serial),
                                     uniqueWords(quint64(1'000'000 + serial) * 1000, 280));
            });
        const Times corpusMs = bestTimes(
            3, [&] { ok = ok && !learner.learnRun(next, true).failed(); },
            [&] { next = runOf(corpus.take(1600, 0.05)); });
        std::printf("hostile learning (800 pairs sharing their words: %lld tokens, in %.1f s):\n",
                    qlonglong(afterPairs), fillMs / 1e3);
        std::printf("  a run of 1600 decisions, every word new %7.1f (%5.1f); %lld tokens after\n",
                    hostileMs.wall, hostileMs.cpu, qlonglong(hostile.tokenCount()));
        std::printf("  reference: 1600 decisions of the corpus  %7.1f (%5.1f)\n", corpusMs.wall,
                    corpusMs.cpu);
    }
    return ok ? 0 : 1;
}
