#include "OAuthTokens.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

// One JSON object, so that the token and its issuer are never apart.
QString KeptRefreshToken::text() const
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), refreshToken},
                                  {QStringLiteral("token_url"), issuer.tokenUrl},
                                  {QStringLiteral("client_id"), issuer.clientId}})
            .toJson(QJsonDocument::Compact));
}

KeptRefreshToken KeptRefreshToken::read(const QString &text)
{
    const QJsonObject kept = QJsonDocument::fromJson(text.toUtf8()).object();
    return KeptRefreshToken{kept.value(QStringLiteral("refresh_token")).toString(),
                            {kept.value(QStringLiteral("token_url")).toString(),
                             kept.value(QStringLiteral("client_id")).toString()}};
}

OAuthTokens::OAuthTokens(Keyring *keyring, const KeyringEntry &entry,
                         const OAuthEndpoints &endpoints, const OAuthClient &client)
    : m_keyring(keyring), m_entry(entry), m_endpoints(endpoints), m_client(client)
{
    m_entry.secret = KeyringEntry::Secret::RefreshToken;
}

OAuthIssuer OAuthTokens::issuer() const
{
    return OAuthIssuer{m_endpoints.tokenUrl.trimmed(), m_client.id};
}

bool OAuthTokens::loadRefreshToken()
{
    if (!m_refreshToken.isEmpty())
        return true;
    if (!m_keyring) {
        m_keyringResult = KeyringResult{KeyringResult::Status::Unavailable, {}, {}};
        return false;
    }
    m_keyringResult = m_keyring->readPassword(m_entry);
    if (m_keyringResult.ok()) {
        // Sent only where it came from: one of another issuer, or kept
        // without its issuer, is not this account's.
        const KeptRefreshToken kept = KeptRefreshToken::read(m_keyringResult.password);
        if (!kept.issuer.tokenUrl.isEmpty() && kept.issuer == issuer())
            m_refreshToken = kept.refreshToken;
        if (m_refreshToken.isEmpty())
            m_keyringResult.status = KeyringResult::Status::NotFound;
        else
            ++m_generation;
    }
    m_keyringResult.password.clear();
    return !m_refreshToken.isEmpty();
}

KeyringResult OAuthTokens::keep(const OAuthGrant &grant)
{
    ++m_generation;
    m_accessToken = grant.accessToken;
    m_expiresAt = grant.expiresAt;
    if (grant.refreshToken.isEmpty())
        return KeyringResult{KeyringResult::Status::Ok, {}, {}};
    m_refreshToken = grant.refreshToken;
    m_keyringResult =
        m_keyring ? m_keyring->writePassword(m_entry,
                                             KeptRefreshToken{grant.refreshToken, issuer()}.text())
                  : KeyringResult{KeyringResult::Status::Unavailable, {}, {}};
    return m_keyringResult;
}

void OAuthTokens::drop()
{
    ++m_generation;
    m_accessToken.clear();
    m_refreshToken.clear();
    m_expiresAt = QDateTime();
}

void OAuthTokens::forget()
{
    drop();
    if (m_keyring)
        m_keyringResult = m_keyring->removePassword(m_entry);
}

OAuthTokens OAuthTokens::detached() const
{
    OAuthTokens copy = *this;
    copy.m_keyring = nullptr;
    copy.m_origin = m_generation;
    return copy;
}

void OAuthTokens::adopt(const OAuthTokens &used)
{
    // Changed here since the copy was taken: the copy's tokens are older.
    // Unchanged there: nothing to take.
    if (used.m_origin != m_generation || used.m_generation == used.m_origin)
        return;
    if (used.m_refreshToken != m_refreshToken) {
        if (used.m_refreshToken.isEmpty())
            m_refreshToken.clear();
        else
            keep(OAuthGrant{used.m_accessToken, used.m_refreshToken, used.m_expiresAt});
    }
    m_accessToken = used.m_accessToken;
    m_expiresAt = used.m_expiresAt;
    ++m_generation;
}

AccessToken OAuthTokens::accessToken(bool fresh)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!fresh && !m_accessToken.isEmpty() && m_expiresAt.isValid() &&
        now.secsTo(m_expiresAt) > kRenewAheadSeconds)
        return AccessToken{AccessToken::Status::Ok, m_accessToken, {}};
    m_accessToken.clear();
    if (m_refreshToken.isEmpty())
        return AccessToken{AccessToken::Status::BrowserSignIn,
                           {},
                           QStringLiteral("No refresh token is kept for this profile: signing "
                                          "in in the browser is needed.")};
    return refresh();
}

AccessToken OAuthTokens::refresh()
{
    if (const QString problem = endpointProblem(m_endpoints.tokenUrl); !problem.isEmpty())
        return AccessToken{
            AccessToken::Status::Failed, {}, QStringLiteral("The token URL %1.").arg(problem)};
    QNetworkAccessManager network;
    QList<std::pair<QString, QString>> form{
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), m_refreshToken},
        {QStringLiteral("client_id"), m_client.id}};
    if (!m_client.secret.isEmpty())
        form.append({QStringLiteral("client_secret"), m_client.secret});
    QNetworkReply *reply = network.post(TokenEndpoint::request(m_endpoints.tokenUrl, m_timeoutMs),
                                        TokenEndpoint::form(form));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [reply](qint64 received) {
        if (received > TokenEndpoint::kMaxReplyBytes)
            reply->abort();
    });
    QTimer::singleShot(m_timeoutMs, &loop, [reply] { reply->abort(); });
    if (!reply->isFinished())
        loop.exec();
    const QByteArray body = reply->read(TokenEndpoint::kMaxReplyBytes);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString networkError = reply->errorString();
    const bool transportFailed = status == 0;
    delete reply;

    const TokenEndpointReply answer =
        TokenEndpointReply::read(body, QDateTime::currentDateTimeUtc());
    if (answer.granted && status == 200) {
        // A provider that rotates refresh tokens sends the next one.
        OAuthGrant grant = answer.grant;
        if (grant.refreshToken == m_refreshToken)
            grant.refreshToken.clear();
        keep(grant);
        return AccessToken{AccessToken::Status::Ok, m_accessToken, {}};
    }
    if (transportFailed)
        return AccessToken{AccessToken::Status::Failed,
                           {},
                           QStringLiteral("The token could not be renewed at %1: %2.")
                               .arg(QUrl(m_endpoints.tokenUrl).host(), networkError)};
    // invalid_grant: the refresh token was revoked or has expired; only a
    // new sign-in mends it.
    if (answer.error == QLatin1String("invalid_grant")) {
        m_refreshToken.clear();
        ++m_generation;
        return AccessToken{AccessToken::Status::BrowserSignIn,
                           {},
                           QStringLiteral("The provider no longer accepts the sign-in kept for "
                                          "this profile: signing in in the browser is needed.")};
    }
    return AccessToken{AccessToken::Status::Failed,
                       {},
                       QStringLiteral("The provider refused to renew the token (HTTP %1%2).")
                           .arg(status)
                           .arg(answer.error.isEmpty()
                                    ? QString()
                                    : QStringLiteral(", ") + answer.error.left(80))};
}
