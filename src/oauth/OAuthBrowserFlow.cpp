/*
 * Drives one browser sign-in from start to a single finished signal. start checks both endpoint
 * URLs, makes the PKCE verifier and the state, starts a LoopbackListener and the overall timer,
 * and opens the authorization URL. The listener's redirected signal leads to exchange, which posts
 * the code to the token endpoint, and exchangeFinished turns that answer into a grant or a
 * problem. Every ending, including cancel, the time-out and each failure, goes through finish,
 * which acts only once and stops the listener, the timer and any pending exchange.
 */
#include "OAuthBrowserFlow.h"

#include "BrowserOpener.h"
#include "CrLf.h"
#include "LoopbackListener.h"
#include "NoticeText.h"
#include "TextCut.h"
#include "TokenEndpoint.h"

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QRandomGenerator>

namespace {
const auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Turns the given number of bytes from the system's random generator into unpadded base64url, so
// 32 bytes give 43 characters and 16 bytes give 22.
QByteArray randomText(int bytes)
{
    QByteArray random(bytes, '\0');
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return random.toBase64(kBase64Url);
}

// A provider's error code as RFC 6749 allows it (printable ASCII but the
// quote and the backslash), bounded.
QString errorCode(const QString &code)
{
    // Characters outside the allowed set are dropped rather than the whole code being rejected,
    // and the rest is cut to 80.
    QString kept;
    for (const QChar c : code)
        if (c.unicode() >= 0x20 && c.unicode() <= 0x7e && c != QLatin1Char('"') &&
            c != QLatin1Char('\\'))
            kept += c;
    return CutText(kept, 80);
}

// What the provider wrote about it, shown as its words: one line, bounded,
// in quotes after our own; nothing when it wrote nothing.
QString providerSaid(const QString &description)
{
    const QString line = CutText(NoticeText::summary(description), 200);
    // A description that is blank after summarising adds nothing at all, not an empty pair of
    // quotes.
    if (line.trimmed().isEmpty())
        return QString();
    return kCrLf + QStringLiteral("The provider said: \"%1\"").arg(line);
}
} // namespace

OAuthBrowserFlow::OAuthBrowserFlow(const OAuthEndpoints &endpoints, const OAuthClient &client,
                                   BrowserOpener &opener, QObject *parent)
    : QObject(parent), m_endpoints(endpoints), m_client(client), m_opener(opener)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kTimeoutMs);
    // One wait covers the whole sign-in, including the exchange; the timer starts in start and
    // only finish stops it.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        finish(OAuthFlowResult{OAuthFlowResult::Status::TimedOut, {}, {}});
    });
}

OAuthBrowserFlow::~OAuthBrowserFlow()
{
    // The reply is disconnected before the abort so that the finished signal the abort raises does
    // not reach exchangeFinished of an object being destroyed.
    if (m_exchange) {
        m_exchange->disconnect(this);
        m_exchange->abort();
    }
}

QByteArray OAuthBrowserFlow::challengeOf(const QByteArray &verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(kBase64Url);
}

QString OAuthBrowserFlow::callbackPage()
{
    return QStringLiteral("Trawlet has received the sign-in. You may close this page and return "
                          "to Trawlet.");
}

bool OAuthBrowserFlow::listening() const
{
    return m_listener && m_listener->listening();
}

quint16 OAuthBrowserFlow::listenerPort() const
{
    return m_listener ? m_listener->port() : 0;
}

QUrl OAuthBrowserFlow::authorizationRequest() const
{
    // This reads m_listener, so it is called only from start once the listener is listening.
    QUrl url(m_endpoints.authorizationUrl.trimmed());
    QList<std::pair<QString, QString>> parameters{
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"), m_client.id},
        {QStringLiteral("redirect_uri"), m_listener->redirectUri()},
        {QStringLiteral("state"), m_state},
        {QStringLiteral("code_challenge"), QString::fromLatin1(challengeOf(m_verifier))},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}};
    if (!m_endpoints.scope.isEmpty())
        parameters.append({QStringLiteral("scope"), m_endpoints.scope});
    // The authorization URL may hold a query of its own: ours follows it.
    QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    const QByteArray ours = TokenEndpoint::form(parameters);
    query = query.isEmpty() ? ours : query + '&' + ours;
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

void OAuthBrowserFlow::start()
{
    // Both endpoints are checked before anything listens, so a refused URL fails without opening a
    // port or a browser.
    for (const QString &url : {m_endpoints.authorizationUrl, m_endpoints.tokenUrl})
        if (const QString problem = endpointProblem(url); !problem.isEmpty()) {
            fail(QStringLiteral("The provider's URL %1 %2.").arg(url, problem));
            return;
        }
    // 32 random bytes: 43 characters of base64url, RFC 7636's minimum.
    m_verifier = randomText(32);
    m_state = QString::fromLatin1(randomText(16));
    // The listener is a child of the flow and goes with it; the state it gets is the one the
    // authorization URL carries.
    m_listener = new LoopbackListener(m_state, callbackPage(), this);
    if (!m_listener->listening()) {
        fail(QStringLiteral("No port on 127.0.0.1 could be opened for the browser's answer."));
        return;
    }
    connect(m_listener, &LoopbackListener::redirected, this, &OAuthBrowserFlow::redirected);
    // The timer starts before the browser opens, so a browser that never comes back still ends in
    // TimedOut.
    m_timer.start();
    if (!m_opener.open(authorizationRequest()))
        fail(QStringLiteral("No web browser could be started for the sign-in page."));
}

void OAuthBrowserFlow::redirected(const LoopbackRequest &request)
{
    // A redirect that arrives after cancel, the time-out or a failure is ignored.
    if (m_done)
        return;
    if (!request.error.isEmpty()) {
        fail(QStringLiteral("The provider refused the sign-in: %1.").arg(errorCode(request.error)) +
             providerSaid(request.errorDescription));
        return;
    }
    if (request.code.isEmpty()) {
        fail(QStringLiteral("The browser's answer held no authorization code."));
        return;
    }
    exchange(request.code);
}

void OAuthBrowserFlow::exchange(const QString &code)
{
    // The redirect URI must be the one sent in the authorization request, and the verifier must be
    // the one whose challenge was sent there.
    QList<std::pair<QString, QString>> form{
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code},
        {QStringLiteral("redirect_uri"), m_listener->redirectUri()},
        {QStringLiteral("client_id"), m_client.id},
        {QStringLiteral("code_verifier"), QString::fromLatin1(m_verifier)}};
    if (!m_client.secret.isEmpty())
        form.append({QStringLiteral("client_secret"), m_client.secret});
    m_exchange = m_network.post(TokenEndpoint::request(m_endpoints.tokenUrl, kExchangeTimeoutMs),
                                TokenEndpoint::form(form));
    QNetworkReply *reply = m_exchange;
    // An answer larger than kMaxReplyBytes is aborted while it arrives, and the abort then ends in
    // exchangeFinished like any other answer.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received) {
        if (received > TokenEndpoint::kMaxReplyBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, &OAuthBrowserFlow::exchangeFinished);
}

void OAuthBrowserFlow::exchangeFinished()
{
    QNetworkReply *reply = m_exchange;
    // The reply is null when finish has already dropped it, so a late finished signal changes
    // nothing.
    if (!reply)
        return;
    // deleteLater keeps the reply readable for the rest of this call.
    reply->deleteLater();
    m_exchange = nullptr;
    const QByteArray body = reply->read(TokenEndpoint::kMaxReplyBytes);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString host = reply->url().host();
    // Status 0 means no HTTP answer came at all, and the reply's error string says why.
    if (status == 0) {
        fail(QStringLiteral("The token endpoint %1 could not be reached: %2.")
                 .arg(host, reply->errorString()));
        return;
    }
    if (status >= 300 && status < 400) {
        fail(QStringLiteral("The token endpoint %1 answered with a redirect (HTTP %2), which "
                            "Trawlet does not follow: the code is exchanged only at the "
                            "profile's token URL.")
                 .arg(host)
                 .arg(status));
        return;
    }
    const TokenEndpointReply answer =
        TokenEndpointReply::read(body, QDateTime::currentDateTimeUtc());
    // Tokens count only with status 200. Otherwise the provider's error code comes first, then a
    // status other than 200, then a body that is not JSON, and last a missing access token.
    if (status == 200 && answer.granted) {
        finish(OAuthFlowResult{OAuthFlowResult::Status::Granted, answer.grant, {}});
        return;
    }
    if (!answer.error.isEmpty())
        fail(QStringLiteral("The provider refused to issue the tokens (HTTP %1, %2).")
                 .arg(status)
                 .arg(errorCode(answer.error)) +
             providerSaid(answer.errorDescription));
    else if (status != 200)
        fail(QStringLiteral("The provider refused to issue the tokens (HTTP %1).").arg(status));
    else if (!answer.json)
        fail(QStringLiteral("The token endpoint %1 answered the sign-in, but not with tokens "
                            "(its answer is not JSON).")
                 .arg(host));
    else
        fail(QStringLiteral("The token endpoint %1 answered the sign-in without an access "
                            "token.")
                 .arg(host));
}

void OAuthBrowserFlow::cancel()
{
    finish(OAuthFlowResult{OAuthFlowResult::Status::Cancelled, {}, {}});
}

void OAuthBrowserFlow::fail(const QString &problem)
{
    finish(OAuthFlowResult{OAuthFlowResult::Status::Failed, {}, problem});
}

void OAuthBrowserFlow::finish(OAuthFlowResult result)
{
    if (m_done)
        return;
    m_done = true;
    // Everything still running is stopped before the signal is emitted.
    m_timer.stop();
    if (m_listener)
        m_listener->close();
    if (m_exchange) {
        // A cancel or time-out during the exchange: its answer is not used.
        QNetworkReply *reply = m_exchange;
        m_exchange = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // The verifier is no longer needed once the sign-in has ended, with or without tokens.
    m_verifier.clear();
    emit finished(result);
}
