/*
 * Ties a trusted server certificate to the host it was trusted for, comparing fingerprints in
 * normalized form and host names without case. Also picks the OAuth2 endpoints a profile uses.
 */
#include "ProfileSettings.h"

#include "CertificateFingerprint.h"

namespace {
bool sameHost(const QString &a, const QString &b)
{
    // An empty name matches nothing, so a profile with no server, or a trust with no host, trusts
    // no certificate.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

bool ProfileSettings::trustsCertificate(const QString &host, const QString &fingerprint) const
{
    if (!hasTrustedCertificate() || !sameHost(host, EmailHost))
        return false;
    const QString wanted = normalizedFingerprint(fingerprint);
    // A fingerprint that normalizes to empty never matches, not even an empty stored one.
    return !wanted.isEmpty() && wanted == normalizedFingerprint(TrustedCertificate);
}

void ProfileSettings::trustCertificate(const QString &fingerprint)
{
    TrustedCertificate = normalizedFingerprint(fingerprint);
    // The trust is bound to the server named at the time of this call.
    TrustedCertificateHost = TrustedCertificate.isEmpty() ? QString() : EmailHost;
}

void ProfileSettings::forgetCertificate()
{
    TrustedCertificate.clear();
    TrustedCertificateHost.clear();
}

bool ProfileSettings::hasTrustedCertificate() const
{
    return !TrustedCertificate.isEmpty() && sameHost(TrustedCertificateHost, EmailHost);
}

void ProfileSettings::dropTrustForOtherHost()
{
    if (!hasTrustedCertificate())
        forgetCertificate();
}

OAuthEndpoints ProfileSettings::oauthEndpoints() const
{
    const ::OAuthProvider provider = oauthProvider();
    if (provider != ::OAuthProvider::Other)
        return builtInEndpoints(provider);
    return {OAuthAuthorizationUrl.trimmed(), OAuthTokenUrl.trimmed(), OAuthScope.simplified()};
}
