/*
 * Reads a token endpoint's reply into a grant or the provider's error, and builds the form POST
 * that both token requests send. read first decides whether the body is a JSON object, then
 * whether it carries an error or an access token. request and form give the caller the request and
 * the body it posts together.
 */
#include "TokenEndpoint.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

TokenEndpointReply TokenEndpointReply::read(const QByteArray &body, const QDateTime &now)
{
    TokenEndpointReply reply;
    const QJsonDocument json = QJsonDocument::fromJson(body);
    if (!json.isObject())
        return reply;
    reply.json = true;
    const QJsonObject object = json.object();
    reply.error = object.value(QStringLiteral("error")).toString();
    reply.errorDescription = object.value(QStringLiteral("error_description")).toString();
    const QString access = object.value(QStringLiteral("access_token")).toString();
    // An error wins even when an access token came with it. json stays true here, so a caller can
    // tell a JSON error from a body that was not JSON at all.
    if (!reply.error.isEmpty() || access.isEmpty())
        return reply;
    reply.granted = true;
    reply.grant.accessToken = access;
    reply.grant.refreshToken = object.value(QStringLiteral("refresh_token")).toString();
    // Without a lifetime of a second or more (and less than a year) the
    // token is taken to last an hour, as the large providers' do; a
    // refused one is renewed anyway.
    const double seconds = object.value(QStringLiteral("expires_in")).toVariant().toDouble();
    // toVariant lets a number sent as a string count too. Examples: "3599" gives 3599 s; a missing
    // value reads as 0, and 0, a negative value or 1e9 all give 3600 s.
    const qint64 lifetime = seconds >= 1 && seconds < 366.0 * 24 * 3600 ? qint64(seconds) : 3600;
    reply.grant.expiresAt = now.addSecs(lifetime);
    return reply;
}

QNetworkRequest TokenEndpoint::request(const QString &url, int timeoutMs)
{
    // trimmed() keeps stray blanks in a configured URL from spoiling the QUrl.
    QNetworkRequest request{QUrl(url.trimmed())};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // The transfer timeout aborts the request once no data has moved for timeoutMs.
    request.setTransferTimeout(timeoutMs);
    return request;
}

QByteArray TokenEndpoint::form(const QList<std::pair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // Example: {("grant_type","refresh_token"),("scope","a b")} gives
        // "grant_type=refresh_token&scope=a%20b". An empty list gives an empty body.
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}
