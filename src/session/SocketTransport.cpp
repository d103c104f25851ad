#include "SocketTransport.h"

#include "CertificateFingerprint.h"

#include <QEventLoop>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTimer>

#include <optional>

SocketTransport::SocketTransport() = default;

SocketTransport::~SocketTransport()
{
    cancel();
    delete m_socket;
}

void SocketTransport::open(const QString &host, quint16 port, bool tls)
{
    delete m_socket;
    m_socket = new QSslSocket;
    m_reader.clear();
    m_certificateProblem.clear();
    m_certificateFingerprint.clear();
    // Commands are short lines, and those sent ahead must not wait for
    // the acknowledgement of the one before (Nagle's algorithm).
    QObject::connect(m_socket, &QSslSocket::connected, m_socket, [socket = m_socket] {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    });
    QObject::connect(m_socket, &QSslSocket::sslErrors, m_socket,
                     [this](const QList<QSslError> &errors) { onSslErrors(errors); });
    if (tls)
        m_socket->connectToHostEncrypted(host, port);
    else
        m_socket->connectToHost(host, port);
}

void SocketTransport::setTrustedFingerprint(const QString &fingerprint)
{
    m_trustedFingerprint = normalizedFingerprint(fingerprint);
}

void SocketTransport::onSslErrors(const QList<QSslError> &errors)
{
    const QSslCertificate peer = m_socket->peerCertificate();
    const QString fingerprint = ::certificateFingerprint(peer);
    if (!peer.isNull() && !m_trustedFingerprint.isEmpty() &&
        normalizedFingerprint(fingerprint) == m_trustedFingerprint) {
        // The very certificate the user chose to trust for this profile.
        m_socket->ignoreSslErrors(errors);
        return;
    }
    QStringList reasons;
    for (const QSslError &error : errors)
        if (!reasons.contains(error.errorString()))
            reasons << error.errorString();
    m_certificateProblem = reasons.join(QStringLiteral("; "));
    m_certificateFingerprint = peer.isNull() ? QString() : fingerprint;
}

void SocketTransport::send(const QByteArray &line)
{
    if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_socket->write(line);
        // Out at once, also when the reply it follows is already here: a
        // command sent ahead should not wait for the next wait.
        m_socket->flush();
    }
}

WaitResult SocketTransport::readReply(ReplyMode mode, int timeoutMs)
{
    return wait(
        timeoutMs,
        [this, mode](WaitResult &result) {
            m_reader.append(m_socket->readAll());
            return m_reader.take(mode, &result.reply);
        },
        false);
}

WaitResult SocketTransport::startTls(int timeoutMs)
{
    if (m_socket && !m_socket->isEncrypted())
        m_socket->startClientEncryption();
    return wait(
        timeoutMs, [this](WaitResult &) { return m_socket->isEncrypted(); }, true);
}

WaitResult SocketTransport::wait(int timeoutMs, const std::function<bool(WaitResult &)> &done,
                                 bool tlsHandshake)
{
    WaitResult result;
    if (m_cancelled) {
        result.end = WaitEnd::Cancelled;
        return result;
    }
    if (!m_socket) {
        result.end = WaitEnd::Closed;
        return result;
    }
    if (done(result)) {
        result.end = WaitEnd::Reply;
        return result;
    }
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        result.end = m_socket->error() == QAbstractSocket::RemoteHostClosedError ||
                             m_socket->error() == QAbstractSocket::UnknownSocketError
                         ? WaitEnd::Closed
                         : WaitEnd::Error;
        result.detail = m_socket->errorString();
        return result;
    }

    QEventLoop loop;
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(timeoutMs);
    // Unset until something ends the wait; a loop ended from outside (the
    // application quitting) counts as cancelled.
    std::optional<WaitEnd> ending;
    auto finish = [&](WaitEnd end) {
        if (!ending)
            ending = end;
        loop.quit();
    };
    auto progress = [&] {
        // A TLS socket may announce several pieces in one go; once the
        // reply is complete, the rest waits for the next wait.
        if (ending)
            return;
        if (done(result))
            finish(WaitEnd::Reply);
        else
            silence.start();
    };
    QObject::connect(&silence, &QTimer::timeout, &loop, [&] { finish(WaitEnd::Timeout); });
    QObject::connect(m_socket, &QSslSocket::readyRead, &loop, progress);
    if (tlsHandshake)
        QObject::connect(m_socket, &QSslSocket::encrypted, &loop, progress);
    QObject::connect(m_socket, &QSslSocket::disconnected, &loop, [&] { finish(WaitEnd::Closed); });
    QObject::connect(m_socket, &QSslSocket::errorOccurred, &loop,
                     [&](QAbstractSocket::SocketError error) {
                         if (ending)
                             return;
                         if (error == QAbstractSocket::RemoteHostClosedError) {
                             // The bytes sent before the close may still complete the reply.
                             if (done(result))
                                 finish(WaitEnd::Reply);
                             else
                                 finish(WaitEnd::Closed);
                         } else {
                             result.detail = m_socket->errorString();
                             finish(WaitEnd::Error);
                         }
                     });
    silence.start();
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    result.end = ending.value_or(WaitEnd::Cancelled);
    if (m_cancelled)
        result.end = WaitEnd::Cancelled;
    // A close right after the last bytes: those bytes may hold the reply.
    if (result.end == WaitEnd::Closed && done(result))
        result.end = WaitEnd::Reply;
    return result;
}

void SocketTransport::close()
{
    if (!m_socket)
        return;
    m_socket->abort();
    delete m_socket;
    m_socket = nullptr;
}

void SocketTransport::cancel()
{
    m_cancelled = true;
    if (m_loop)
        m_loop->quit();
}
