/*
 * Parses the head of one HTTP request into a verdict. It checks the request line, the path and the
 * state before it takes the code or the error from the query.
 */
#include "LoopbackRequest.h"

#include <QList>
#include <QMap>

namespace {
LoopbackRequest refused()
{
    LoopbackRequest request;
    request.verdict = LoopbackRequest::Verdict::Refused;
    return request;
}

// A query's name or value as a form encodes it (RFC 6749 appendix B).
QString formDecoded(QByteArray text)
{
    // The plus is turned into a blank before percent decoding, so "a+b%2Bc" reads as "a b+c".
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}
} // namespace

LoopbackRequest LoopbackRequest::read(const QByteArray &head, const QByteArray &path,
                                      const QString &state)
{
    qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0)
        end = head.indexOf("\n\n");
    // With no blank line yet it keeps waiting, unless more than kMaxHead bytes came without one.
    if (end < 0)
        return head.size() > kMaxHead ? refused() : LoopbackRequest{};
    // An empty expected state is refused outright, so a query without a state never matches.
    if (end > kMaxHead || state.isEmpty())
        return refused();
    qsizetype lineEnd = head.indexOf('\n');
    if (lineEnd > 0 && head.at(lineEnd - 1) == '\r')
        --lineEnd;
    // The request line must be exactly method, target and version, for example "GET
    // /?code=x&state=y HTTP/1.1".
    const QList<QByteArray> parts = head.left(lineEnd).split(' ');
    if (parts.size() != 3 || parts[0] != "GET" || !parts[2].startsWith("HTTP/1."))
        return refused();
    const QByteArray &target = parts[1];
    const qsizetype mark = target.indexOf('?');
    // The target must be exactly the path followed by a query, so "/favicon.ico" and a bare "/"
    // are refused.
    if (target.left(mark) != path || mark < 0)
        return refused();

    QMap<QString, QString> values;
    for (const QByteArray &item : target.mid(mark + 1).split('&')) {
        if (item.isEmpty())
            continue;
        const qsizetype equals = item.indexOf('=');
        const QString name = formDecoded(item.left(equals));
        // A name given twice could mean either: neither is taken.
        if (values.contains(name))
            return refused();
        // A name without "=" gets an empty value.
        values.insert(name, equals < 0 ? QString() : formDecoded(item.mid(equals + 1)));
    }
    if (values.value(QStringLiteral("state")) != state)
        return refused();
    LoopbackRequest request;
    request.verdict = Verdict::Answered;
    request.error = values.value(QStringLiteral("error"));
    request.errorDescription = values.value(QStringLiteral("error_description"));
    // A code is taken only when no error came with it.
    if (request.error.isEmpty())
        request.code = values.value(QStringLiteral("code"));
    return request;
}
