// The program's own session code against a private Dovecot server.
//
// First header retrieval and the deletion run of 1000 messages, directly
// and through a link that holds every byte 5 ms in each direction (a
// 10 ms round trip), each plain and over TLS, with commands sent one at a
// time and pipelined; headers only.
//
// Then (alone with --targets) the listing targets, each figure measured in
// the same run as its reference (best of a few runs, pipelined, plain):
// - 1000 headers over the 10 ms round trip, against loopback (within 1.3x);
// - previews of 40 lines, against headers only, on both links (within 1.3x);
// - 10,000 messages with previews: time per message against 1000 messages
//   (linear), and the process's peak memory while it lists them (under
//   150 MB);
// - 1000 messages, headers only and with previews, listed into a list
//   that gives each row its junk score (a filter that learned from all of
//   them), against the same listing unscored (within 1.05x), and what
//   the scores still waiting at the end cost.

#include "BestOf.h"
#include "DelayProxy.h"
#include "DeletionRun.h"
#include "DovecotServer.h"
#include "HeaderRetrieval.h"
#include "JunkClassifier.h"
#include "JunkDatabase.h"
#include "JunkLearner.h"
#include "JunkRows.h"
#include "MessageListModel.h"
#include "Pop3Session.h"
#include "RecordingView.h"
#include "SocketTransport.h"
#include "TestCertificates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <optional>

#include <sys/resource.h>

namespace {

constexpr int kMessages = 1000;
constexpr int kManyMessages = 10000;

// The link to a server: direct, or through a delaying proxy.
class Link {
public:
    Link(quint16 serverPort, int delayMs) : m_port(serverPort)
    {
        if (delayMs > 0)
            m_delayed.emplace(serverPort, delayMs);
    }
    quint16 port() const { return m_delayed ? m_delayed->port() : m_port; }

private:
    std::optional<DelayLink> m_delayed;
    quint16 m_port;
};

// Messages with some 70 characters a line, as people write: plain text
// in quoted-printable, and every third one as text and HTML.
QByteArray benchMessage(int n)
{
    QByteArray m = SampleHeader(n, "Sender " + QByteArray::number(n % 37) + " <s@example.org>",
                                "Benchmark message " + QByteArray::number(n));
    QByteArray text;
    const int lines = 20 + (n * 7919) % 200;
    for (int i = 0; i < lines; ++i)
        text += "Line " + QByteArray::number(i) + " of message " + QByteArray::number(n) +
                ": the quick brown fox jumps over the lazy dog =E2=80=94 again.\r\n";
    const QByteArray plain = "Content-Type: text/plain; charset=utf-8\r\n"
                             "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    if (n % 3 != 0)
        return m + plain + text;
    return m + "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n--b\r\n" + plain + text +
           "--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>" + text +
           "</p></body></html>\r\n--b--\r\n";
}

struct Server {
    DovecotServer dovecot;
    TestCertificates certificates;

    bool start(int count, QByteArray (*make)(int), bool tls)
    {
        for (int n = 1; n <= count; ++n)
            dovecot.addMessage(make(n));
        QString problem;
        if (tls && !certificates.isValid()) {
            std::fprintf(stderr, "No test certificates: %s\n", qPrintable(certificates.problem()));
            return false;
        }
        const TestCertificates::Certificate &presented =
            certificates.server(TestCertificates::Valid);
        if ((tls && !dovecot.enableTls(presented.certificateFile, presented.keyFile, &problem)) ||
            !dovecot.start(&problem)) {
            std::fprintf(stderr, "Dovecot did not start: %s\n", qPrintable(problem));
            return false;
        }
        if (tls) {
            QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
            trusted.addCaCertificates(certificates.caCertificates());
            QSslConfiguration::setDefaultConfiguration(trusted);
        }
        return true;
    }
    ProfileSettings profile(const Link &link, bool tls, int previewLines) const
    {
        ProfileSettings p;
        p.EmailHost = QStringLiteral("127.0.0.1");
        p.EmailUserId = dovecot.user();
        p.EmailPassword = dovecot.password();
        p.Port = QString::number(link.port());
        p.Security =
            transportSecurityText(tls ? TransportSecurity::SslTls : TransportSecurity::None);
        p.PreviewLines = previewLines;
        return p;
    }
};

struct Session {
    QObject guard;
    RecordingView view;
    SocketTransport transport;
    Pop3Session pop3;
    Session(const ProfileSettings &profile, bool pipelining)
        : pop3(transport, view, nullptr, profile, &guard)
    {
        pop3.setPipeliningAllowed(pipelining);
    }
};

bool retrieve(const ProfileSettings &profile, bool pipelining, MessageListModel &messages,
              qint64 expected)
{
    Session s(profile, pipelining);
    // As the window lists them: held, and shown at the end.
    messages.holdAppendedRows(true);
    const RetrievalResult result = HeaderRetrieval(s.pop3, messages).RetrieveHeaders();
    messages.holdAppendedRows(false);
    if (result.failure.failed() || result.messageCount != expected) {
        std::fprintf(stderr, "retrieval failed: %s\n", qPrintable(result.failure.messageText()));
        return false;
    }
    return true;
}

// The fastest of a few retrievals, in milliseconds; negative on failure.
// With a scorer, each row is scored as the list takes it.
double timedRetrieval(const ProfileSettings &profile, int count, int runs = 3,
                      const MessageListModel::Scorer &scorer = {})
{
    bool ok = true;
    auto messages = std::make_unique<MessageListModel>();
    const double ms = best(
        runs, [&] { ok = ok && retrieve(profile, true, *messages, count); },
        [&] {
            messages = std::make_unique<MessageListModel>();
            if (scorer)
                messages->setScorer(scorer);
        });
    return ok ? ms : -1;
}

bool matrixRun(const char *link, int delayMs, bool pipelining, bool tls)
{
    Server server;
    if (!server.start(kMessages, benchMessage, tls))
        return false;
    const Link through(tls ? server.dovecot.tlsPort() : server.dovecot.port(), delayMs);
    const ProfileSettings profile = server.profile(through, tls, 0);
    MessageListModel messages;

    QElapsedTimer clock;
    clock.start();
    if (!retrieve(profile, pipelining, messages, kMessages))
        return false;
    const qint64 retrievalMs = clock.elapsed();

    for (int i = 0; i < messages.rowCount(); i += 2)
        messages.setMark(i, kMarkDelete);
    const qint64 marked = messages.deleteCount();
    clock.restart();
    {
        Session s(profile, pipelining);
        DeletionRun deletion(s.pop3, messages, [&messages] { messages.clear(); });
        const DeletionResult result = deletion.DeleteMarked();
        if (result.failure.failed() || result.deletedCount != marked) {
            std::fprintf(stderr, "deletion failed: %s\n", qPrintable(result.failure.messageText()));
            return false;
        }
    }
    const qint64 deletionMs = clock.elapsed();
    std::printf("%-22s %-5s %-13s header retrieval of %d: %7lld ms   deletion of %lld: %7lld ms\n",
                link, tls ? "TLS" : "plain", pipelining ? "pipelined" : "one at a time", kMessages,
                static_cast<long long>(retrievalMs), static_cast<long long>(marked),
                static_cast<long long>(deletionMs));
    std::fflush(stdout);
    return true;
}

void verdict(const char *what, double value, double reference, double target)
{
    const double ratio = value / reference;
    std::printf("  %-52s %9.3f ms against %9.3f ms: %5.2fx (target %.2fx) %s\n", what, value,
                reference, ratio, target, ratio <= target ? "met" : "MISSED");
    std::fflush(stdout);
}

// The CPU time this process has used, in milliseconds.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Figures {
    bool ok = false;
    double headers = 0, previews = 0, previewsCpu = 0; // milliseconds
};

// Headers only and previews of 40 lines, each the fastest of a few runs.
Figures listingFigures(const Server &server, const Link &link, int count, int runs = 3)
{
    Figures f;
    f.headers = timedRetrieval(server.profile(link, false, 0), count, runs);
    const double cpuBefore = cpuMs();
    f.previews = timedRetrieval(server.profile(link, false, 40), count, runs);
    f.previewsCpu = (cpuMs() - cpuBefore) / runs;
    f.ok = f.headers >= 0 && f.previews >= 0;
    return f;
}

bool linkAndPreviewTargets(Figures *loopbackFigures)
{
    Server server;
    if (!server.start(kMessages, benchMessage, false))
        return false;
    const Link loopback(server.dovecot.port(), 0);
    const Link distant(server.dovecot.port(), 5);
    const Figures near = listingFigures(server, loopback, kMessages);
    const Figures far = listingFigures(server, distant, kMessages);
    if (!near.ok || !far.ok)
        return false;
    std::printf("Targets, %d messages, pipelined, plain:\n", kMessages);
    verdict("headers, 10 ms round trip, against loopback", far.headers, near.headers, 1.3);
    verdict("previews of 40 lines, loopback, against headers only", near.previews, near.headers,
            1.3);
    verdict("previews of 40 lines, 10 ms round trip, against headers", far.previews, far.headers,
            1.3);
    std::printf("  %-52s %9.3f ms a message\n", "this process's CPU time, previews of 40 lines",
                near.previewsCpu / kMessages);
    *loopbackFigures = near;
    return true;
}

// Scoring rows as they arrive, against the same listing unscored: the
// filter learned every message of the mailbox first, half as junk, so
// that each token of a row is one it knows.
bool scoringTarget(int previewLines, int delayMs)
{
    Server server;
    if (!server.start(kMessages, benchMessage, false))
        return false;
    const Link link(server.dovecot.port(), delayMs);
    const ProfileSettings profile = server.profile(link, false, previewLines);
    QTemporaryDir folder;
    JunkDatabase database(folder.filePath(QStringLiteral("Bench-Junk.sqlite")));
    {
        MessageListModel listed;
        if (database.open().failed() || !retrieve(profile, true, listed, kMessages))
            return false;
        JunkCompletedRun run;
        run.completedAt = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < listed.rowCount(); ++i)
            (i % 2 ? run.deleted : run.kept).append(JunkRows::messageOf(listed.row(i)));
        if (JunkLearner(database).learnRun(run, true).failed())
            return false;
    }
    const JunkClassifier classifier(database);
    qint64 scored = 0;
    const auto scorer = [&](MessageRow &row) {
        JunkRows::setScore(row, classifier.score(JunkRows::messageOf(row), 90));
        scored += row.junkPercent >= 0;
    };
    // In turn, so that the machine's moods touch both alike.
    constexpr int kRuns = 7;
    double plain = 1e300;
    double withScores = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        const double a = timedRetrieval(profile, kMessages, 1);
        const double b = timedRetrieval(profile, kMessages, 1, scorer);
        if (a < 0 || b < 0)
            return false;
        plain = std::min(plain, a);
        withScores = std::min(withScores, b);
    }
    // What the scores cost: the rows waiting when the listing ends are
    // scored when the window has time, a slice at a time.
    MessageListModel listed;
    listed.setScorer(scorer);
    if (!retrieve(profile, true, listed, kMessages))
        return false;
    const qsizetype waiting = listed.waitingScores();
    QElapsedTimer clock;
    clock.start();
    scored = 0;
    listed.scoreWaitingRows();
    const double scoringMs = clock.nsecsElapsed() / 1e6;
    if (scored != kMessages)
        return false;
    std::printf("Target, %d messages, pipelined, plain, %s, %s:\n", kMessages,
                delayMs ? "10 ms round trip" : "loopback",
                previewLines ? "previews of 40 lines" : "headers only");
    verdict("listing with scores, against unscored", withScores, plain, 1.05);
    std::printf("  %-52s %9.3f ms for %lld rows, in slices of about 4 ms\n",
                "then the scores of the rows still waiting", scoringMs,
                static_cast<long long>(waiting));
    return true;
}

// The process's peak resident memory in kilobytes.
qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// "--list PORT USER PASSWORD COUNT": lists the mailbox once with previews
// of 40 lines, in a process of its own, and prints its peak memory.
int listForPeakMemory(const QStringList &args)
{
    ProfileSettings p;
    p.EmailHost = QStringLiteral("127.0.0.1");
    p.Port = args.value(2);
    p.EmailUserId = args.value(3);
    p.EmailPassword = args.value(4);
    p.Security = transportSecurityText(TransportSecurity::None);
    p.PreviewLines = 40;
    MessageListModel messages;
    if (!retrieve(p, true, messages, args.value(5).toLongLong()))
        return 1;
    std::printf("%lld\n", static_cast<long long>(peakMemoryKb()));
    return 0;
}

bool manyMessagesTarget(const Figures &thousand)
{
    Server server;
    if (!server.start(kManyMessages, benchMessage, false))
        return false;
    const Link loopback(server.dovecot.port(), 0);
    const Figures many = listingFigures(server, loopback, kManyMessages, 2);
    if (!many.ok)
        return false;
    std::printf("Targets, %d messages, loopback, time per message against %d messages:\n",
                kManyMessages, kMessages);
    verdict("headers only", many.headers / kManyMessages, thousand.headers / kMessages, 1.3);
    verdict("previews of 40 lines", many.previews / kManyMessages, thousand.previews / kMessages,
            1.3);
    verdict("this process's CPU time, previews of 40 lines", many.previewsCpu / kManyMessages,
            thousand.previewsCpu / kMessages, 1.3);

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--list"), QString::number(loopback.port()), server.dovecot.user(),
                 server.dovecot.password(), QString::number(kManyMessages)});
    child.waitForFinished(600000);
    const qint64 peak = child.readAllStandardOutput().trimmed().toLongLong();
    std::printf("  %-52s %9.1f MB (target under 150 MB) %s\n",
                "peak memory of a process listing them with previews", peak / 1024.0,
                peak > 0 && peak < 150 * 1024 ? "met" : "MISSED");
    std::fflush(stdout);
    return peak > 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (QCoreApplication::arguments().value(1) == QLatin1String("--list"))
        return listForPeakMemory(QCoreApplication::arguments());
    if (DovecotServer::program().isEmpty()) {
        std::fprintf(stderr, "Dovecot is not installed (Debian package dovecot-pop3d).\n");
        return 1;
    }
    // "--scoring": the scoring target alone.
    if (QCoreApplication::arguments().value(1) == QLatin1String("--scoring"))
        return scoringTarget(0, 0) && scoringTarget(0, 5) && scoringTarget(40, 5) ? 0 : 1;
    bool ok = true;
    // "--targets": the targets alone.
    const bool matrix = QCoreApplication::arguments().value(1) != QLatin1String("--targets");
    if (matrix)
        std::printf("Session against Dovecot, %d messages, headers only:\n", kMessages);
    for (bool tls : {false, true})
        for (int delay : {0, 5})
            for (bool pipelining : {false, true})
                ok = ok &&
                     (!matrix || matrixRun(delay ? "through 5 ms each way" : "direct (loopback)",
                                           delay, pipelining, tls));
    Figures thousand;
    ok = ok && linkAndPreviewTargets(&thousand) && manyMessagesTarget(thousand) &&
         scoringTarget(0, 0) && scoringTarget(0, 5) && scoringTarget(40, 5);
    return ok ? 0 : 1;
}
