/*
 * Checks a profile's values in several passes and collects each problem as a field and a kind,
 * which the settings dialog and the session report. The helpers are public for those callers too,
 * and the text functions give the sentences for three of the kinds. The passes always run in the
 * same order, so the list keeps a fixed order from one call to the next.
 */
#include "ProfileCheck.h"

#include "ProfileStore.h"

bool holdsLineBreakOrNul(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
           text.contains(QChar(0));
}

bool isHostNameOrAddress(const QString &text)
{
    // An empty text passes here; profileProblems tests the host for emptiness before calling this.
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            continue;
        if (!QStringView(u"-._[]:%").contains(c))
            return false;
    }
    return true;
}

std::optional<quint16> parsePort(const QString &text)
{
    const QString digits = text.trimmed();
    // A text of "0" is rejected further down, so 0 comes back only for an empty text.
    if (digits.isEmpty())
        return quint16(0);
    uint value = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // This is tested after each digit, so the value stays small enough that it cannot wrap.
        // "70000" fails on its fifth digit, and "00080" gives 80.
        if (value > 65535)
            return std::nullopt;
    }
    if (value == 0)
        return std::nullopt;
    return quint16(value);
}

QString dialupNameTooLongText()
{
    return QStringLiteral("The dial-up connection name is longer than %1 bytes (UTF-8) and "
                          "cannot be dialled.")
        .arg(kMaxDialupNameBytes);
}

QString unsafeUrlText(const QString &noun)
{
    return QStringLiteral("The %1 must begin with https://, so that no one on the way can read "
                          "or change the sign-in (plain http only to 127.0.0.1).")
        .arg(noun);
}

QString notAHostNameText()
{
    return QStringLiteral("The POP3 mail Server must be a host name or an address: letters, "
                          "digits, dots and hyphens, without blanks, parentheses or control "
                          "characters.");
}

QList<ProfileProblem> profileProblems(const ProfileSettings &s, const ProfileScrambler *scrambler)
{
    using P = ProfileProblem;
    const std::pair<P::Field, const QString *> texts[] = {
        {P::EmailHost, &s.EmailHost},
        {P::EmailUserId, &s.EmailUserId},
        {P::EmailPassword, &s.EmailPassword},
        {P::EmailClient, &s.EmailClient},
        {P::DialupConnection, &s.DialupConnection},
        {P::OAuthAuthorizationUrl, &s.OAuthAuthorizationUrl},
        {P::OAuthTokenUrl, &s.OAuthTokenUrl},
    };
    // An OAuth2 profile signs in with a token, not a password; the
    // endpoints are the profile's own only for Other.
    const bool oauth = s.usesOAuth();
    const bool ownEndpoints = oauth && s.oauthProvider() == OAuthProvider::Other;
    QList<P> problems;
    for (const auto &[field, text] : texts) {
        const bool endpoint = field == P::OAuthAuthorizationUrl || field == P::OAuthTokenUrl;
        const bool required = field == P::EmailHost || field == P::EmailUserId ||
                              (field == P::EmailPassword && !oauth) || (endpoint && ownEndpoints);
        if (required && text->isEmpty())
            problems.append({field, P::Empty});
    }
    // Port is not in texts, so parsePort is its only check and it never gets LineBreak or TooLong.
    for (const auto &[field, text] : texts) {
        if (holdsLineBreakOrNul(*text))
            problems.append({field, P::LineBreak});
    }
    // The host is skipped when it is empty or holds a line break, since earlier passes already
    // report those; one fault then gives one problem.
    if (!s.EmailHost.isEmpty() && !holdsLineBreakOrNul(s.EmailHost) &&
        !isHostNameOrAddress(s.EmailHost))
        problems.append({P::EmailHost, P::NotAHostName});
    for (const auto &[field, text] : texts) {
        const bool endpoint = field == P::OAuthAuthorizationUrl || field == P::OAuthTokenUrl;
        if (endpoint && ownEndpoints && !text->isEmpty() && !holdsLineBreakOrNul(*text) &&
            !endpointProblem(*text).isEmpty())
            problems.append({field, P::UnsafeUrl});
    }
    // A call without a scrambler reports no NotScramblable.
    if (scrambler && !scrambler->canScramble(s.EmailPassword))
        problems.append({P::EmailPassword, P::NotScramblable});
    if (!parsePort(s.Port))
        problems.append({P::Port, P::BadPort});
    for (const auto &[field, text] : texts) {
        if (text->size() > ProfileStore::kMaxValueLength)
            problems.append({field, P::TooLong});
    }
    // A name holding NUL is already reported as LineBreak, so its length is not measured too.
    if (!s.DialupConnection.contains(QChar(0)) &&
        !fitsField(s.DialupConnection, RasDialParams::EntryName.capacity))
        problems.append({P::DialupConnection, P::DialupNameTooLong});
    return problems;
}
