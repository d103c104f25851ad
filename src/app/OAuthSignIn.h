#pragma once
// The OAuth2 side of a session command: before a session of an OAuth2
// profile, the profile's tokens, after a sign-in in the browser when no
// refresh token is kept; after a session that needs it, the browser
// sign-in again. Every message box is shown here, before or after a
// session, never inside one. The tokens of each account are the
// profiles' own (ProfileContext::oauthAccounts), shared with the
// background checks.

#include "OAuthTokens.h"

#include <QString>

#include <map>
#include <memory>

class BrowserOpener;
class ProfileContext;
class QWidget;

class OAuthSignIn {
public:
    // opener: null for the desktop's browser.
    OAuthSignIn(ProfileContext &profiles, BrowserOpener *opener);
    ~OAuthSignIn();

    // The tokens of the profile in use, signed in; null (after a box that
    // says why, or a Cancel) when there are none.
    AccessTokenSource *prepare(QWidget *owner);
    // Asks whether to sign in again in the browser (why: the session's
    // words) and does it; true when new tokens are kept.
    bool signInAgain(QWidget *owner, const QString &why);

    static QString boxTitle() { return QStringLiteral("OAuth2 Sign-in"); }

private:
    OAuthTokens *tokens(QWidget *owner);
    bool browserSignIn(QWidget *owner, OAuthTokens &tokens);

    ProfileContext &m_profiles;
    BrowserOpener *m_opener;
    std::unique_ptr<BrowserOpener> m_desktopOpener;
};
