#pragma once
// How a profile's session protects the connection to the mail server, with
// the texts the profile store keeps and the settings dialog shows.

#include <QString>
#include <QStringList>

enum class TransportSecurity {
    SslTls,   // "SSL/TLS": TLS from the first byte (implicit TLS)
    StartTls, // "STARTTLS": plain connect, then STLS before the login
    None,     // "None": no encryption at all
};

// The three texts in the order the settings dialog offers them.
QStringList transportSecurityTexts();
QString transportSecurityText(TransportSecurity security);
// Known texts compare without case. An empty text is no choice at all and
// reads as None, as a profile stored before the choice existed; any other
// text reads as SSL/TLS, so that a mistyped value never silently sends the
// password in the clear.
TransportSecurity parseTransportSecurity(const QString &text);
// The port used when the profile names none: 995 for SSL/TLS, else 110.
quint16 defaultPort(TransportSecurity security);
