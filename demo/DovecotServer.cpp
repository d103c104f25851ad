/*
 * Runs a private Dovecot POP3 server for tests and the demo, with its configuration, state, log
 * and Maildir kept in the object's directory m_dir. The constructor creates the directory tree and
 * picks the account the server will run as. Messages, TLS files and other settings must be in
 * place before start, because start writes them into the password file and dovecot.conf. start
 * then launches dovecot in the foreground, waits for its POP3 greeting, and retries when a chosen
 * port turns out to be taken. stop, also called by the destructor, ends the process. messageIds
 * and deleteAsOtherClient read or change the mailbox from outside the client being tested.
 */
#include "DovecotServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
// Returns the last 2000 bytes of the file as UTF-8, or an empty string when the file cannot be
// opened.
QString shortLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray all = file.readAll();
    return QString::fromUtf8(all.right(2000));
}

// Reads one reply line (or a multi-line reply up to ".") from a blocking socket.
bool readLine(QTcpSocket &socket, QByteArray *line)
{
    // Waits in steps of up to 10 seconds until a whole line is buffered, and returns false on the
    // first wait that times out or fails.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(10000))
            return false;
    *line = socket.readLine();
    return true;
}
} // namespace

DovecotServer::DovecotServer()
{
    // Sets mode 0755, so a server running as a different account can still reach the files below.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
    const bool root = geteuid() == 0;
    // As root, the server will run as "nobody"; otherwise as the current user, since no other
    // account can be taken. If a lookup fails, the names stay empty and start refuses to run.
    const passwd *pw = root ? getpwnam("nobody") : getpwuid(geteuid());
    if (pw) {
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
        m_userName = QString::fromLocal8Bit(pw->pw_name);
        if (const group *gr = getgrgid(pw->pw_gid))
            m_groupName = QString::fromLocal8Bit(gr->gr_name);
    }
    for (const char *sub :
         {"run", "state", "home/joe/Maildir/new", "home/joe/Maildir/cur", "home/joe/Maildir/tmp"})
        QDir().mkpath(m_dir.filePath(QLatin1String(sub)));
    // This loop includes the parent directories, because mkpath created them owned by the current
    // user.
    for (const char *sub : {"run", "state", "home", "home/joe", "home/joe/Maildir",
                            "home/joe/Maildir/new", "home/joe/Maildir/cur", "home/joe/Maildir/tmp"})
        giveToServerUser(m_dir.filePath(QLatin1String(sub)));
}

DovecotServer::~DovecotServer()
{
    stop();
}

QString DovecotServer::program()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("dovecot"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            QStringLiteral("dovecot"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    // Reports the server as missing when the POP3 binary is absent at this fixed path, even if the
    // core program was found.
    if (!found.isEmpty() && !QFileInfo::exists(QStringLiteral("/usr/lib/dovecot/pop3")))
        return QString(); // the core without the POP3 server
    return found;
}

bool DovecotServer::requiredInCi()
{
    // True only when CI is set to "true", in any letter case.
    return qEnvironmentVariable("CI").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString DovecotServer::maildir() const
{
    return m_dir.filePath(QStringLiteral("home/joe/Maildir"));
}

void DovecotServer::giveToServerUser(const QString &path) const
{
    // Ownership changes only when running as root; otherwise the files already belong to the
    // account the server runs as. The chown result is ignored.
    if (geteuid() == 0) [[maybe_unused]]
        int r = ::chown(QFile::encodeName(path).constData(), m_uid, m_gid);
}

void DovecotServer::addMessage(const QByteArray &message)
{
    ++m_added;
    // Dovecot numbers new messages in the order of the time at the start
    // of their file names.
    const QString name = QStringLiteral("%1.M%2P1.trawlet").arg(1700000000 + m_added).arg(m_added);
    // The message is written under tmp/ and then renamed into new/, so the server never reads a
    // half-written file. A write failure aborts the whole program.
    const QString tmp = maildir() + QStringLiteral("/tmp/") + name;
    QFile file(tmp);
    if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size())
        qFatal("cannot write a message into the test mailbox");
    file.close();
    giveToServerUser(tmp);
    QFile::rename(tmp, maildir() + QStringLiteral("/new/") + name);
}

QString DovecotServer::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("state/dovecot.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool DovecotServer::enableTls(const QString &certificateFile, const QString &keyFile,
                              QString *problem)
{
    const QString dir = m_dir.filePath(QStringLiteral("tls"));
    QDir().mkpath(dir);
    for (const auto &[from, to] : {std::pair{certificateFile, QStringLiteral("/server.pem")},
                                   std::pair{keyFile, QStringLiteral("/server.key")}}) {
        // Existing copies are removed first, because QFile::copy does not overwrite an existing
        // file.
        QFile::remove(dir + to);
        if (!QFile::copy(from, dir + to)) {
            *problem = QStringLiteral("cannot copy %1 for dovecot").arg(from);
            return false;
        }
        giveToServerUser(dir + to);
    }
    giveToServerUser(dir);
    // Only the next start call picks this up and adds the pop3s listener.
    m_tls = true;
    return true;
}

bool DovecotServer::start(QString *problem)
{
    if (program().isEmpty()) {
        *problem = QStringLiteral("Dovecot is not installed");
        return false;
    }
    if (m_userName.isEmpty() || m_groupName.isEmpty()) {
        *problem = QStringLiteral("no unprivileged user to run Dovecot as");
        return false;
    }
    // One line of user:{PLAIN}password, read by the passwd-file passdb in the configuration.
    QFile passwd(m_dir.filePath(QStringLiteral("passwd")));
    passwd.open(QIODevice::WriteOnly);
    passwd.write(QStringLiteral("%1:{PLAIN}%2\n").arg(user(), password()).toUtf8());
    passwd.close();
    giveToServerUser(passwd.fileName());

    // Up to five attempts; only an "Address already in use" failure leads to another one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        {
            // The system picks free loopback ports, and both listeners close at the end of this
            // block so dovecot can bind those ports. Keeping both open at once makes the two ports
            // differ. Another process may take a port in the gap, which the retry covers.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            m_port = probe.serverPort();
            QTcpServer second;
            second.listen(QHostAddress::LocalHost, 0);
            m_tlsPort = m_tls ? second.serverPort() : 0;
        }
        const QString tls = m_tls ? QStringLiteral("ssl = yes\nssl_cert = <%1/tls/server.pem\n"
                                                   "ssl_key = <%1/tls/server.key\n")
                                        .arg(m_dir.path())
                                  : QStringLiteral("ssl = no\n");
        const QString tlsListener = m_tls ? QStringLiteral("  inet_listener pop3s {\n"
                                                           "    address = 127.0.0.1\n"
                                                           "    port = %1\n    ssl = yes\n  }\n")
                                                .arg(m_tlsPort)
                                          : QString();
        const QString dir = m_dir.path();
        QStringList mechanisms = m_mechanisms;
        QString oauthPassdb;
        // An introspection URL adds the xoauth2 and oauthbearer mechanisms, plus a passdb that
        // checks tokens through the written oauth2 file.
        if (!m_introspectionUrl.isEmpty()) {
            mechanisms << QStringLiteral("xoauth2") << QStringLiteral("oauthbearer");
            QFile oauth(m_dir.filePath(QStringLiteral("oauth2.conf.ext")));
            oauth.open(QIODevice::WriteOnly);
            oauth.write(QStringLiteral("introspection_mode = post\n"
                                       "introspection_url = %1\n"
                                       "force_introspection = yes\n"
                                       "username_attribute = username\n"
                                       "active_attribute = active\n"
                                       "active_value = true\n")
                            .arg(m_introspectionUrl)
                            .toUtf8());
            oauth.close();
            giveToServerUser(oauth.fileName());
            oauthPassdb = QStringLiteral("passdb {\n  driver = oauth2\n  mechanisms = xoauth2 "
                                         "oauthbearer\n  args = %1\n}\n")
                              .arg(oauth.fileName());
        }
        // Chained arg calls fill the lowest placeholders left: dir, user and group fill %1 to %3,
        // the port fills %4, and the last call fills %5 to %8. Dovecot's own %u has no digit, so
        // QString::arg leaves it for dovecot.
        const QString config =
            QStringLiteral(
                "protocols = pop3\n"
                "listen = 127.0.0.1\n"
                "base_dir = %1/run\n"
                "state_dir = %1/state\n"
                "log_path = %1/state/dovecot.log\n"
                "%5"
                "disable_plaintext_auth = no\n"
                "auth_mechanisms = %7\n"
                // The mechanism of every sign-in goes to the log; passwords
                // never do (auth_debug_passwords stays off).
                "auth_verbose = yes\nauth_debug = yes\n"
                "default_internal_user = %2\n"
                "default_internal_group = %3\n"
                "default_login_user = %2\n"
                "first_valid_uid = 1\n"
                "%8"
                "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u "
                "%1/passwd\n}\n"
                "userdb {\n  driver = static\n  args = uid=%2 gid=%3 home=%1/home/%u\n}\n"
                "mail_location = maildir:~/Maildir\n"
                "service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    address = "
                "127.0.0.1\n"
                "    port = %4\n  }\n%6}\n"
                "service imap-login {\n  chroot =\n}\n"
                // A refused sign-in is answered at once: no failure delay,
                // and no penalty growing with each failure from one address.
                "auth_failure_delay = 0\n"
                "service anvil {\n  chroot =\n"
                "  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n")
                .arg(dir, m_userName, m_groupName)
                .arg(m_port)
                .arg(tls, tlsListener, mechanisms.join(QLatin1Char(' ')), oauthPassdb);
        QFile file(m_dir.filePath(QStringLiteral("dovecot.conf")));
        file.open(QIODevice::WriteOnly);
        file.write(config.toUtf8());
        file.close();
        giveToServerUser(file.fileName());

        m_process.setProgram(program());
        // -F keeps dovecot in the foreground, so QProcess tracks the server itself rather than a
        // parent that exits.
        m_process.setArguments({QStringLiteral("-F"), QStringLiteral("-c"), file.fileName()});
        // Merged channels let the failure report below collect both of the server's outputs with
        // one readAll.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        const uint uid = m_uid, gid = m_gid;
        const bool root = geteuid() == 0;
        // The modifier runs in the child before exec. Supplementary groups go first, then the gid,
        // and the uid last, since after setuid the group can no longer be changed. Any failure
        // exits with code 127, so the server never runs as root.
        m_process.setChildProcessModifier([uid, gid, root] {
            // The whole server runs as the unprivileged user.
            if (root && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
                _exit(127);
            // A test or demo that dies takes its server with it (set after
            // the change of user, which clears it).
            prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
        m_process.start();
        if (!m_process.waitForStarted(5000)) {
            *problem = QStringLiteral("dovecot did not start: ") + m_process.errorString();
            return false;
        }
        // Wait until it greets (the tests' only polling: the program never does this).
        for (int i = 0; i < 200 && m_process.state() == QProcess::Running; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(200) && probe.waitForReadyRead(2000) &&
                probe.readLine().startsWith("+OK"))
                return true;
            QThread::msleep(25);
        }
        // The failure text is the log's tail, the process output and the exit code.
        const QString log = shortLog(m_dir.filePath(QStringLiteral("state/dovecot.log"))) +
                            QString::fromLocal8Bit(m_process.readAll()) +
                            QStringLiteral("(dovecot exit code %1)").arg(m_process.exitCode());
        // The process is stopped before the log is judged, so a retry starts from no running
        // server.
        stop();
        if (!log.contains(QLatin1String("Address already in use"))) {
            *problem = QStringLiteral("dovecot did not come up:\n") + log;
            return false;
        }
    }
    *problem = QStringLiteral("no free port for dovecot");
    return false;
}

void DovecotServer::stop()
{
    // Returns at once when nothing runs, so calling stop again, as the destructor does, costs
    // nothing.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM first, with up to 10 seconds to exit, then SIGKILL and up to 5 more seconds.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QStringList DovecotServer::messageIds() const
{
    QStringList ids;
    // Both new/ and cur/ are read, so messages the server has already moved to cur/ still count.
    for (const char *sub : {"/new", "/cur"}) {
        const QDir dir(maildir() + QLatin1String(sub));
        for (const QString &name : dir.entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            while (!file.atEnd()) {
                const QByteArray line = file.readLine().trimmed();
                // The header ends at the first empty line; trimmed() also removes the CR LF, so
                // only the header is searched.
                if (line.isEmpty())
                    break;
                if (line.toLower().startsWith("message-id:"))
                    ids << QString::fromUtf8(line.mid(11).trimmed());
            }
        }
    }
    return ids;
}

// Runs its own POP3 session: USER, PASS, a DELE for each number, then QUIT. Every reply must start
// with "+OK"; the first one that does not ends the session, and the command and reply go into
// problem. Under POP3, deletions take effect only when QUIT completes.
bool DovecotServer::deleteAsOtherClient(const QList<int> &numbers, QString *problem)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    QByteArray line;
    if (!socket.waitForConnected(5000) || !readLine(socket, &line)) {
        *problem = QStringLiteral("no connection");
        return false;
    }
    QList<QByteArray> commands = {"USER " + user().toUtf8(), "PASS " + password().toUtf8()};
    for (int n : numbers)
        commands << "DELE " + QByteArray::number(n);
    commands << "QUIT";
    for (const QByteArray &command : commands) {
        socket.write(command + "\r\n");
        if (!readLine(socket, &line) || !line.startsWith("+OK")) {
            *problem = QString::fromUtf8(command + " -> " + line);
            return false;
        }
    }
    return true;
}

QByteArray SampleHeader(int n, const QByteArray &from, const QByteArray &subject,
                        const QByteArray &priority)
{
    QByteArray m;
    m += "From: " + from + "\r\n";
    m += "To: joe@example.org\r\n";
    m += "Subject: " + subject + "\r\n";
    // The day of the month is 1 + n % 28, the hour n % 24 and the minute n % 60; n = 30 gives day
    // 3 at 06:30.
    m += "Date: " +
         QDateTime(QDate(2026, 12, 1 + n % 28), QTime(n % 24, n % 60), Qt::UTC)
             .toString(Qt::RFC2822Date)
             .toLatin1() +
         "\r\n";
    // Each n gets a distinct Message-ID, which messageIds reads back from the Maildir files.
    m += "Message-ID: <sample" + QByteArray::number(n) + "@example.org>\r\n";
    // A Priority header is written only when one is given.
    if (!priority.isEmpty())
        m += "Priority: " + priority + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    return m;
}

// Whole lines are added until the entire message, header included, reaches bodyOctets, so that
// value is the total size, overshot by less than one line.
QByteArray SampleMessage(int n, const QByteArray &from, const QByteArray &subject,
                         const QByteArray &priority, int bodyOctets)
{
    QByteArray m = SampleHeader(n, from, subject, priority);
    m += "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    const QByteArray line = "Sample body text of message " + QByteArray::number(n) + ".\r\n";
    while (m.size() < bodyOctets)
        m += line;
    return m;
}
