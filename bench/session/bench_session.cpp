// Header retrieval and the deletion run of the program's own session code
// against a private Dovecot server holding 1000 messages, once directly
// and once through a link that holds every byte 5 ms in each direction;
// each plain and over TLS, with commands sent one at a time and
// pipelined. Prints the times.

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
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kMessages = 1000;

bool run(const char *link, int delayMs, bool pipelining, bool tls)
{
    DovecotServer server;
    for (int n = 1; n <= kMessages; ++n)
        server.addMessage(SampleMessage(
            n, "Sender " + QByteArray::number(n % 37) + " <s@example.org>",
            "Benchmark message " + QByteArray::number(n), {}, 500 + (n * 7919) % 20000));
    QString problem;
    TestCertificates certificates;
    if (tls && !certificates.isValid()) {
        std::fprintf(stderr, "No test certificates: %s\n", qPrintable(certificates.problem()));
        return false;
    }
    const TestCertificates::Certificate &presented = certificates.server(TestCertificates::Valid);
    if ((tls && !server.enableTls(presented.certificateFile, presented.keyFile, &problem)) ||
        !server.start(&problem)) {
        std::fprintf(stderr, "Dovecot did not start: %s\n", qPrintable(problem));
        return false;
    }
    // The link runs in a thread of its own, so that its delays do not
    // wait on the session's work or the other way round.
    QThread linkThread;
    DelayProxy *proxy = nullptr;
    if (delayMs > 0) {
        proxy = new DelayProxy(tls ? server.tlsPort() : server.port(), delayMs);
        proxy->moveToThread(&linkThread);
        QObject::connect(&linkThread, &QThread::finished, proxy, &QObject::deleteLater);
        linkThread.start();
    }
    const auto stopLink = qScopeGuard([&] {
        linkThread.quit();
        linkThread.wait();
    });

    ProfileSettings profile;
    profile.EmailHost = QStringLiteral("127.0.0.1");
    profile.EmailUserId = server.user();
    profile.EmailPassword = server.password();
    profile.Port = QString::number(proxy ? proxy->port() : tls ? server.tlsPort() : server.port());
    if (tls) {
        profile.Security = QStringLiteral("SSL/TLS");
        QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        trusted.addCaCertificates(certificates.caCertificates());
        QSslConfiguration::setDefaultConfiguration(trusted);
    }

    QObject guard;
    RecordingView view;
    MessageListModel messages;

    QElapsedTimer clock;
    clock.start();
    {
        SocketTransport transport;
        Pop3Session session(transport, view, nullptr, profile, &guard);
        session.setPipeliningAllowed(pipelining);
        HeaderRetrieval retrieval(session, messages);
        const RetrievalResult result = retrieval.RetrieveHeaders();
        if (result.failure.failed() || result.messageCount != kMessages) {
            std::fprintf(stderr, "retrieval failed: %s\n",
                         qPrintable(result.failure.messageText()));
            return false;
        }
    }
    const qint64 retrievalMs = clock.elapsed();

    for (int i = 0; i < messages.rowCount(); i += 2)
        messages.setMark(i, kMarkDelete);
    const qint64 marked = messages.deleteCount();
    clock.restart();
    {
        SocketTransport transport;
        Pop3Session session(transport, view, nullptr, profile, &guard);
        session.setPipeliningAllowed(pipelining);
        DeletionRun deletion(session, messages, [&messages] { messages.clear(); });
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
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (DovecotServer::program().isEmpty()) {
        std::fprintf(stderr, "Dovecot is not installed (Debian package dovecot-pop3d).\n");
        return 1;
    }
    std::printf("Session against Dovecot, %d messages:\n", kMessages);
    bool ok = true;
    for (bool tls : {false, true})
        for (int delay : {0, 5})
            for (bool pipelining : {false, true})
                ok = ok && run(delay ? "through 5 ms each way" : "direct (loopback)", delay,
                               pipelining, tls);
    return ok ? 0 : 1;
}
