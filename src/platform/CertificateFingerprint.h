#pragma once
// The fingerprint by which the program shows a server's certificate and
// remembers one the user chose to trust: the SHA-256 digest of the
// certificate in DER form, as upper-case hex pairs joined by colons
// ("AB:CD:..."), the form most certificate viewers show.

#include <QString>

class QSslCertificate;

// Empty for a null certificate.
QString certificateFingerprint(const QSslCertificate &certificate);

// The same form for a fingerprint written by hand or stored elsewhere:
// upper case, blanks and colons ignored, pairs joined by colons. Empty when
// the text is not a whole SHA-256 digest.
QString normalizedFingerprint(const QString &text);
