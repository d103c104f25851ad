#pragma once
// A scripted POP3 server in the test process, on a free loopback port.
// Each connection plays the next script, written as a conversation:
//   "S: +OK ready"   the server sends the line (CR LF added)
//   "S*1000: x"      the server sends the line "x" 1000 times
//   "C: USER joe"    the client must send exactly this line
//   "C?"             the client sends any one line (a random nonce)
//   "close"          the server closes the connection
//   "stall"          the server stops answering and keeps the connection
// A line the client sends that differs from the script, or that comes
// after the script's end, is a failure (failure()) and closes the
// connection. The Pop3Script helpers build the usual pieces.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QTcpServer;
class QTcpSocket;
class QTimer;

class FakePop3Server : public QObject {
    Q_OBJECT
public:
    FakePop3Server();
    ~FakePop3Server() override;

    quint16 port() const;
    // Queues a script for the next connection.
    void play(const QString &script);
    // Sends every byte on its own, pauseMs apart, so replies arrive split
    // at every byte.
    void setByteByByte(bool on, int pauseMs = 2)
    {
        m_byteByByte = on;
        m_pauseMs = pauseMs;
    }
    QStringList received() const { return m_received; } // client lines, all connections
    const QString &failure() const { return m_failure; }
    // True when every queued script was played to its end.
    bool allPlayed() const;
    int connections() const { return m_connections; }
    // Connections open now, and the most that were open at one time.
    int openConnections() const { return m_open; }
    int mostConnectionsAtOnce() const { return m_mostOpen; }
    // The most client lines that waited unanswered at the server at once:
    // 1 for a client that waits for each reply, more when it pipelines.
    int mostLinesWaiting() const { return m_mostWaiting; }
    // The most bytes of client lines that waited unanswered at once.
    qsizetype mostBytesWaiting() const { return m_mostBytesWaiting; }

Q_SIGNALS:
    // A line from the client, as it arrives (before it is answered).
    void lineReceived(const QString &line);

private:
    struct Step {
        enum Kind { Send, Expect, ExpectAny, Close, Stall } kind;
        QByteArray text;
    };
    struct Connection {
        QPointer<QTcpSocket> socket;
        QList<Step> steps;
        int next = 0;
        QByteArray input;
        QByteArray output;
    };
    void accept();
    void advance(Connection *c);
    void pump(Connection *c);
    void fail(Connection *c, const QString &why);

    QTcpServer *m_server;
    QList<QList<Step>> m_scripts;
    QList<Connection *> m_live;
    QStringList m_received;
    QString m_failure;
    bool m_byteByByte = false;
    int m_pauseMs = 2;
    int m_connections = 0;
    int m_open = 0;
    int m_mostOpen = 0;
    int m_mostWaiting = 0;
    qsizetype m_mostBytesWaiting = 0;
};

// In a Qt Test function: waits until the server has played every queued
// script to its end (the client may run in another thread), and fails with
// what it received when it does not, or when a line differed.
#define VERIFY_PLAYED(server)                                                                      \
    do {                                                                                           \
        QTRY_VERIFY2_WITH_TIMEOUT((server).allPlayed(),                                            \
                                  qPrintable((server).received().join(QLatin1Char('|'))), 20000);  \
        QVERIFY2((server).failure().isEmpty(), qPrintable((server).failure()));                    \
    } while (false)

// Pieces of conversation, to be joined into a script.
namespace Pop3Script {
QString greeting();
QString login(const QString &user = QStringLiteral("joe"),
              const QString &password = QStringLiteral("secret"));
// CAPA after login: an RFC 1939 server without it, or one that pipelines.
QString capa(bool pipelining = false);
QString stat(qint64 count, qint64 octets = 0);
// UIDL: one id per message number, "uid-<n>" when ids is empty.
QString uidl(qint64 count, const QStringList &ids = {});
QString uidlRefused();
// TOP n lines with the given header lines, the empty line and the body
// lines (all dot-stuffed as needed).
QString top(qint64 n, const QStringList &headerLines, qint64 lines = 0,
            const QStringList &bodyLines = {});
QString list(qint64 n, qint64 octets);
QString dele(qint64 n, bool accept = true);
QString quit(bool accept = true);
// A header of the usual fields for message n.
QStringList header(qint64 n);
} // namespace Pop3Script
