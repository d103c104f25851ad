#pragma once
// A private Dovecot POP3 server for tests, benchmarks and the demo: its
// own configuration, mailbox (Maildir) and log in a temporary folder, on
// a free loopback port, run as an unprivileged user ("nobody" when
// started by root, else the user who starts it). Stopped when destroyed.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class DovecotServer {
public:
    DovecotServer();
    ~DovecotServer();

    // The dovecot program, or empty when it is not installed.
    static QString program();
    // Skips (or, in CI, fails) the calling test function when Dovecot is
    // missing; use at the start of a test with DOVECOT_OR_SKIP.
    static bool requiredInCi();

    // Before start: also serve implicit TLS on a second port and STLS on
    // the plain one, presenting this certificate (PEM files).
    bool enableTls(const QString &certificateFile, const QString &keyFile, QString *problem);
    quint16 tlsPort() const { return m_tlsPort; }
    // Before start: the SASL mechanisms offered, in Dovecot's names ("plain",
    // "cram-md5", "scram-sha-1", "scram-sha-256"; "apop" puts a timestamp
    // in the greeting). "plain" unless set; USER/PASS is always offered.
    // The password is kept in the clear, so that every mechanism works.
    void setMechanisms(const QStringList &mechanisms) { m_mechanisms = mechanisms; }
    // Before start: also sign in with OAuth 2.0 tokens (XOAUTH2 and
    // OAUTHBEARER), checked by Dovecot's oauth2 passdb against the RFC 7662
    // introspection endpoint at url (form POST, "active" and "username").
    void setOAuth2Introspection(const QString &url) { m_introspectionUrl = url; }
    // The server's log so far.
    QString log() const;

    // Stores a message at the end of the mailbox (also while running).
    void addMessage(const QByteArray &message);
    // Starts the server; false with the reason when it does not come up.
    bool start(QString *problem);
    void stop();

    quint16 port() const { return m_port; }
    QString user() const { return QStringLiteral("joe"); }
    QString password() const { return QStringLiteral("secret"); }
    QString folder() const { return m_dir.path(); }

    // The Message-ID of every message the mailbox holds now, in no order.
    QStringList messageIds() const;
    // Deletes the messages with these numbers through a POP3 session of
    // its own, as another mail client would.
    bool deleteAsOtherClient(const QList<int> &numbers, QString *problem);

    // The mailbox's Maildir: a message file put into its new/ folder is in
    // the mailbox at the next sign-in.
    QString maildir() const;

private:
    void giveToServerUser(const QString &path) const;

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    bool m_tls = false;
    int m_added = 0;
    uint m_uid = 0, m_gid = 0;
    QString m_userName, m_groupName;
    QStringList m_mechanisms{QStringLiteral("plain")};
    QString m_introspectionUrl;
};

// The header of a generated message: From, To, Subject, Date, Message-ID,
// optional Priority and MIME-Version, each line ending in CR LF.
QByteArray SampleHeader(int n, const QByteArray &from, const QByteArray &subject,
                        const QByteArray &priority = {});
// A generated message: From, Subject, Date, Message-ID, optional Priority,
// and a body of about bodyOctets octets.
QByteArray SampleMessage(int n, const QByteArray &from, const QByteArray &subject,
                         const QByteArray &priority = {}, int bodyOctets = 200);

// In a Qt Test function: skips when Dovecot is missing, fails in CI.
#define DOVECOT_OR_SKIP()                                                                          \
    do {                                                                                           \
        if (DovecotServer::program().isEmpty()) {                                                  \
            if (DovecotServer::requiredInCi())                                                     \
                QFAIL("Dovecot (dovecot-pop3d) is not installed, and CI needs it");                \
            QSKIP("Dovecot is not installed (Debian package dovecot-pop3d): skipped");             \
        }                                                                                          \
    } while (false)
