// How good the junk classifier is: it learns a made-up mailbox's stream of
// decisions (5 % of them inconsistent: the user deleted a good message or
// kept junk) and is tested, after 20, 100 and 1000 learned messages, on
// messages it never learned from, judged by what each really is. Prints
// accuracy, false positives (good mail in the junk band) and false
// negatives (junk outside it) at the default threshold, beside bogofilter
// learning the same messages in the same run (its own temporary word list,
// its default settings, and again at our threshold), when bogofilter is
// installed.
//
//   bench_junkaccuracy              the test set
//   bench_junkaccuracy --tuning     a second held-out set, for tuning the
//                                   tokenizer and constants without looking
//                                   at the test set
//   bench_junkaccuracy --kinds      also which kinds of message were missed

#include "JunkClassifier.h"
#include "JunkConstants.h"
#include "JunkCorpus.h"
#include "JunkDatabase.h"
#include "JunkLearner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// Fixed seeds handed to JunkCorpus: one for the training stream, and one each for the test set and
// the --tuning set, so the held-out messages come from a corpus other than the training one.
constexpr quint32 kTrainingSeed = 20240501;
constexpr quint32 kTestSeed = 777;
constexpr quint32 kTuningSeed = 4242;
// kInconsistent is applied to the training stream only; the test set is taken with 0.0, so its
// labels are what each message really is.
constexpr int kTestMessages = 2000;
constexpr double kInconsistent = 0.05;
// Checkpoints are running totals of learned messages, not step sizes: the loop learns 20, then 80
// more, then 900 more, so the last one must not exceed the 1000 training messages taken.
const int kCheckpoints[] = {20, 100, 1000};

// Counts outcomes by m.junk, what the message really is, not by the user's decision. A junk
// message in the unsure band is still a false negative, since it is outside the junk band.
struct Tally {
    int good = 0, junk = 0, falsePositives = 0, falseNegatives = 0, unsure = 0;
    QMap<QString, int> missedKinds;
    void count(const CorpusMessage &m, bool inJunkBand, bool isUnsure)
    {
        (m.junk ? junk : good) += 1;
        unsure += isUnsure ? 1 : 0;
        if (!m.junk && inJunkBand) {
            ++falsePositives;
            // Keys such as "FP kind" and "FN kind" sort in the QMap, so --kinds lists all false
            // positives before all false negatives.
            missedKinds[QStringLiteral("FP ") + QLatin1String(m.kind)] += 1;
        } else if (m.junk && !inJunkBand) {
            ++falseNegatives;
            missedKinds[QStringLiteral("FN ") + QLatin1String(m.kind)] += 1;
        }
    }
    // Percentages of all, of good and of junk messages. For example, 2000 messages with 10 false
    // positives and 5 false negatives give accuracy 100 * 1985 / 2000 = 99.25. The width -26
    // left-aligns the name.
    QString row(const QString &name) const
    {
        const int total = good + junk;
        return QStringLiteral("  %1 %2 %  %3 % (%4)  %5 % (%6)  %7 %")
            .arg(name, -26)
            .arg(100.0 * (total - falsePositives - falseNegatives) / total, 6, 'f', 2)
            .arg(100.0 * falsePositives / good, 5, 'f', 2)
            .arg(falsePositives, 3)
            .arg(100.0 * falseNegatives / junk, 6, 'f', 2)
            .arg(falseNegatives, 4)
            .arg(100.0 * unsure / total, 5, 'f', 1);
    }
};

// bogofilter with its own word list in a temporary folder, run as a
// program: learning from an mbox file, scoring a folder of message files.
class Bogofilter {
public:
    // db holds bogofilter's word list, passed with -d on every run; test holds the message files
    // that score() writes.
    explicit Bogofilter(const QString &folder) : m_folder(folder)
    {
        QDir().mkpath(m_folder + "/db");
        QDir().mkpath(m_folder + "/test");
    }
    // True when a bogofilter program is found on the executable search path.
    static bool installed() { return !QStandardPaths::findExecutable("bogofilter").isEmpty(); }

    // Two passes, spam first, split by deletedAs, the user's decision (inconsistent ones
    // included), matching what our learner is given. Each pass is one mbox fed with -M and -s or
    // -n.
    bool learn(const QList<CorpusMessage> &messages)
    {
        for (bool spam : {true, false}) {
            QByteArray mbox;
            for (const CorpusMessage &m : messages) {
                if (m.deletedAs != spam)
                    continue;
                mbox += "From bench@corpus.example Wed May  1 12:00:00 2024\n";
                for (const QByteArray &line : m.rfc822().split('\n'))
                    mbox += (line.startsWith("From ") ? ">" + line : line) + "\n";
                mbox += "\n";
            }
            // A step with no deleted or no kept message skips that pass rather than running
            // bogofilter on empty input.
            if (mbox.isEmpty())
                continue;
            if (!run({"-M", spam ? "-s" : "-n"}, mbox).has_value())
                return false;
        }
        return true;
    }

    // Each message's bogofilter spamicity, in the order given.
    std::optional<QList<double>> score(const QList<CorpusMessage> &messages)
    {
        // Files are named by zero-padded index, e.g. test/00042, so each checkpoint overwrites the
        // previous checkpoint's files.
        QStringList files;
        for (int i = 0; i < messages.size(); ++i) {
            const QString path =
                m_folder + QStringLiteral("/test/%1").arg(i, 5, 10, QLatin1Char('0'));
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return std::nullopt;
            f.write(messages[i].rfc822());
            files.append(path);
        }
        // With -b the file names go in on standard input, one per line. Each output line is read
        // as file name in the first field and spamicity in the third.
        const auto out = run({"-T", "-b"}, files.join('\n').toUtf8() + "\n");
        if (!out)
            return std::nullopt;
        QHash<QString, double> byFile;
        for (const QByteArray &line : out->split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() >= 3)
                byFile.insert(QString::fromUtf8(parts[0]), parts[2].toDouble());
        }
        QList<double> scores;
        for (const QString &file : files)
            scores.append(byFile.value(file, -1));
        return scores;
    }

private:
    std::optional<QByteArray> run(QStringList arguments, const QByteArray &input)
    {
        // Every run gets -C and this object's own word-list folder ahead of its arguments.
        arguments = QStringList{"-C", "-d", m_folder + "/db"} + arguments;
        QProcess p;
        p.start("bogofilter", arguments);
        p.write(input);
        p.closeWriteChannel();
        // bogofilter exits 0, 1 or 2 for spam, ham or unsure, so only codes above 2 count as
        // failure. The wait is capped at 300000 ms, five minutes.
        if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() > 2) {
            std::fprintf(stderr, "bogofilter %s failed: %s\n", qPrintable(arguments.join(' ')),
                         p.readAllStandardError().constData());
            return std::nullopt;
        }
        return p.readAllStandardOutput();
    }
    QString m_folder;
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool tuning = app.arguments().contains("--tuning");
    const bool kinds = app.arguments().contains("--kinds");
    // Both the classifier's database and bogofilter's folders live in this temporary folder, which
    // QTemporaryDir removes when main returns, so each run starts from empty word lists.
    QTemporaryDir dir;
    JunkDatabase database(dir.filePath("bench-Junk.sqlite"));
    if (const JunkProblem problem = database.open(); problem.failed()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem.messageText()));
        return 1;
    }
    JunkLearner learner(database);
    JunkClassifier classifier(database);

    JunkCorpus trainingCorpus(kTrainingSeed);
    // The first 20 alternate: scores show only once 10 of each are learned.
    const QList<CorpusMessage> training = trainingCorpus.take(1000, kInconsistent, 20);
    // --tuning swaps only the held-out set; the training stream is the same, so results differ
    // only by what is tested.
    JunkCorpus testCorpus(tuning ? kTuningSeed : kTestSeed);
    const QList<CorpusMessage> test = testCorpus.take(kTestMessages, 0.0);

    const bool withBogofilter = Bogofilter::installed();
    // Constructed even when bogofilter is missing, which only creates its empty folders.
    Bogofilter bogofilter(dir.filePath("bogofilter"));
    const int threshold = JunkConstants::kDefaultJunkThresholdPercent;

    int good = 0;
    for (const CorpusMessage &m : test)
        good += m.junk ? 0 : 1;
    std::printf("Junk classifier accuracy on %d held-out %s messages (%d good, %d junk), learning\n"
                "from a stream with %.0f %% inconsistent decisions; junk band from %d %%.\n",
                int(test.size()), tuning ? "tuning" : "test", good, int(test.size()) - good,
                kInconsistent * 100, threshold);
    if (!withBogofilter)
        std::printf("bogofilter is not installed: its rows are left out.\n");
    std::printf("\n  %-26s %8s  %-12s  %-14s  %s\n", "learned / filter", "accuracy", "false pos.",
                "false neg.", "unsure");

    // Messages already learned. For the second checkpoint, mid(20, 80) takes training messages 20
    // to 99; learning is cumulative in the same database.
    int learned = 0;
    for (int checkpoint : kCheckpoints) {
        const QList<CorpusMessage> step = training.mid(learned, checkpoint - learned);
        JunkCompletedRun run;
        run.completedAt = QDateTime::currentDateTimeUtc();
        for (const CorpusMessage &m : step)
            (m.deletedAs ? run.deleted : run.kept).append(m.message);
        if (const JunkProblem problem = learner.learnRun(run, true); problem.failed()) {
            std::fprintf(stderr, "%s\n", qPrintable(problem.messageText()));
            return 1;
        }
        if (withBogofilter && !bogofilter.learn(step))
            return 1;
        learned = checkpoint;

        // An unscored message is in neither band, so it counts as good if good and as a false
        // negative if junk.
        Tally ours;
        for (const CorpusMessage &m : test) {
            const JunkScore s = classifier.score(m.message, threshold);
            ours.count(m, s.scored && s.band == JunkBand::Junk,
                       s.scored && s.band == JunkBand::Unsure);
        }
        std::printf("%s\n",
                    qPrintable(ours.row(QStringLiteral("%1 / Trawlet").arg(checkpoint, 4))));
        if (withBogofilter) {
            const auto scores = bogofilter.score(test);
            if (!scores)
                return 1;
            Tally own, atOurs;
            for (int i = 0; i < test.size(); ++i) {
                const double s = (*scores)[i];
                // bogofilter's own cutoffs: spam from 0.99, unsure from 0.45 to below 0.99.
                own.count(test[i], s >= 0.99, s >= 0.45 && s < 0.99);
                // The same spamicity read with our junk threshold as a fraction, e.g. a threshold
                // of 90 would read 0.9 and up as junk, and unsure from 0.2 up to it.
                atOurs.count(test[i], s >= threshold / 100.0, s >= 0.2 && s < threshold / 100.0);
            }
            std::printf("%s\n",
                        qPrintable(own.row(QStringLiteral("%1 / bogofilter").arg(checkpoint, 4))));
            std::printf(
                "%s\n",
                qPrintable(atOurs.row(
                    QStringLiteral("%1 / bogofilter at %2 %").arg(checkpoint, 4).arg(threshold))));
        }
        // Only our classifier's misses are listed, not bogofilter's.
        if (kinds) {
            for (auto it = ours.missedKinds.cbegin(); it != ours.missedKinds.cend(); ++it)
                std::printf("      Trawlet %s: %d\n", qPrintable(it.key()), it.value());
        }
    }
    std::printf("\nbogofilter: its defaults (robs 0.0178, robx 0.52, min_dev 0.375, spam from\n"
                "0.99, unsure from 0.45); \"at %d %%\" reads its spamicity with our bands.\n",
                threshold);
    return 0;
}
