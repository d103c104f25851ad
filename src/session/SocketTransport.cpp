#include "SocketTransport.h"

#include "CertificateFingerprint.h"

#include "OwnedWait.h"

#include <QSslCertificate>
#include <QSslSocket>
#include <QTimer>

#include <optional>

namespace {
// Bytes taken from the socket at a time, and the most it buffers unread:
// a server that sends faster than the session reads is held back by TCP
// instead of filling memory.
constexpr qint64 kChunk = 65536;
constexpr qint64 kSocketBuffer = 1024 * 1024;
} // namespace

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
    m_socket->setReadBufferSize(kSocketBuffer);
    m_reader.clear();
    m_wasConnected = false;
    m_certificateProblem.clear();
    m_certificateFingerprint.clear();
    // Commands are short lines, and those sent ahead must not wait for
    // the acknowledgement of the one before (Nagle's algorithm).
    QObject::connect(m_socket, &QSslSocket::connected, m_socket, [this] {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_wasConnected = true;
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

void SocketTransport::send(const Pop3Command &command)
{
    if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState) {
        QByteArray bytes;
        bytes.reserve(command.line.size() + 2);
        bytes += command.line;
        bytes += "\r\n";
        m_socket->write(bytes);
        // Out at once, also when the reply it follows is already here: a
        // command sent ahead should not wait for the next wait.
        m_socket->flush();
    }
}

std::optional<WaitEnd> SocketTransport::pump(ReplyMode mode, const ReplyLimits &limits,
                                             Pop3Reply *reply)
{
    for (;;) {
        switch (m_reader.take(mode, limits, reply)) {
        case ReplyState::Complete:
            return WaitEnd::Reply;
        case ReplyState::TooLong:
            return WaitEnd::TooLong;
        case ReplyState::Incomplete:
            break;
        }
        const QByteArray chunk = m_socket->read(kChunk);
        if (chunk.isEmpty())
            return std::nullopt;
        m_reader.append(chunk);
    }
}

WaitResult SocketTransport::readReply(const Pop3Command &command, const WaitTimes &times)
{
    return wait(
        times,
        [this, &command](WaitResult &result) {
            return pump(command.mode, command.limits, &result.reply);
        },
        false);
}

WaitResult SocketTransport::startTls(const WaitTimes &times)
{
    if (m_socket && !m_socket->isEncrypted()) {
        // Whatever came after the STLS reply came in the clear, where
        // anyone on the way can write: it must not be read as the
        // server's, and it means someone is writing.
        while (!m_socket->atEnd())
            m_reader.append(m_socket->read(kChunk));
        if (m_reader.hasBufferedBytes()) {
            WaitResult result;
            result.end = WaitEnd::StrayData;
            return result;
        }
        m_socket->startClientEncryption();
    }
    WaitResult result = wait(
        times,
        [this](WaitResult &) -> std::optional<WaitEnd> {
            if (m_socket->isEncrypted())
                return WaitEnd::Reply;
            return std::nullopt;
        },
        true);
    m_reader.clear();
    return result;
}

WaitResult SocketTransport::wait(const WaitTimes &times,
                                 const std::function<std::optional<WaitEnd>(WaitResult &)> &done,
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
    if (const std::optional<WaitEnd> end = done(result)) {
        result.end = *end;
        return result;
    }
    const auto endedConnection = [&] {
        result.socketError = m_socket->error();
        result.detail = m_socket->errorString();
        return m_socket->error() == QAbstractSocket::RemoteHostClosedError ||
                       m_socket->error() == QAbstractSocket::UnknownSocketError
                   ? WaitEnd::Closed
                   : WaitEnd::Error;
    };
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        result.end = endedConnection();
        return result;
    }

    OwnedWait owned;
    QObject context; // what the connections below live in, no longer than the wait
    QTimer silence, deadline;
    silence.setSingleShot(true);
    silence.setInterval(times.silenceMs);
    deadline.setSingleShot(true);
    deadline.setInterval(std::max(times.deadlineMs, times.silenceMs));
    // Unset until something ends the wait; a wait ended from outside (Stop,
    // the application quitting) counts as cancelled.
    std::optional<WaitEnd> ending;
    auto finish = [&](WaitEnd end) {
        if (!ending)
            ending = end;
        owned.done();
    };
    auto progress = [&] {
        // A TLS socket may announce several pieces in one go; once the
        // reply is complete, the rest waits for the next wait.
        if (ending)
            return;
        if (const std::optional<WaitEnd> end = done(result))
            finish(*end);
        else
            silence.start();
    };
    QObject::connect(&silence, &QTimer::timeout, &context, [&] { finish(WaitEnd::Timeout); });
    QObject::connect(&deadline, &QTimer::timeout, &context, [&] { finish(WaitEnd::Deadline); });
    QObject::connect(m_socket, &QSslSocket::readyRead, &context, progress);
    if (tlsHandshake)
        QObject::connect(m_socket, &QSslSocket::encrypted, &context, progress);
    QObject::connect(m_socket, &QSslSocket::disconnected, &context, [&] {
        result.socketError = m_socket->error();
        finish(WaitEnd::Closed);
    });
    QObject::connect(m_socket, &QSslSocket::errorOccurred, &context,
                     [&](QAbstractSocket::SocketError error) {
                         if (ending)
                             return;
                         // The bytes sent before a close may still complete the reply.
                         if (error == QAbstractSocket::RemoteHostClosedError)
                             if (const std::optional<WaitEnd> end = done(result)) {
                                 finish(*end);
                                 return;
                             }
                         finish(endedConnection());
                     });
    silence.start();
    deadline.start();
    m_wait = &owned;
    const OwnedWait::End end = owned.run();
    m_wait = nullptr;
    result.end =
        end == OwnedWait::End::Done ? ending.value_or(WaitEnd::Cancelled) : WaitEnd::Cancelled;
    if (m_cancelled)
        result.end = WaitEnd::Cancelled;
    // A close right after the last bytes: those bytes may hold the reply.
    if (result.end == WaitEnd::Closed)
        if (const std::optional<WaitEnd> end = done(result))
            result.end = *end;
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
    if (m_wait)
        m_wait->cancel();
}
