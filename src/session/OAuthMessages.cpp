/*
 * Builds the two base64 SASL responses that carry an OAuth bearer token, reads a server's base64
 * JSON error challenge into an OAuthRefusal, and finds the token inside a built response again so
 * the log can mask it. The builders and bearerTokenIn share kBearer, so in either mechanism's text
 * the token follows "\x01auth=Bearer ", which is what bearerTokenIn searches for. Both decoders
 * abort on any base64 error instead of using partial bytes.
 */
#include "OAuthMessages.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QByteArray kBearer = QByteArrayLiteral("auth=Bearer ");

// Takes a field as text whether the server sent a string or a number, so 401 and "401" both give
// "401"; any other type, or a missing key, gives an empty string.
QString jsonText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble());
    return QString();
}
} // namespace

QByteArray xoauth2Response(const QString &userId, const QString &token)
{
    return ("user=" + userId.toUtf8() + '\x01' + kBearer + token.toUtf8() + "\x01\x01").toBase64();
}

QByteArray oauthBearerResponse(const QString &userId, const QString &host, quint16 port,
                               const QString &token)
{
    QByteArray id = userId.toUtf8();
    // '=' is escaped before ',' so that the "=2C" written by the second replace is not escaped
    // again: "a=b,c" becomes "a=3Db=2Cc".
    id.replace('=', "=3D").replace(',', "=2C");
    return ("n,a=" + id + ",\x01host=" + host.toUtf8() + "\x01port=" + QByteArray::number(port) +
            '\x01' + kBearer + token.toUtf8() + "\x01\x01")
        .toBase64();
}

OAuthRefusal OAuthRefusal::read(const QByteArray &challenge)
{
    OAuthRefusal refusal;
    // An oversized challenge is returned before any decoding, with readable false and every field
    // empty.
    if (challenge.size() > kMaxChallenge)
        return refusal;
    const auto decoded = QByteArray::fromBase64Encoding(
        challenge.trimmed(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return refusal;
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(decoded.decoded, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return refusal;
    const QJsonObject object = json.object();
    // readable is set as soon as the text is a JSON object, even when none of the three keys is in
    // it.
    refusal.readable = true;
    refusal.status = jsonText(object.value(QStringLiteral("status")));
    refusal.scope = jsonText(object.value(QStringLiteral("scope")));
    refusal.openidConfiguration = jsonText(object.value(QStringLiteral("openid-configuration")));
    return refusal;
}

QByteArray bearerTokenIn(const QByteArray &base64Response)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        base64Response.trimmed(),
        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QByteArray();
    const QByteArray &text = decoded.decoded;
    const qsizetype at = text.indexOf('\x01' + kBearer);
    if (at < 0)
        return QByteArray();
    // The token begins after the 0x01 and the prefix; with no 0x01 after it, mid with -1 takes it
    // to the end of the text.
    const qsizetype start = at + 1 + kBearer.size();
    const qsizetype end = text.indexOf('\x01', start);
    return text.mid(start, end < 0 ? -1 : end - start);
}
