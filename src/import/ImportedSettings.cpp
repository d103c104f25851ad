/*
 * Turns what another program's settings say about an account into profile values, written in place
 * into the FoundAccount. setServer normalises host and user id and decides whether the account is
 * skipped. setOAuth2 looks its provider up by the host setServer stored, so it has to run after
 * setServer. setOAuth2 and setUnknownSignIn fall back to automatic sign-in when they cannot do
 * better and explain why through addNote.
 */
#include "ImportedSettings.h"

#include "OAuthProvider.h"
#include "ProfileCheck.h"
#include "ProfileStore.h"

namespace ImportedSettings {

void addNote(FoundAccount &account, const QString &sentence)
{
    // Sentences pile up in the order they are added, with a space only between two of them, so a
    // first note has no leading blank.
    if (!account.note.isEmpty())
        account.note += QLatin1Char(' ');
    account.note += sentence;
}

void setServer(FoundAccount &account, const QString &host, const QString &user, qint64 port,
               TransportSecurity security)
{
    ProfileSettings &s = account.settings;
    // Trimmed and lower-cased before any of the checks below look at it.
    s.EmailHost = host.trimmed().toLower();
    s.EmailUserId = user.trimmed();
    s.Security = transportSecurityText(security);
    // Cleared first so a port from an earlier call never survives; empty means the security's
    // default.
    s.Port.clear();
    // A port equal to defaultPort(security) is also left empty, so the profile follows its
    // security's default. Zero or a negative port stays empty without a note, while 70000 leaves a
    // note and uses the default.
    if (port > 0 && port <= 65535 && port != defaultPort(security))
        s.Port = QString::number(port);
    else if (port > 65535)
        addNote(account,
                QStringLiteral("Its port %1 is no port: the standard one is used.").arg(port));
    // Only the first failing check sets skipped: empty host, then host length or form, then the
    // user id. An empty user id passes.
    if (s.EmailHost.isEmpty())
        account.skipped = QStringLiteral("no server name");
    else if (s.EmailHost.size() > ProfileStore::kMaxValueLength ||
             !isHostNameOrAddress(s.EmailHost))
        account.skipped = QStringLiteral("the server name cannot be used");
    else if (holdsLineBreakOrNul(s.EmailUserId) ||
             s.EmailUserId.size() > ProfileStore::kMaxValueLength)
        account.skipped = QStringLiteral("the user id cannot be used");
}

std::optional<OAuthProvider> providerForHost(const QString &host)
{
    // The servers each provider's mailboxes are reached at.
    static const QList<std::pair<QString, OAuthProvider>> kHosts = {
        {QStringLiteral("pop.googlemail.com"), OAuthProvider::Google},
        {QStringLiteral("pop-mail.outlook.com"), OAuthProvider::Microsoft},
        {QStringLiteral("pop.outlook.com"), OAuthProvider::Microsoft},
    };
    // Each provider's built-in mail server is tried first, then the other host names that reach
    // the same mailboxes, all ignoring case; an unmatched host gives nullopt.
    for (const OAuthProvider provider : {OAuthProvider::Google, OAuthProvider::Microsoft}) {
        if (host.compare(builtInMailServer(provider).host, Qt::CaseInsensitive) == 0)
            return provider;
    }
    for (const auto &[name, provider] : kHosts) {
        if (host.compare(name, Qt::CaseInsensitive) == 0)
            return provider;
    }
    return std::nullopt;
}

void setOAuth2(FoundAccount &account)
{
    ProfileSettings &s = account.settings;
    // Reads EmailHost, so the provider is only found once setServer has stored the host.
    if (const auto provider = providerForHost(s.EmailHost)) {
        s.Authentication = signInMethodText(SignInMethod::OAuth2);
        s.OAuthProvider = oauthProviderText(*provider);
        return;
    }
    s.Authentication = signInMethodText(SignInMethod::Automatic);
    addNote(account, QStringLiteral("It signed in with OAuth2: set up its provider in the "
                                    "profile's settings."));
}

void setUnknownSignIn(FoundAccount &account, const QString &method)
{
    // Authentication is overwritten whatever it held, and the method appears in the note exactly
    // as the caller wrote it.
    account.settings.Authentication = signInMethodText(SignInMethod::Automatic);
    addNote(account, QStringLiteral("It signed in with %1, which Trawlet does not offer: it "
                                    "signs in as the server allows.")
                         .arg(method));
}

} // namespace ImportedSettings
