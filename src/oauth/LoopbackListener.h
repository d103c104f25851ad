#pragma once
// The listener on 127.0.0.1 that takes the browser's redirect at the end of
// a sign-in (RFC 8252 7.3), on a port the system chooses. It answers only
// the request that LoopbackRequest reads as this sign-in's redirect: that
// one gets the page saying the sign-in was received and is reported once,
// and the listener then closes. Every other request gets a 400 and the
// wait goes on, so a stray request (a browser's favicon, another local
// program) neither ends the sign-in nor keeps the redirect out. Each
// connection has a bounded head and a bounded time, and only a few stay
// open at once (a new one pushes out the oldest).

#include "LoopbackRequest.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

class LoopbackListener : public QObject {
    Q_OBJECT
public:
    // state: the one the sign-in sends; page: the text the browser shows
    // once the redirect arrived.
    LoopbackListener(const QString &state, const QString &page, QObject *parent = nullptr);
    ~LoopbackListener() override;

    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // The redirect URI: the loopback address itself, never "localhost",
    // which could resolve elsewhere (RFC 8252 8.3).
    QString redirectUri() const { return m_redirectUri; }
    // Stops listening and drops every connection still open.
    void close();

    // What a connection may take to send its head, and how many stay open
    // at once.
    static constexpr int kConnectionTimeoutMs = 10000;
    static constexpr int kMaxConnections = 16;

Q_SIGNALS:
    // The redirect of this sign-in arrived (once).
    void redirected(const LoopbackRequest &request);

private:
    void accept();
    void read(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &status, const QString &text);

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_open; // oldest first
    QString m_state;
    QString m_page;
    QString m_redirectUri;
    bool m_done = false;
};
