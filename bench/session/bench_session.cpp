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
//   150 MB).

#include "BestOf.h"
#include "DelayProxy.h"
#include "DeletionRun.h"
#include "DovecotServer.h"
#include "HeaderRetrieval.h"
#include "MessageListModel.h"
#include "Pop3Session.h"
#include "RecordingView.h"
#include "SocketTransport.h"
#include "TestCertificates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

constexpr int kMessages = 1000;
constexpr int kManyMessages = 10000;

// The link to a server: direct, or through a delaying proxy that runs in
// a thread of its own, so that its delays do not wait on the session's
// work or the other way round.
class Link {
public:
    Link(quint16 serverPort, int delayMs) : m_port(serverPort)
    {
        if (delayMs <= 0)
            return;
        m_proxy = new DelayProxy(serverPort, delayMs);
        m_port = m_proxy->port();
        m_proxy->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_proxy, &QObject::deleteLater);
        m_thread.start();
    }
    ~Link()
    {
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }

private:
    QThread m_thread;
    DelayProxy *m_proxy = nullptr;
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
    const RetrievalResult result = HeaderRetrieval(s.pop3, messages).RetrieveHeaders();
    if (result.failure.failed() || result.messageCount != expected) {
        std::fprintf(stderr, "retrieval failed: %s\n", qPrintable(result.failure.messageText()));
        return false;
    }
    return true;
}

// The fastest of a few retrievals, in milliseconds; negative on failure.
double timedRetrieval(const ProfileSettings &profile, int count, int runs = 3)
{
    bool ok = true;
    auto messages = std::make_unique<MessageListModel>();
    const double ms = best(
        runs, [&] { ok = ok && retrieve(profile, true, *messages, count); },
        [&] { messages = std::make_unique<MessageListModel>(); });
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
    std::printf("  %-52s %9.3f ms against %9.3f ms: %5.2fx (target %.1fx) %s\n", what, value,
                reference, ratio, target, ratio <= target ? "met" : "MISSED");
    std::fflush(stdout);
}

bool linkAndPreviewTargets(double *perMessageMs)
{
    Server server;
    if (!server.start(kMessages, benchMessage, false))
        return false;
    const Link loopback(server.dovecot.port(), 0);
    const Link distant(server.dovecot.port(), 5);
    const double loopHeaders = timedRetrieval(server.profile(loopback, false, 0), kMessages);
    const double loopPreviews = timedRetrieval(server.profile(loopback, false, 40), kMessages);
    const double farHeaders = timedRetrieval(server.profile(distant, false, 0), kMessages);
    const double farPreviews = timedRetrieval(server.profile(distant, false, 40), kMessages);
    if (loopHeaders < 0 || loopPreviews < 0 || farHeaders < 0 || farPreviews < 0)
        return false;
    std::printf("Targets, %d messages, pipelined, plain:\n", kMessages);
    verdict("headers, 10 ms round trip, against loopback", farHeaders, loopHeaders, 1.3);
    verdict("previews of 40 lines, loopback, against headers only", loopPreviews, loopHeaders, 1.3);
    verdict("previews of 40 lines, 10 ms round trip, against headers", farPreviews, farHeaders,
            1.3);
    *perMessageMs = loopPreviews / kMessages;
    return true;
}

// The process's peak resident memory in kilobytes since the last reset.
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

void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

bool manyMessagesTarget(double perMessageMsAtThousand)
{
    Server server;
    if (!server.start(kManyMessages, benchMessage, false))
        return false;
    const Link loopback(server.dovecot.port(), 0);
    const ProfileSettings profile = server.profile(loopback, false, 40);
    {
        // Once before measuring, so that the server's caches are as warm
        // as for the 1000 messages.
        MessageListModel warm;
        if (!retrieve(profile, true, warm, kManyMessages))
            return false;
    }
    resetPeakMemory();
    const qint64 before = peakMemoryKb();
    MessageListModel messages;
    QElapsedTimer clock;
    clock.start();
    if (!retrieve(profile, true, messages, kManyMessages))
        return false;
    const double ms = clock.nsecsElapsed() / 1e6;
    const qint64 peak = peakMemoryKb();
    qint64 previewBytes = 0;
    for (const MessageRow &row : messages.rows())
        previewBytes += row.preview.size();
    std::printf("Targets, %d messages with previews of 40 lines, loopback:\n", kManyMessages);
    verdict("time per message, against 1000 messages", ms / kManyMessages, perMessageMsAtThousand,
            1.3);
    std::printf("  %-52s %8.0f ms in all, %.3f ms a message\n", "listing", ms, ms / kManyMessages);
    std::printf("  %-52s %8.1f MB (%.1f MB before listing; target under 150 MB) %s\n",
                "peak memory of the process while listing", peak / 1024.0, before / 1024.0,
                peak >= 0 && peak < 150 * 1024 ? "met" : "MISSED");
    std::printf("  %-52s %8.1f MB, %.0f bytes a message\n", "preview text kept",
                previewBytes / 1048576.0, double(previewBytes) / kManyMessages);
    std::fflush(stdout);
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (DovecotServer::program().isEmpty()) {
        std::fprintf(stderr, "Dovecot is not installed (Debian package dovecot-pop3d).\n");
        return 1;
    }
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
    double perMessageMs = 0;
    ok = ok && linkAndPreviewTargets(&perMessageMs) && manyMessagesTarget(perMessageMs);
    return ok ? 0 : 1;
}
