/*
 * Three fixed texts name the security choices. The text and parse functions convert between them
 * and the enum, and defaultPort picks the port from the enum.
 */
#include "TransportSecurity.h"

namespace {
const QString kSslTls = QStringLiteral("SSL/TLS");
const QString kStartTls = QStringLiteral("STARTTLS");
const QString kNone = QStringLiteral("None");
} // namespace

QStringList transportSecurityTexts()
{
    return {kSslTls, kStartTls, kNone};
}

QString transportSecurityText(TransportSecurity security)
{
    switch (security) {
    case TransportSecurity::SslTls:
        return kSslTls;
    case TransportSecurity::StartTls:
        return kStartTls;
    case TransportSecurity::None:
        return kNone;
    }
    return kSslTls;
}

TransportSecurity parseTransportSecurity(const QString &text)
{
    // Empty or "none" in any case gives None, and "starttls" gives StartTls. Anything else, such
    // as "TLS", gives SslTls.
    if (text.isEmpty() || text.compare(kNone, Qt::CaseInsensitive) == 0)
        return TransportSecurity::None;
    if (text.compare(kStartTls, Qt::CaseInsensitive) == 0)
        return TransportSecurity::StartTls;
    return TransportSecurity::SslTls;
}

quint16 defaultPort(TransportSecurity security)
{
    // StartTls shares 110 with None because STARTTLS starts as a plain connection.
    return security == TransportSecurity::SslTls ? 995 : 110;
}
