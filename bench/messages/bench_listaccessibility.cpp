// What accessibility costs while a header retrieval fills the list, with
// accessibility off and on, three times each; prints the times and their
// ratio. First the whole program (the main window shown, Header clicked)
// listing 1000 messages of a private Dovecot server through a link that
// holds every byte 5 ms in each direction (a 10 ms round trip); then the
// list alone taking 10,000 rows with the event loop running after each,
// as the list of the main window does during a retrieval, the rows shown
// in one insert per 100 ms and, for comparison, one insert per row.
//
// Accessibility is only on with a platform bridge, so run it in an X
// session with a D-Bus session bus, for instance
//   xvfb-run -a dbus-run-session build/bin/bench_listaccessibility
// It starts the session's accessibility bus, as a desktop session does,
// stands in for a screen reader by listening to every object, window and
// focus event there, as Orca does, and runs itself once per measurement,
// with QT_LINUX_ACCESSIBILITY_ALWAYS_ON unset and set to 1.

#include "AppServices.h"
#include "DelayProxy.h"
#include "Desktop.h"
#include "DovecotServer.h"
#include "InstallSettings.h"
#include "MessageBox.h"
#include "MessageListModel.h"
#include "ProfileContext.h"
#include "ProfileStore.h"
#include "RegistryTree.h"
#include "TempHome.h"
#include "ViewRepaintThrottle.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

constexpr int kMessages = 1000;
constexpr int kListRows = 10000;
constexpr int kRuns = 3;

void printResult(qint64 ms)
{
    std::printf("%lld %d\n", static_cast<long long>(ms), QAccessible::isActive() ? 1 : 0);
}

// The list alone: rows appended and sized one at a time, the event loop
// running after each, under the list's throttle; heldRows false shows each
// row by itself, as the list did before it held them.
int listRows(bool heldRows)
{
    MessageListModel model;
    QTreeView view;
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.resize(633, 290);
    view.show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    {
        ViewRepaintThrottle throttle(&view);
        model.holdAppendedRows(heldRows);
        for (int n = 1; n <= kListRows; ++n) {
            MessageRow row;
            row.key = QStringLiteral("S%1").arg(n);
            row.sender = QStringLiteral("Sender %1 <s@example.org>").arg(n % 37);
            row.subject = QStringLiteral("Benchmark message %1").arg(n);
            row.date = QStringLiteral("Mon, 1 Dec 2025 10:00:00 +0000");
            const int position = model.appendRow(row);
            QApplication::processEvents();
            row.octets = n % 100 * 1000;
            model.updateRow(position, row);
            QApplication::processEvents();
        }
    }
    QApplication::processEvents();
    printResult(clock.elapsed());
    return 0;
}

// One listing in this process; prints "<ms> <accessibility active>".
int runOnce()
{
    TempHome home;
    DovecotServer server;
    for (int n = 1; n <= kMessages; ++n)
        server.addMessage(SampleMessage(n,
                                        "Sender " + QByteArray::number(n % 37) + " <s@example.org>",
                                        "Benchmark message " + QByteArray::number(n),
                                        n % 7 ? QByteArray() : "urgent", 500 + (n * 7919) % 20000));
    QString problem;
    if (!server.start(&problem)) {
        std::fprintf(stderr, "Dovecot did not start: %s\n", qPrintable(problem));
        return 1;
    }
    const DelayLink link(server.port(), 5);

    RegistryTree registry;
    ProfileStore store(registry, ProfileScrambler(InstallSettings::current().scramblerKey));
    ProfileContext profiles(store);
    AppServices services(profiles);
    profiles.CurrentProfile = QStringLiteral("Bench");
    profiles.settings.EmailHost = QStringLiteral("127.0.0.1");
    profiles.settings.EmailUserId = server.user();
    profiles.settings.EmailPassword = server.password();
    profiles.settings.Port = QString::number(link.port());
    profiles.settings.Security = QStringLiteral("None");

    Desktop desktop(services);
    desktop.show();
    QElapsedTimer clock;
    qint64 elapsed = -1;
    QString summary;
    setMessageBoxHandler([&](QWidget *, const BoxRequest &request) {
        if (elapsed < 0)
            elapsed = clock.elapsed();
        summary = request.text;
        return BoxAnswer::Ok;
    });
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(); // shown and painted before the clock starts
    clock.start();
    desktop.cmdHeader->click(); // returns when the session has ended
    if (desktop.messages->rowCount() != kMessages) {
        std::fprintf(stderr, "listing failed: %s\n", qPrintable(summary));
        return 1;
    }
    printResult(elapsed);
    return 0;
}

// Listens to the events a screen reader listens to, counts them, and reads
// back the name of the object each is about, as a screen reader does to
// present it. The program sends events only for what someone listens to.
class ScreenReaderStandIn : public QObject {
    Q_OBJECT
public:
    bool start()
    {
        QDBusInterface launcher(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                QStringLiteral("org.a11y.Bus"), QDBusConnection::sessionBus());
        const QDBusReply<QString> address = launcher.call(QStringLiteral("GetAddress"));
        if (!address.isValid())
            return false;
        m_bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("a11y"));
        if (!m_bus.isConnected())
            return false;
        QDBusInterface registry(QStringLiteral("org.a11y.atspi.Registry"),
                                QStringLiteral("/org/a11y/atspi/registry"),
                                QStringLiteral("org.a11y.atspi.Registry"), m_bus);
        for (const char *event : {"object:", "window:", "focus:"}) {
            const QDBusMessage reply =
                registry.call(QStringLiteral("RegisterEvent"), QString::fromLatin1(event),
                              QStringList(), QString());
            if (reply.type() == QDBusMessage::ErrorMessage)
                return false;
        }
        for (const char *events : {"org.a11y.atspi.Event.Object", "org.a11y.atspi.Event.Window",
                                   "org.a11y.atspi.Event.Focus"})
            m_bus.connect(QString(), QString(), QString::fromLatin1(events), QString(), this,
                          SLOT(heard(QDBusMessage)));
        return true;
    }
    qint64 heardAndReset() { return std::exchange(m_heard, 0); }

private Q_SLOTS:
    void heard(const QDBusMessage &event)
    {
        ++m_heard;
        QDBusMessage read = QDBusMessage::createMethodCall(
            event.service(), event.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        read << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
        m_bus.asyncCall(read);
    }

private:
    QDBusConnection m_bus{QString()};
    qint64 m_heard = 0;
};

// Runs one measurement (mode: "--listing", "--list-held", "--list-each")
// in a fresh process; -1 when it failed.
qint64 measure(const QString &mode, bool accessibility, bool *active)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (accessibility)
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    else
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The events come in while the child runs.
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    child.start(QCoreApplication::applicationFilePath(), {mode});
    loop.exec();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return -1;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 2)
        return -1;
    *active = fields[1] == "1";
    return fields[0].toLongLong();
}

// Measures one mode with accessibility off and on; false when a run failed.
bool report(ScreenReaderStandIn &reader, const char *title, const QString &mode)
{
    std::printf("%s\n", title);
    qint64 medians[2] = {};
    for (const bool accessibility : {false, true}) {
        qint64 times[kRuns];
        bool active = false;
        reader.heardAndReset();
        for (qint64 &t : times) {
            t = measure(mode, accessibility, &active);
            if (t < 0) {
                std::fprintf(stderr, "a run failed\n");
                return false;
            }
        }
        std::sort(std::begin(times), std::end(times));
        medians[accessibility] = times[kRuns / 2];
        std::printf("  accessibility %-3s (bridge %-8s): %6lld %6lld %6lld ms, median %6lld ms, "
                    "%lld events heard\n",
                    accessibility ? "on" : "off", active ? "active" : "inactive",
                    static_cast<long long>(times[0]), static_cast<long long>(times[1]),
                    static_cast<long long>(times[2]), static_cast<long long>(times[kRuns / 2]),
                    static_cast<long long>(reader.heardAndReset() / kRuns));
        if (accessibility && !active)
            std::printf("  (no accessibility bridge came up: run it in an X session with a "
                        "D-Bus session bus)\n");
    }
    std::printf("  accessibility costs %.2fx\n", double(medians[1]) / double(medians[0]));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode.startsWith("--")) {
        QApplication app(argc, argv);
        if (mode == "--listing")
            return runOnce();
        return listRows(mode == "--list-held");
    }
    QCoreApplication app(argc, argv);
    if (DovecotServer::program().isEmpty()) {
        std::fprintf(stderr, "Dovecot is not installed (Debian package dovecot-pop3d).\n");
        return 1;
    }
    // Asking for its address starts the accessibility bus (at-spi).
    ScreenReaderStandIn reader;
    if (!reader.start())
        std::printf("(no accessibility bus: accessibility stays off)\n");
    const bool ok =
        report(reader,
               "The program listing 1000 headers through a 10 ms round trip, the window shown:",
               QStringLiteral("--listing")) &&
        report(reader, "The list alone taking 10,000 rows, shown in one insert per 100 ms:",
               QStringLiteral("--list-held")) &&
        report(reader, "The same, each row shown by itself (one insert per row):",
               QStringLiteral("--list-each"));
    return ok ? 0 : 1;
}

#include "bench_listaccessibility.moc"
