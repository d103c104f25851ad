/*
 * Gets OAuth2 access tokens for the current profile, signing in through the browser when needed,
 * and shows every related message box. prepare first looks up the profile's tokens in
 * ProfileContext through tokens(), then tries the refresh token kept in the keyring, and falls
 * back to browserSignIn. signInAgain asks the user before taking the same browser path.
 * browserSignIn runs the sign-in window with the opener chosen at construction and keeps the grant
 * with OAuthTokens::keep.
 */
#include "OAuthSignIn.h"

#include "BrowserOpener.h"
#include "MessageBox.h"
#include "ProfileContext.h"
#include "frmOAuthSignIn.h"

OAuthSignIn::OAuthSignIn(ProfileContext &profiles, BrowserOpener *opener)
    : m_profiles(profiles), m_opener(opener)
{
    // Without a given opener the object owns a desktop opener, and m_opener points into
    // m_desktopOpener, so the pointer stays valid for as long as this object lives.
    if (!m_opener) {
        m_desktopOpener = std::make_unique<DesktopBrowserOpener>();
        m_opener = m_desktopOpener.get();
    }
}

OAuthSignIn::~OAuthSignIn() = default;

OAuthTokens *OAuthSignIn::tokens(QWidget *owner)
{
    const ProfileSettings &profile = m_profiles.settings;
    // Tokens exist only when ProfileContext has them for the current profile; otherwise the box
    // below names the provider and the missing client id setting, and null is returned.
    if (OAuthTokens *held =
            m_profiles.oauthAccounts().tokensFor(m_profiles.CurrentProfile, profile))
        return held;
    const QString provider = oauthProviderText(profile.oauthProvider());
    showMessageBox(owner,
                   QStringLiteral("No OAuth2 client id is set for %1, so Trawlet cannot sign "
                                  "in to it.")
                           .arg(provider) +
                       kCrLf +
                       QStringLiteral("The installation's trawlet.ini needs %1ClientId in "
                                      "its [OAuth2] section; the README says how to "
                                      "register one.")
                           .arg(provider),
                   BoxIcon::Critical, BoxButtons::Ok, boxTitle());
    return nullptr;
}

AccessTokenSource *OAuthSignIn::prepare(QWidget *owner)
{
    OAuthTokens *held = tokens(owner);
    if (!held)
        return nullptr;
    // A kept refresh token is enough; no browser is needed.
    if (held->loadRefreshToken())
        return held;
    // The keyring read's status decides what follows: Cancelled gives up silently, Locked or
    // Failed explains first, and any other status goes straight to the browser sign-in.
    const KeyringResult &read = held->lastKeyringResult();
    if (read.status == KeyringResult::Status::Cancelled)
        return nullptr; // the user's Stop
    if (read.status == KeyringResult::Status::Locked ||
        read.status == KeyringResult::Status::Failed)
        showMessageBox(owner,
                       read.reason() + kCrLf +
                           QStringLiteral("The sign-in kept there cannot be read, so the browser "
                                          "sign-in is needed now."),
                       BoxIcon::Information, BoxButtons::Ok, boxTitle());
    return browserSignIn(owner, *held) ? held : nullptr;
}

bool OAuthSignIn::signInAgain(QWidget *owner, const QString &why)
{
    // Any answer but Yes, including closing the box, returns false without touching the tokens.
    if (showMessageBox(owner, why + kCrLf + kCrLf + QStringLiteral("Sign in again in the browser?"),
                       BoxIcon::Question, BoxButtons::YesNo, boxTitle()) != BoxAnswer::Yes)
        return false;
    // tokens() is asked again, so a profile without a client id shows its box instead of opening
    // the browser.
    OAuthTokens *held = tokens(owner);
    return held && browserSignIn(owner, *held);
}

bool OAuthSignIn::browserSignIn(QWidget *owner, OAuthTokens &held)
{
    const ProfileSettings &profile = m_profiles.settings;
    const QString provider = oauthProviderText(profile.oauthProvider());
    // The sign-in window lives in its own block so it is destroyed before any result box below is
    // shown.
    OAuthFlowResult result;
    {
        // The client settings come from the installation's oauthClients, looked up by the
        // provider's text.
        frmOAuthSignIn window(provider, profile.oauthEndpoints(),
                              InstallSettings::current().oauthClients.value(provider), *m_opener,
                              owner);
        result = window.run();
    }
    switch (result.status) {
    case OAuthFlowResult::Status::Granted:
        break;
    case OAuthFlowResult::Status::Cancelled:
        return false;
    case OAuthFlowResult::Status::TimedOut:
        showMessageBox(owner,
                       QStringLiteral("The sign-in in the browser did not finish within five "
                                      "minutes, so it was given up."),
                       BoxIcon::Critical, BoxButtons::Ok, boxTitle());
        return false;
    case OAuthFlowResult::Status::Failed:
        showMessageBox(owner, result.problem, BoxIcon::Critical, BoxButtons::Ok, boxTitle());
        return false;
    }
    // The grant is kept in the keyring; failing to keep it only informs, and true is still
    // returned since, as the boxes say, the sign-in is used until Trawlet ends.
    const KeyringResult kept = held.keep(result.grant);
    if (kept.status == KeyringResult::Status::Unavailable)
        showMessageBox(owner,
                       QStringLiteral("No desktop keyring answers, so the sign-in cannot be "
                                      "kept: Trawlet will ask for the browser sign-in again at "
                                      "each start."),
                       BoxIcon::Information, BoxButtons::Ok, boxTitle());
    else if (!kept.ok())
        showMessageBox(owner,
                       kept.reason() + kCrLf +
                           QStringLiteral("The sign-in is used until Trawlet ends; the browser "
                                          "sign-in will be asked for again at the next start."),
                       BoxIcon::Information, BoxButtons::Ok, boxTitle());
    return true;
}
