#include "OAuthBrowserFlow.h"

#include "BrowserOpener.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>

namespace {
const auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// The redirect names the loopback address itself, never "localhost",
// which could resolve elsewhere (RFC 8252 8.3). It stays the same after
// the listener has closed: the token request names it too.
class LoopbackListener : public QOAuthHttpServerReplyHandler {
public:
    explicit LoopbackListener(QObject *parent)
        : QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, parent),
          m_redirect(QStringLiteral("http://127.0.0.1:%1/").arg(port()))
    {
    }
    QString callback() const override { return m_redirect; }

private:
    const QString m_redirect;
};

QByteArray randomVerifier()
{
    // 32 random bytes: 43 characters of base64url, RFC 7636's minimum.
    QByteArray bytes(32, '\0');
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes.toBase64(kBase64Url);
}
} // namespace

OAuthBrowserFlow::OAuthBrowserFlow(const OAuthEndpoints &endpoints, const OAuthClient &client,
                                   BrowserOpener &opener, QObject *parent)
    : QObject(parent), m_endpoints(endpoints), m_client(client), m_opener(opener)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kTimeoutMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        finish(OAuthFlowResult{OAuthFlowResult::Status::TimedOut, {}, {}});
    });
}

OAuthBrowserFlow::~OAuthBrowserFlow()
{
    if (m_listener)
        m_listener->close();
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
    return m_listener && m_listener->isListening();
}

quint16 OAuthBrowserFlow::listenerPort() const
{
    return m_listener ? m_listener->port() : 0;
}

void OAuthBrowserFlow::start()
{
    for (const QString &url : {m_endpoints.authorizationUrl, m_endpoints.tokenUrl})
        if (const QString problem = endpointProblem(url); !problem.isEmpty()) {
            fail(QStringLiteral("The provider's URL %1 %2.").arg(url, problem));
            return;
        }
    m_verifier = randomVerifier();
    m_flow = new QOAuth2AuthorizationCodeFlow(this);
    // Qt 6.4 makes no network access manager of its own.
    m_flow->setNetworkAccessManager(new QNetworkAccessManager(m_flow));
    m_flow->setAuthorizationUrl(QUrl(m_endpoints.authorizationUrl.trimmed()));
    m_flow->setAccessTokenUrl(QUrl(m_endpoints.tokenUrl.trimmed()));
    m_flow->setScope(m_endpoints.scope);
    m_flow->setClientIdentifier(m_client.id);
    if (!m_client.secret.isEmpty())
        m_flow->setClientIdentifierSharedKey(m_client.secret);
    // Qt 6.4 has no PKCE of its own: the challenge goes with the
    // authorization request, the verifier with the token request.
    const QByteArray challenge = challengeOf(m_verifier);
    m_flow->setModifyParametersFunction(
        [this, challenge](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *parameters) {
            if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                parameters->replace(QStringLiteral("code_challenge"), challenge);
                parameters->replace(QStringLiteral("code_challenge_method"),
                                    QStringLiteral("S256"));
            } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                parameters->replace(QStringLiteral("code_verifier"), m_verifier);
            }
        });
    m_listener = new LoopbackListener(this);
    if (!m_listener->isListening()) {
        fail(QStringLiteral("No port on 127.0.0.1 could be opened for the browser's answer."));
        return;
    }
    m_listener->setCallbackText(callbackPage());
    m_flow->setReplyHandler(m_listener);
    connect(m_listener, &QAbstractOAuthReplyHandler::callbackReceived, this,
            &OAuthBrowserFlow::callbackReceived);
    connect(m_flow->networkAccessManager(), &QNetworkAccessManager::finished, this,
            &OAuthBrowserFlow::tokenReplyFinished);
    connect(m_flow, &QAbstractOAuth2::authorizeWithBrowser, this, [this](const QUrl &url) {
        if (!m_opener.open(url))
            fail(QStringLiteral("No web browser could be started for the sign-in page."));
    });
    connect(m_flow, &QAbstractOAuth::granted, this, [this] {
        OAuthFlowResult result{OAuthFlowResult::Status::Granted, {}, {}};
        result.grant.accessToken = m_flow->token();
        result.grant.refreshToken = m_flow->refreshToken();
        result.grant.expiresAt = m_flow->expirationAt().isValid()
                                     ? m_flow->expirationAt().toUTC()
                                     : QDateTime::currentDateTimeUtc().addSecs(3600);
        finish(result);
    });
    connect(m_flow, &QAbstractOAuth2::error, this,
            [this](const QString &error, const QString &description, const QUrl &) {
                fail(QStringLiteral("The provider refused the sign-in: %1%2")
                         .arg(error.left(80), description.isEmpty()
                                                  ? QString()
                                                  : QStringLiteral(" (") + description.left(200) +
                                                        QLatin1Char(')')));
            });
    m_timer.start();
    m_flow->grant();
}

void OAuthBrowserFlow::callbackReceived(const QVariantMap &values)
{
    if (m_done)
        return;
    // One answer only: the listener closes as soon as it has come.
    m_listener->close();
    if (values.contains(QStringLiteral("error")))
        return; // the flow reports it through its error signal
    if (values.value(QStringLiteral("state")).toString() != m_flow->state()) {
        fail(QStringLiteral("The browser's answer did not belong to this sign-in (its state "
                            "did not match), so it was not used."));
        return;
    }
    if (values.value(QStringLiteral("code")).toString().isEmpty())
        fail(QStringLiteral("The browser's answer held no authorization code."));
}

void OAuthBrowserFlow::tokenReplyFinished(QNetworkReply *reply)
{
    // Qt 6.4 drops a token endpoint's error reply without a word.
    if (m_done || reply->error() == QNetworkReply::NoError)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const TokenEndpointReply answer =
        TokenEndpointReply::read(reply->peek(64 * 1024), QDateTime::currentDateTimeUtc());
    if (status == 0)
        fail(QStringLiteral("The token endpoint %1 could not be reached: %2.")
                 .arg(reply->url().host(), reply->errorString()));
    else
        fail(QStringLiteral("The provider refused to issue the tokens (HTTP %1%2).")
                 .arg(status)
                 .arg(answer.error.isEmpty() ? QString()
                                             : QStringLiteral(", ") + answer.error.left(80)));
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
    m_timer.stop();
    if (m_listener)
        m_listener->close();
    m_verifier.clear();
    emit finished(result);
}
