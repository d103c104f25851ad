/*
 * One table pairs each sign-in method with its stored text, and all three functions walk it. The
 * table's order is therefore the dialog's order, and its first entry, Automatic, is the fallback
 * in both directions.
 */
#include "SignInMethod.h"

#include <array>
#include <utility>

namespace {
const std::array<std::pair<SignInMethod, QString>, 8> kTexts = {{
    {SignInMethod::Automatic, QStringLiteral("Automatic")},
    {SignInMethod::Password, QStringLiteral("Password")},
    {SignInMethod::ScramSha256, QStringLiteral("SCRAM-SHA-256")},
    {SignInMethod::ScramSha1, QStringLiteral("SCRAM-SHA-1")},
    {SignInMethod::CramMd5, QStringLiteral("CRAM-MD5")},
    {SignInMethod::Apop, QStringLiteral("APOP")},
    {SignInMethod::Plain, QStringLiteral("PLAIN")},
    {SignInMethod::OAuth2, QStringLiteral("OAuth2")},
}};
} // namespace

QStringList signInMethodTexts()
{
    QStringList texts;
    for (const auto &[method, text] : kTexts)
        texts << text;
    return texts;
}

QString signInMethodText(SignInMethod method)
{
    for (const auto &[known, text] : kTexts)
        if (known == method)
            return text;
    // A method missing from the table reads as the first entry's text, "Automatic".
    return kTexts.front().second;
}

SignInMethod parseSignInMethod(const QString &text)
{
    for (const auto &[method, known] : kTexts)
        if (text.compare(known, Qt::CaseInsensitive) == 0)
            return method;
    return SignInMethod::Automatic;
}
