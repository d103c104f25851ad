/*
 * Turns the first problem found by profileProblems into what the settings dialog shows: the field
 * at fault, a box title and a message. namesOf gives each field three wordings, and problemText
 * builds the sentence from the problem's kind. An empty field is named by its dialog label, and
 * the other kinds by its noun. Both checkSettings overloads end in the pointer overload, so a
 * check with a scrambler and one without run the same code.
 */
#include "SettingsCheck.h"

#include "CrLf.h"
#include "ProfileStore.h"

namespace {
struct FieldNames {
    QString title; // the field's caption, as the box's title
    QString label; // the field's label in the dialog
    QString noun;  // how a sentence names it
};

FieldNames namesOf(ProfileProblem::Field field)
{
    switch (field) {
    case ProfileProblem::EmailHost:
        return {QStringLiteral("POP3 mail Server"), QStringLiteral("POP3 Mail Server"),
                QStringLiteral("server name")};
    case ProfileProblem::EmailUserId:
        return {QStringLiteral("Email User ID"), QStringLiteral("Email User ID"),
                QStringLiteral("user ID")};
    case ProfileProblem::EmailPassword:
        return {QStringLiteral("Email Password"), QStringLiteral("Email Password"),
                QStringLiteral("password")};
    case ProfileProblem::Port:
        return {QStringLiteral("Port"), QStringLiteral("Port"), QStringLiteral("port")};
    case ProfileProblem::EmailClient:
        return {QStringLiteral("Client Program"), QStringLiteral("Client Program"),
                QStringLiteral("client program")};
    case ProfileProblem::DialupConnection:
        return {QStringLiteral("Dialup Connection"), QStringLiteral("Dialup Connection"),
                QStringLiteral("dial-up connection name")};
    case ProfileProblem::OAuthAuthorizationUrl:
        return {QStringLiteral("Authorization URL"), QStringLiteral("Authorization URL"),
                QStringLiteral("authorization URL")};
    case ProfileProblem::OAuthTokenUrl:
        return {QStringLiteral("Token URL"), QStringLiteral("Token URL"),
                QStringLiteral("token URL")};
    }
    // Reached only for a value outside the listed fields; the empty names then give an empty title
    // and an empty %1 in the text.
    return {};
}

QString problemText(const ProfileProblem &problem, const FieldNames &names)
{
    const QString &noun = names.noun;
    switch (problem.kind) {
    case ProfileProblem::Empty:
        return QStringLiteral("Field cannot be empty") + kCrLf +
               QStringLiteral("Please fill in %1.").arg(names.label);
    case ProfileProblem::LineBreak:
        return QStringLiteral("The %1 cannot contain a line break or a NUL character.").arg(noun);
    case ProfileProblem::NotScramblable:
        return QStringLiteral("The password contains a character that cannot be stored.") + kCrLf +
               QStringLiteral("Please use letters, digits and punctuation marks only.");
    case ProfileProblem::BadPort:
        return QStringLiteral(
            "The port must be a number from 1 to 65535, or empty for the standard port.");
    // With the noun and kMaxValueLength (255), for example: "The user ID is longer than 255
    // characters and cannot be stored."
    case ProfileProblem::TooLong:
        return QStringLiteral("The %1 is longer than %2 characters and cannot be stored.")
            .arg(noun)
            .arg(ProfileStore::kMaxValueLength);
    // These three texts are built outside this file; only UnsafeUrl is given the field's noun.
    case ProfileProblem::DialupNameTooLong:
        return dialupNameTooLongText();
    case ProfileProblem::NotAHostName:
        return notAHostNameText();
    case ProfileProblem::UnsafeUrl:
        return unsafeUrlText(names.noun);
    }
    // A kind outside the list gives an empty message.
    return QString();
}
} // namespace

std::optional<SettingsProblem> checkSettings(const ProfileSettings &s,
                                             const ProfileScrambler &scrambler)
{
    // A reference always names a scrambler, so its address goes to the pointer overload and the
    // check keeps a single path.
    return checkSettings(s, &scrambler);
}

std::optional<SettingsProblem> checkSettings(const ProfileSettings &s,
                                             const ProfileScrambler *scrambler)
{
    const QList<ProfileProblem> problems = profileProblems(s, scrambler);
    // No problem at all: nullopt, meaning the settings may be saved.
    if (problems.isEmpty())
        return std::nullopt;
    // Only the first problem is reported, in the order profileProblems lists them; fixing it may
    // reveal the next one on the following save.
    const ProfileProblem &first = problems.first();
    const FieldNames names = namesOf(first.field);
    return SettingsProblem{first.field, names.title, problemText(first, names)};
}
