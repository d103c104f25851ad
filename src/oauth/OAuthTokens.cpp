/*
 * Keeps a profile's OAuth tokens. The access token and its expiry live in memory; the refresh
 * token lives in memory and in the keyring, stored with the token URL and client ID it was issued
 * for. accessToken returns the held token while it has time left, and otherwise renews it with a
 * blocking refresh that waits through OwnedWait and stores any rotated refresh token through keep.
 * A generation counter rises when tokens are loaded, kept, dropped or adopted. A detached copy
 * used elsewhere can hand its renewed tokens back through adopt only when the original has not
 * changed meanwhile.
 */
#include "OAuthTokens.h"

#include "OwnedWait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

// One JSON object, so that the token and its issuer are never apart.
QString KeptRefreshToken::text() const
{
    // Writes compact JSON with the keys refresh_token, token_url and client_id; read is its
    // inverse.
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), refreshToken},
                                  {QStringLiteral("token_url"), issuer.tokenUrl},
                                  {QStringLiteral("client_id"), issuer.clientId}})
            .toJson(QJsonDocument::Compact));
}

namespace {
// What a token endpoint's answer that grants nothing says, in words: the
// provider's error code (its own word, quoted and cut short), else what
// was wrong with the answer, and the HTTP status.
QString renewalRefusal(const QString &host, int status, const TokenEndpointReply &answer,
                       const QByteArray &body)
{
    // The checks run in order: an error code the provider sent, then a body that is not a JSON
    // object, then a 200 without an access token, and last the bare status.
    const QString http = QStringLiteral("HTTP %1").arg(status);
    // The error is collapsed to single blanks and cut to 80 characters before it is quoted.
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

KeptRefreshToken KeptRefreshToken::read(const QString &text)
{
    // Text that is not a JSON object gives all three fields empty, which takeKeyringRead treats as
    // no token.
    const QJsonObject kept = QJsonDocument::fromJson(text.toUtf8()).object();
    return KeptRefreshToken{kept.value(QStringLiteral("refresh_token")).toString(),
                            {kept.value(QStringLiteral("token_url")).toString(),
                             kept.value(QStringLiteral("client_id")).toString()}};
}

OAuthTokens::OAuthTokens(Keyring *keyring, const KeyringEntry &entry,
                         const OAuthEndpoints &endpoints, const OAuthClient &client)
    : m_keyring(keyring), m_entry(entry), m_endpoints(endpoints), m_client(client)
{
    // The entry is forced to the refresh-token secret, so every keyring read, write and removal
    // here addresses that slot.
    m_entry.secret = KeyringEntry::Secret::RefreshToken;
}

OAuthIssuer OAuthTokens::issuer() const
{
    // The URL is trimmed so that a token URL with stray blanks still matches the issuer stored
    // with the token.
    return OAuthIssuer{m_endpoints.tokenUrl.trimmed(), m_client.id};
}

bool OAuthTokens::loadRefreshToken()
{
    // A token already in memory is used without asking the keyring.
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
    // A token that was loaded meanwhile wins, and this read is ignored.
    if (!m_refreshToken.isEmpty())
        return true;
    m_keyringResult = std::move(read);
    if (m_keyringResult.ok()) {
        // Sent only where it came from: one of another issuer, or kept
        // without its issuer, is not this account's.
        const KeptRefreshToken kept = KeptRefreshToken::read(m_keyringResult.password);
        // A stored issuer that is empty or differs from this profile's token URL and client ID
        // turns the read into NotFound.
        if (!kept.issuer.tokenUrl.isEmpty() && kept.issuer == issuer())
            m_refreshToken = kept.refreshToken;
        if (m_refreshToken.isEmpty())
            m_keyringResult.status = KeyringResult::Status::NotFound;
        else
            ++m_generation;
    }
    // The stored JSON is not kept in m_keyringResult once it has been read.
    m_keyringResult.password.clear();
    return !m_refreshToken.isEmpty();
}

KeyringResult OAuthTokens::keep(const OAuthGrant &grant)
{
    ++m_generation;
    m_accessToken = grant.accessToken;
    m_expiresAt = grant.expiresAt;
    // A grant without a refresh token keeps the one already held, writes nothing and reports Ok.
    if (grant.refreshToken.isEmpty())
        return KeyringResult{KeyringResult::Status::Ok, {}, {}};
    m_refreshToken = grant.refreshToken;
    // Without a keyring the token is still held in memory, and Unavailable is reported.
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
    // drop forgets only in memory; forget also removes the stored token.
    drop();
    if (m_keyring)
        m_keyringResult = m_keyring->removePassword(m_entry);
}

OAuthTokens OAuthTokens::detached() const
{
    OAuthTokens copy = *this;
    // The copy has no keyring, so its keep writes nothing; m_origin records the generation at
    // which it was taken.
    copy.m_keyring = nullptr;
    copy.m_origin = m_generation;
    return copy;
}

// For example, the original is at generation 5 and the copy is taken with origin 5. The copy
// renews and reaches 6, so adopt takes its tokens. Had the original kept a grant meanwhile and
// reached 6, the copy would be ignored.
void OAuthTokens::adopt(const OAuthTokens &used)
{
    // Changed here since the copy was taken: the copy's tokens are older.
    // Unchanged there: nothing to take.
    if (used.m_origin != m_generation || used.m_generation == used.m_origin)
        return;
    // A new refresh token goes through keep so that the keyring gets it too.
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
    // The held token is used only while more than kRenewAheadSeconds remain before its expiry; a
    // token without a valid expiry is always renewed.
    if (!fresh && !m_accessToken.isEmpty() && m_expiresAt.isValid() &&
        now.secsTo(m_expiresAt) > kRenewAheadSeconds)
        return AccessToken{AccessToken::Status::Ok, m_accessToken, {}};
    // It is cleared so that a failed renewal leaves no old token behind.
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
    // The URL is checked before the refresh token and the client secret are sent anywhere.
    if (const QString problem = endpointProblem(m_endpoints.tokenUrl); !problem.isEmpty())
        return AccessToken{
            AccessToken::Status::Failed, {}, QStringLiteral("The token URL %1.").arg(problem)};
    // The manager is local, so the request lives only for this call, which blocks until the
    // answer, the time-out or a cancel.
    QNetworkAccessManager network;
    QList<std::pair<QString, QString>> form{
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), m_refreshToken},
        {QStringLiteral("client_id"), m_client.id}};
    if (!m_client.secret.isEmpty())
        form.append({QStringLiteral("client_secret"), m_client.secret});
    QNetworkReply *reply = network.post(TokenEndpoint::request(m_endpoints.tokenUrl, m_timeoutMs),
                                        TokenEndpoint::form(form));
    // Through the program's one wait: Stop, Esc and the close box end it at
    // once, and the reply is dropped.
    OwnedWait wait;
    QObject::connect(reply, &QNetworkReply::finished, reply, [&wait] { wait.done(); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received) {
        if (received > TokenEndpoint::kMaxReplyBytes)
            reply->abort();
    });
    // A reply that has already finished is not waited for.
    const OwnedWait::End end = reply->isFinished() ? OwnedWait::End::Done : wait.run(m_timeoutMs);
    const QString host = QUrl(m_endpoints.tokenUrl).host();
    // The seconds are rounded up and are at least 1: 30000 ms gives 30, 1500 gives 2 and 0 gives
    // 1.
    const QString noAnswer = QStringLiteral("The token could not be renewed: %1 did not answer "
                                            "within %2 seconds.")
                                 .arg(host)
                                 .arg(std::max(1, (m_timeoutMs + 999) / 1000));
    if (end != OwnedWait::End::Done) {
        reply->abort();
        // The reply is deleted at once, before the local manager goes out of scope.
        delete reply;
        if (end == OwnedWait::End::Cancelled)
            return AccessToken{AccessToken::Status::Cancelled, {}, {}};
        return AccessToken{AccessToken::Status::Failed, {}, noAnswer};
    }
    // The request's own time-out for a silent endpoint ends it as "canceled".
    const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError;
    // Everything needed is read before the reply is deleted.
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
        // When the same refresh token comes back it is cleared, so keep does not write the keyring
        // again.
        if (grant.refreshToken == m_refreshToken)
            grant.refreshToken.clear();
        keep(grant);
        return AccessToken{AccessToken::Status::Ok, m_accessToken, {}};
    }
    // A silent endpoint gets the same words as the wait's own time-out.
    if (transportFailed && timedOut)
        return AccessToken{AccessToken::Status::Failed, {}, noAnswer};
    if (transportFailed)
        return AccessToken{
            AccessToken::Status::Failed,
            {},
            QStringLiteral("The token could not be renewed at %1: %2.").arg(host, networkError)};
    // invalid_grant: the refresh token was revoked or has expired; only a
    // new sign-in mends it.
    if (answer.error == QLatin1String("invalid_grant")) {
        // Only the copy in memory is dropped; the keyring still holds the token, and a later
        // loadRefreshToken would read it again.
        m_refreshToken.clear();
        ++m_generation;
        return AccessToken{AccessToken::Status::BrowserSignIn,
                           {},
                           QStringLiteral("The provider no longer accepts the sign-in kept for "
                                          "this profile: signing in in the browser is needed.")};
    }
    // Any other refusal, including a 200 without tokens and tokens with a status other than 200,
    // fails with the words from renewalRefusal.
    return AccessToken{AccessToken::Status::Failed, {}, renewalRefusal(host, status, answer, body)};
}
