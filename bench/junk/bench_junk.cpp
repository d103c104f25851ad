// The junk classifier's speed and size: scoring 1000 rows, tokenizing
// included, and what one row costs at most; learning a run of 1000
// decisions; the database after 100,000 learned messages, and how long
// opening it (reading the counts into memory) then takes. Messages come
// from the benchmark corpus; times are the best of a few runs.

#include "BestOf.h"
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

namespace {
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
    const double learnMs = best(
        3, [&] { ok = ok && !learner.learnRun(next, true).failed(); },
        [&] { next = runOf(corpus.take(1000, 0.05)); });
    if (!ok)
        return 1;

    // Scoring 1000 rows of new mail, and each row alone.
    const QList<CorpusMessage> rows = corpus.take(1000, 0);
    int junkBand = 0;
    const double scoreMs = best(5, [&] {
        junkBand = 0;
        for (const CorpusMessage &m : rows)
            junkBand += classifier.score(m.message, 90).band == JunkBand::Junk ? 1 : 0;
    });
    qsizetype tokenCount = 0;
    const double tokenizeMs = best(5, [&] {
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
    std::printf("  learning a run of 1000 decisions   %8.1f ms   (target < 200 ms)\n", learnMs);
    std::printf(
        "  scoring 1000 rows, tokenizing too  %8.1f ms   (target < 30 ms; %d in the junk band)\n",
        scoreMs, junkBand);
    std::printf("    of which tokenizing              %8.1f ms   (%.0f tokens a row)\n", tokenizeMs,
                double(tokenCount) / rows.size());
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
    QElapsedTimer opening;
    opening.start();
    if (!check(database.open()))
        return 1;
    const double openMs = opening.nsecsElapsed() / 1e6;
    const double scoreBigMs = best(5, [&] {
        for (const CorpusMessage &m : rows)
            classifier.score(m.message, 90);
    });
    const double learnBigMs = best(
        3, [&] { ok = ok && !learner.learnRun(next, true).failed(); },
        [&] { next = runOf(corpus.take(1000, 0.05)); });
    std::printf("after %lld learned messages (%lld tokens, learned in %.1f s):\n",
                database.junkMessages() + database.goodMessages(), qlonglong(database.tokenCount()),
                fillSeconds);
    std::printf("  database file                      %8.1f MB   (target < 50 MB)\n", megabytes);
    std::printf("  opening it (counts into memory)    %8.1f ms\n", openMs);
    std::printf("  scoring 1000 rows                  %8.1f ms\n", scoreBigMs);
    std::printf("  learning a run of 1000 decisions   %8.1f ms\n", learnBigMs);
    return ok ? 0 : 1;
}
