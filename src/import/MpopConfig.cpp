/*
 * Reads an mpop configuration line by line into named accounts, each a map from command to
 * argument, then turns each account into a FoundAccount. Commands are stored in whatever map
 * current points at: the defaults until the first account line, then that account's own copy. A
 * later defaults line sends them back to the defaults, which only accounts started after it
 * inherit. accountOf maps tls and tls_starttls to a security, host, user and port through
 * ImportedSettings::setServer, and then auth through setSignIn.
 */
#include "MpopConfig.h"

#include "ImportedSettings.h"
#include "ProgramStarter.h"

#include <QHash>

namespace MpopConfig {

namespace {

using Values = QHash<QString, QString>;

const QStringList kCommandsRead = {QStringLiteral("host"),         QStringLiteral("port"),
                                   QStringLiteral("user"),         QStringLiteral("tls"),
                                   QStringLiteral("tls_starttls"), QStringLiteral("auth")};

// One account line's name and its values, already merged from the defaults and the accounts it
// names.
struct Account {
    QString name;
    Values values;
};

// The argument as mpop reads it: in double quotes (with \" and \\ inside),
// or the rest of the line as it stands.
QString argument(QStringView rest)
{
    // Unquoted, the trimmed rest is kept whole, inner blanks included. Quoted, the closing quote
    // ends it and anything after it is dropped, e.g. "a\"b" extra gives a"b. A missing closing
    // quote yields what was read so far, and a backslash as the last character is kept as it is.
    if (!rest.startsWith(QLatin1Char('"')))
        return rest.toString();
    QString out;
    for (qsizetype i = 1; i < rest.size(); ++i) {
        if (rest[i] == QLatin1Char('\\') && i + 1 < rest.size())
            out += rest[++i];
        else if (rest[i] == QLatin1Char('"'))
            return out;
        else
            out += rest[i];
    }
    return out;
}

bool isOn(const Values &values, const QString &name, bool otherwise)
{
    // An absent command gives otherwise; with no argument or with "on" it counts as on, and any
    // other text, "off" included, as off.
    if (!values.contains(name))
        return otherwise;
    const QString v = values.value(name).toLower();
    return v.isEmpty() || v == QLatin1String("on");
}

void setSignIn(FoundAccount &a, const QString &auth)
{
    // Matched without regard to case; an unknown method is named upper-cased in the note, e.g.
    // external becomes EXTERNAL.
    const QString method = auth.toLower();
    if (method.isEmpty() || method == QLatin1String("on"))
        a.settings.Authentication = signInMethodText(SignInMethod::Automatic);
    else if (method == QLatin1String("user"))
        a.settings.Authentication = signInMethodText(SignInMethod::Password);
    else if (method == QLatin1String("apop"))
        a.settings.Authentication = signInMethodText(SignInMethod::Apop);
    else if (method == QLatin1String("plain"))
        a.settings.Authentication = signInMethodText(SignInMethod::Plain);
    else if (method == QLatin1String("cram-md5"))
        a.settings.Authentication = signInMethodText(SignInMethod::CramMd5);
    else if (method == QLatin1String("scram-sha-1"))
        a.settings.Authentication = signInMethodText(SignInMethod::ScramSha1);
    else if (method == QLatin1String("scram-sha-256"))
        a.settings.Authentication = signInMethodText(SignInMethod::ScramSha256);
    else if (method == QLatin1String("oauthbearer") || method == QLatin1String("xoauth2"))
        ImportedSettings::setOAuth2(a);
    else if (method == QLatin1String("off"))
        ImportedSettings::setUnknownSignIn(a, QStringLiteral("no sign-in at all"));
    else
        ImportedSettings::setUnknownSignIn(a, auth.toUpper());
}

FoundAccount accountOf(const Account &in, bool mpopInstalled)
{
    FoundAccount a;
    a.source = FoundAccount::Source::Mpop;
    a.sourceText = QStringLiteral("mpop");
    a.account = in.name;
    const Values &v = in.values;
    TransportSecurity security = TransportSecurity::None;
    // tls on with tls_starttls absent or on gives STARTTLS; tls on with tls_starttls off gives
    // SSL/TLS; tls absent or off gives no security, whatever tls_starttls says.
    if (isOn(v, QStringLiteral("tls"), false))
        security = isOn(v, QStringLiteral("tls_starttls"), true) ? TransportSecurity::StartTls
                                                                 : TransportSecurity::SslTls;
    bool portOk = false;
    // An absent or non-numeric port is passed as 0, which setServer treats as the default.
    const qint64 port = v.value(QStringLiteral("port")).toLongLong(&portOk);
    ImportedSettings::setServer(a, v.value(QStringLiteral("host")), v.value(QStringLiteral("user")),
                                portOk ? port : 0, security);
    // After setServer, because OAuth2 sign-in looks its provider up by the host stored there.
    setSignIn(a, v.value(QStringLiteral("auth")));
    if (mpopInstalled)
        a.settings.EmailClient = ProgramStarter::joinCommandLine({QStringLiteral("mpop"), in.name});
    return a;
}

} // namespace

QStringList files(const QString &home, const QString &configHome)
{
    return {home + QStringLiteral("/.mpoprc"), configHome + QStringLiteral("/mpop/config")};
}

QList<FoundAccount> parse(const QByteArray &text, bool mpopInstalled)
{
    Values defaults;
    QList<Account> accounts;
    Values *current = &defaults;
    for (const QByteArray &raw : text.split('\n')) {
        // trimmed also drops the CR of a CRLF line ending.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The command is the first run of non-blank characters and compares without regard to
        // case.
        qsizetype space = 0;
        while (space < line.size() && !line[space].isSpace())
            ++space;
        const QString command = line.left(space).toLower();
        const QString rest = line.mid(space).trimmed();
        if (command == QLatin1String("defaults")) {
            current = &defaults;
        } else if (command == QLatin1String("account")) {
            // At kMaxAccounts the rest of the file is not read, including any later commands meant
            // for the last account.
            if (accounts.size() >= kMaxAccounts)
                break;
            // "account NAME : OTHER, ..." starts from the defaults and then
            // the named accounts, in their order.
            const qsizetype colon = rest.indexOf(QLatin1Char(':'));
            // The copy starts from the defaults as they stand at this line, so a later defaults
            // section does not reach it.
            Account account{(colon < 0 ? rest : rest.left(colon)).trimmed(), defaults};
            if (account.name.isEmpty())
                continue;
            if (colon >= 0) {
                // Each named account's values overwrite those gathered so far, so later names win.
                // Only accounts defined earlier in the file are found; any other name adds
                // nothing.
                for (const QString &other : rest.mid(colon + 1).split(QLatin1Char(','))) {
                    for (const Account &known : std::as_const(accounts)) {
                        if (known.name == other.trimmed())
                            account.values.insert(known.values);
                    }
                }
            }
            accounts.append(account);
            // The pointer into the list is replaced right after each append, which is the only
            // thing that could move the list's elements.
            current = &accounts.last().values;
        } else if (kCommandsRead.contains(command)) {
            // Only what a profile takes; a password is never read.
            current->insert(command, argument(rest).left(1024));
        }
    }
    QList<FoundAccount> out;
    // Accounts come out in file order, the skipped ones included.
    for (const Account &account : std::as_const(accounts))
        out.append(accountOf(account, mpopInstalled));
    return out;
}

} // namespace MpopConfig
