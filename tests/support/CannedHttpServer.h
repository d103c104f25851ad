#pragma once
// A local HTTP endpoint for tests, on a free port of 127.0.0.1: it reads
// each request whole and answers it with one canned reply, or, stalled,
// keeps the connection and never answers, as a hung provider would.
//
//     CannedHttpServer endpoint;
//     QVERIFY(endpoint.listen());
//     endpoint.setReply(200, R"({"token_type":"bearer"})");
//     ... the code under test posts to endpoint.url("/token") ...

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class CannedHttpServer : public QObject {
    Q_OBJECT
public:
    explicit CannedHttpServer(QObject *parent = nullptr);
    ~CannedHttpServer() override;

    bool listen();
    QString url(const QString &path) const;

    void setReply(int status, const QByteArray &body);
    // Requests are read and held, never answered; false answers them again
    // (those held get the canned reply).
    void setStalled(bool stalled);

    // Each request as it came: its request line, headers and body.
    const QList<QByteArray> &requests() const { return m_requests; }
    // How many requests wait unanswered now.
    int held() const { return int(m_held.size()); }

Q_SIGNALS:
    // A request was read whole (answered or held).
    void requestReceived();

private:
    void read(QTcpSocket *socket);
    void answer(QTcpSocket *socket);

    QTcpServer m_server;
    int m_status = 200;
    QByteArray m_body;
    bool m_stalled = false;
    QList<QByteArray> m_requests;
    QList<QTcpSocket *> m_held;
};
