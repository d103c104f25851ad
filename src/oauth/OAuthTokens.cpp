#include "OAuthTokens.h"

#include "OwnedWait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace {
// A reply larger than this is no token endpoint's.
constexpr qint64 kMaxReplyBytes = 256 * 1024;

QString formValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// What a token endpoint's answer that grants nothing says, in words: the
// provider's error code (its own word, quoted and cut short), else what
// was wrong with the answer, and the HTTP status.
QString renewalRefusal(const QString &host, int status, const TokenEndpointReply &answer,
                       const QByteArray &body)
{
    const QString http = QStringLiteral("HTTP %1").arg(status);
    if (!answer.error.isEmpty())
        return QStringLiteral("The provider at %1 refused to renew the token: \"%2\" (%3).")
            .arg(host, answer.error.simplified().left(80), http);
    if (!QJsonDocument::fromJson(body).isObject())
        return QStringLiteral("The provider at %1 did not renew the token: its answer (%2) is "
                              "not the JSON object a token endpoint sends.")
            .arg(host, http);
    if (status == 200)
        return QStringLiteral("The provider at %1 did not renew the token: its answer holds no "
                              "access token.")
            .arg(host);
    return QStringLiteral("The provider at %1 did not renew the token (%2).").arg(host, http);
}
} // namespace

TokenEndpointReply TokenEndpointReply::read(const QByteArray &body, const QDateTime &now)
{
    TokenEndpointReply reply;
    const QJsonDocument json = QJsonDocument::fromJson(body);
    if (!json.isObject())
        return reply;
    const QJsonObject object = json.object();
    reply.error = object.value(QStringLiteral("error")).toString();
    reply.errorDescription = object.value(QStringLiteral("error_description")).toString();
    const QString access = object.value(QStringLiteral("access_token")).toString();
    if (!reply.error.isEmpty() || access.isEmpty())
        return reply;
    reply.granted = true;
    reply.grant.accessToken = access;
    reply.grant.refreshToken = object.value(QStringLiteral("refresh_token")).toString();
    // Without expires_in the token is taken to last an hour, as the large
    // providers' do; a refused one is renewed anyway.
    const double seconds = object.value(QStringLiteral("expires_in")).toVariant().toDouble();
    const qint64 lifetime = seconds > 0 && seconds < 366.0 * 24 * 3600 ? qint64(seconds) : 3600;
    reply.grant.expiresAt = now.addSecs(lifetime);
    return reply;
}

OAuthTokens::OAuthTokens(Keyring *keyring, const KeyringEntry &entry,
                         const OAuthEndpoints &endpoints, const OAuthClient &client)
    : m_keyring(keyring), m_entry(entry), m_endpoints(endpoints), m_client(client)
{
    m_entry.secret = KeyringEntry::Secret::RefreshToken;
}

bool OAuthTokens::loadRefreshToken()
{
    if (!m_refreshToken.isEmpty())
        return true;
    if (!m_keyring) {
        m_keyringResult = KeyringResult{KeyringResult::Status::Unavailable, {}, {}};
        return false;
    }
    return takeKeyringRead(m_keyring->readPassword(m_entry));
}

bool OAuthTokens::takeKeyringRead(KeyringResult read)
{
    if (!m_refreshToken.isEmpty())
        return true;
    m_keyringResult = std::move(read);
    if (m_keyringResult.ok())
        m_refreshToken = m_keyringResult.password;
    m_keyringResult.password.clear();
    return !m_refreshToken.isEmpty();
}

KeyringResult OAuthTokens::keep(const OAuthGrant &grant)
{
    m_accessToken = grant.accessToken;
    m_expiresAt = grant.expiresAt;
    if (grant.refreshToken.isEmpty())
        return KeyringResult{KeyringResult::Status::Ok, {}, {}};
    m_refreshToken = grant.refreshToken;
    m_keyringResult = m_keyring ? m_keyring->writePassword(m_entry, grant.refreshToken)
                                : KeyringResult{KeyringResult::Status::Unavailable, {}, {}};
    return m_keyringResult;
}

void OAuthTokens::forget()
{
    m_accessToken.clear();
    m_refreshToken.clear();
    m_expiresAt = QDateTime();
    if (m_keyring)
        m_keyringResult = m_keyring->removePassword(m_entry);
}

OAuthTokens OAuthTokens::detached() const
{
    OAuthTokens copy = *this;
    copy.m_keyring = nullptr;
    return copy;
}

void OAuthTokens::adopt(const OAuthTokens &used)
{
    if (used.m_refreshToken != m_refreshToken) {
        if (used.m_refreshToken.isEmpty())
            m_refreshToken.clear();
        else
            keep(OAuthGrant{used.m_accessToken, used.m_refreshToken, used.m_expiresAt});
    }
    m_accessToken = used.m_accessToken;
    m_expiresAt = used.m_expiresAt;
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
    QNetworkRequest request{QUrl(m_endpoints.tokenUrl.trimmed())};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    QStringList form{QStringLiteral("grant_type=refresh_token"),
                     QStringLiteral("refresh_token=") + formValue(m_refreshToken),
                     QStringLiteral("client_id=") + formValue(m_client.id)};
    if (!m_client.secret.isEmpty())
        form << QStringLiteral("client_secret=") + formValue(m_client.secret);
    QNetworkReply *reply = network.post(request, form.join(QLatin1Char('&')).toUtf8());
    // Through the program's one wait: Stop, Esc and the close box end it at
    // once, and the reply is dropped.
    OwnedWait wait;
    QObject::connect(reply, &QNetworkReply::finished, reply, [&wait] { wait.done(); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received) {
        if (received > kMaxReplyBytes)
            reply->abort();
    });
    const OwnedWait::End end = reply->isFinished() ? OwnedWait::End::Done : wait.run(m_timeoutMs);
    if (end != OwnedWait::End::Done) {
        reply->abort();
        delete reply;
        if (end == OwnedWait::End::Cancelled)
            return AccessToken{AccessToken::Status::Cancelled, {}, {}};
        return AccessToken{AccessToken::Status::Failed,
                           {},
                           QStringLiteral("The token could not be renewed: %1 did not answer "
                                          "within %2 seconds.")
                               .arg(QUrl(m_endpoints.tokenUrl).host())
                               .arg(std::max(1, (m_timeoutMs + 999) / 1000))};
    }
    const QByteArray body = reply->read(kMaxReplyBytes);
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
    const QString host = QUrl(m_endpoints.tokenUrl).host();
    if (transportFailed)
        return AccessToken{
            AccessToken::Status::Failed,
            {},
            QStringLiteral("The token could not be renewed at %1: %2.").arg(host, networkError)};
    // invalid_grant: the refresh token was revoked or has expired; only a
    // new sign-in mends it.
    if (answer.error == QLatin1String("invalid_grant")) {
        m_refreshToken.clear();
        return AccessToken{AccessToken::Status::BrowserSignIn,
                           {},
                           QStringLiteral("The provider no longer accepts the sign-in kept for "
                                          "this profile: signing in in the browser is needed.")};
    }
    return AccessToken{AccessToken::Status::Failed, {}, renewalRefusal(host, status, answer, body)};
}
