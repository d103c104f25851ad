// What watching costs, against a private Dovecot server of 1000 messages,
// directly and through a link that holds every byte 5 ms in each
// direction (a 10 ms round trip):
// - one background check with nothing new, with 10 new messages and with
//   more new than a check reads (200 read), its conversation alone, best
//   of a few runs, pipelined;
// - the same checks through the watcher, each in its thread, with the
//   longest time the main thread was held while one ran (a timer there
//   ticking every millisecond measures the gaps): what the window would
//   feel;
// - the size of the watcher's memory of the mailbox on disk.

#include "BestOf.h"
#include "DelayProxy.h"
#include "DovecotServer.h"
#include "InstallSettings.h"
#include "MailboxCheck.h"
#include "MailboxWatcher.h"
#include "ProfileContext.h"
#include "ProfileScrambler.h"
#include "ProfileStore.h"
#include "RecordingView.h"
#include "RegistryFile.h"
#include "SocketTransport.h"
#include "TempHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {
constexpr int kMessages = 1000;

QSet<QString> idsOf(const ProfileSettings &profile, qint64 *count)
{
    QObject guard;
    RecordingView view;
    SocketTransport transport;
    Pop3Session session(transport, view, nullptr, profile, &guard);
    const MailboxCheckResult result = MailboxCheck(
                                          session, [](const QString &) { return true; }, -1)
                                          .run();
    *count = result.messageCount;
    return QSet<QString>(result.listedIds.cbegin(), result.listedIds.cend());
}

// The ids seen before: all but the last `fresh` of them.
QSet<QString> seenBut(const QSet<QString> &all, const QStringList &ordered, int fresh)
{
    QSet<QString> seen = all;
    for (qsizetype i = ordered.size() - fresh; i < ordered.size(); ++i)
        seen.remove(ordered[i]);
    return seen;
}

double checkAlone(const ProfileSettings &profile, const QSet<QString> &seen, qint64 *read)
{
    return best(5, [&] {
        QObject guard;
        RecordingView view;
        SocketTransport transport;
        Pop3Session session(transport, view, nullptr, profile, &guard);
        const MailboxCheckResult result =
            MailboxCheck(
                session, [&seen](const QString &id) { return seen.contains(id); }, -1)
                .run();
        *read = result.newRows.size();
        if (result.failure.failed())
            std::fprintf(stderr, "check failed: %s\n", qPrintable(result.failure.messageText()));
    });
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (DovecotServer::program().isEmpty()) {
        std::fprintf(stderr, "bench_watch needs Dovecot (Debian package dovecot-pop3d)\n");
        return 1;
    }
    DovecotServer server;
    for (int n = 1; n <= kMessages; ++n)
        server.addMessage(
            SampleMessage(n, "Sender <s@example.org>", "Watched message " + QByteArray::number(n)));
    QString problem;
    if (!server.start(&problem)) {
        std::fprintf(stderr, "Dovecot did not start: %s\n", qPrintable(problem));
        return 1;
    }
    ProfileSettings profile;
    profile.EmailHost = QStringLiteral("127.0.0.1");
    profile.EmailUserId = server.user();
    profile.EmailPassword = server.password();
    profile.Authentication = QStringLiteral("Password");
    profile.Security = QStringLiteral("None");
    profile.PreviewLines = 40;

    std::printf("Background checks of a mailbox of %d messages (best of 5, pipelined)\n",
                kMessages);
    for (const int delay : {0, 5}) {
        std::optional<DelayLink> link;
        if (delay > 0)
            link.emplace(server.port(), delay);
        profile.Port = QString::number(link ? link->port() : server.port());
        qint64 count = 0;
        const QSet<QString> all = idsOf(profile, &count);
        QStringList ordered(all.cbegin(), all.cend());
        ordered.sort();
        for (const int fresh : {0, 10, 500}) {
            qint64 read = 0;
            const double ms = checkAlone(profile, seenBut(all, ordered, fresh), &read);
            std::printf("  %s, %3d new (%3lld read): %8.1f ms\n",
                        delay ? "10 ms round trip" : "loopback        ", fresh,
                        static_cast<long long>(read), ms);
        }
    }

    // Through the watcher: the check in its thread, the main thread free.
    TempHome home;
    RegistryFile registry(home.storeFile());
    ProfileStore store(registry, ProfileScrambler(InstallSettings::current().scramblerKey));
    ProfileContext profiles(store);
    DelayLink slow(server.port(), 5);
    profile.Port = QString::number(slow.port());
    profile.Watch = true;
    store.saveProfile(QStringLiteral("Bench"), profile);
    QDateTime clock = QDateTime::currentDateTimeUtc();
    MailboxWatcher watcher(MailboxWatcher::Services{
        profiles, nullptr, {}, {}, [&clock] { return clock; }, [] { return 0.0; }, {}});
    QElapsedTimer sinceTick;
    qint64 longestGapNs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    const auto round = [&](const char *what) {
        longestGapNs = 0;
        QElapsedTimer timer;
        timer.start();
        sinceTick.start();
        tick.start(1);
        watcher.checkNow(QStringLiteral("Bench"));
        while (watcher.status(QStringLiteral("Bench")).state == WatchStatus::State::Checking)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        tick.stop();
        std::printf("  %-34s %8.1f ms, main thread held at most %5.2f ms\n", what,
                    timer.nsecsElapsed() / 1e6, longestGapNs / 1e6);
        clock = clock.addSecs(3600);
    };
    std::printf("Through the watcher, over the 10 ms round trip\n");
    watcher.reload();
    while (watcher.status(QStringLiteral("Bench")).state == WatchStatus::State::Checking)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    clock = clock.addSecs(3600);
    round("nothing new:");
    for (int n = kMessages + 1; n <= kMessages + 10; ++n)
        server.addMessage(SampleMessage(n, "New <n@example.org>", "New message"));
    round("10 new:");
    std::printf(
        "Memory of the mailbox on disk: %lld bytes for %d messages\n",
        static_cast<long long>(QFileInfo(WatchMemory::pathFor(QStringLiteral("Bench"))).size()),
        kMessages + 10);
    return 0;
}
