#pragma once
// The one way an account found elsewhere becomes profile values: the
// server name and user id checked by the profile's own rules, the port
// kept only when it is not the default of its security, OAuth2 only for
// the providers the program knows, and what the user should know said in
// the account's note.

#include "FoundAccount.h"
#include "SignInMethod.h"
#include "TransportSecurity.h"

#include <QString>

#include <optional>

namespace ImportedSettings {

// Host, user id, port (0 or less: the default) and security. A server name
// that cannot be one, or a user id the store cannot keep, makes the
// account skipped.
void setServer(FoundAccount &account, const QString &host, const QString &user, qint64 port,
               TransportSecurity security);

// OAuth2 sign-in: the built-in provider whose mail server the host is
// (Google, Microsoft); for any other server the profile signs in as the
// server allows and the note says OAuth2 is to be set up in its settings.
void setOAuth2(FoundAccount &account);

// A sign-in method the program does not have (Kerberos, NTLM...): the
// profile signs in as the server allows, and the note names the method.
void setUnknownSignIn(FoundAccount &account, const QString &method);

// The built-in provider serving host, if any.
std::optional<OAuthProvider> providerForHost(const QString &host);

// Adds a sentence to the account's note.
void addNote(FoundAccount &account, const QString &sentence);

} // namespace ImportedSettings
