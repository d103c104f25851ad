/*
 * Turns a fetchmail run control file into found accounts, one for each user of each poll, skip or
 * server entry. tokens splits the text into words and quoted strings. parse walks those tokens
 * with a pointer to the entry being filled, either the defaults or the newest server, and keeps
 * only what shapes an account: host, protocol, port, sign-in, SSL and the remote user name.
 * Keywords match in any case, and a quoted word is never a keyword. accountOf then maps each pair
 * of server and user to a FoundAccount with its notes.
 */
#include "FetchmailConfig.h"

#include "ImportedSettings.h"
#include "ProgramStarter.h"

#include <QSet>

namespace FetchmailConfig {

namespace {

// quoted marks text that came from quotes, so a quoted "poll" or "user" is read as a value, not as
// a keyword.
struct Token {
    QString text;
    bool quoted = false;
};

// The words of the file, comments and noise punctuation left out.
QList<Token> tokens(const QByteArray &bytes)
{
    const QString s = QString::fromUtf8(bytes);
    QList<Token> out;
    // Comma, colon and semicolon are dropped like spaces, so "user joe, with ssl;" yields user,
    // joe, with and ssl.
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char(':') ||
            c == QLatin1Char(';')) {
            ++i;
        } else if (c == QLatin1Char('#')) {
            while (i < s.size() && s[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            Token t{QString(), true};
            for (++i; i < s.size() && s[i] != c; ++i) {
                // A backslash keeps the next character, with n and t becoming newline and tab, so
                // \" puts a quote inside the string. A backslash that is the last character is
                // kept as itself.
                if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
                    const QChar e = s[++i];
                    t.text += e == QLatin1Char('n')   ? QChar(u'\n')
                              : e == QLatin1Char('t') ? QChar(u'\t')
                                                      : e;
                } else {
                    t.text += s[i];
                }
            }
            // An unterminated quote runs to the end of the text, and this step then leaves i past
            // the end, which ends the loop.
            ++i; // the closing quote
            out.append(t.text.size() > 1024 ? Token{t.text.left(1024), true} : t);
        } else {
            // A plain word also ends at # or at a quote. "abc#x" is thus the word abc followed by
            // a comment, and a quote starts a new token.
            const qsizetype start = i;
            while (i < s.size() && !s[i].isSpace() && s[i] != QLatin1Char(',') &&
                   s[i] != QLatin1Char(':') && s[i] != QLatin1Char(';') &&
                   s[i] != QLatin1Char('#') && s[i] != QLatin1Char('"') &&
                   s[i] != QLatin1Char('\''))
                ++i;
            // Plain tokens, like quoted ones, are cut to 1024 characters.
            out.append({s.mid(start, std::min<qsizetype>(i - start, 1024)), false});
        }
    }
    return out;
}

// Words that begin an entry; after "set", tokens are skipped up to the next of these.
const QSet<QString> kStatements = {QStringLiteral("poll"), QStringLiteral("skip"),
                                   QStringLiteral("server"), QStringLiteral("defaults"),
                                   QStringLiteral("set")};
// Options followed by one value, and those followed by a list of words.
const QSet<QString> kOneValue = {
    QStringLiteral("via"),
    QStringLiteral("proto"),
    QStringLiteral("protocol"),
    QStringLiteral("port"),
    QStringLiteral("service"),
    QStringLiteral("auth"),
    QStringLiteral("authenticate"),
    QStringLiteral("timeout"),
    QStringLiteral("qvirtual"),
    QStringLiteral("interface"),
    QStringLiteral("monitor"),
    QStringLiteral("plugin"),
    QStringLiteral("plugout"),
    QStringLiteral("interval"),
    QStringLiteral("principal"),
    QStringLiteral("esmtpname"),
    QStringLiteral("esmtppassword"),
    QStringLiteral("bad-header"),
    QStringLiteral("user"),
    QStringLiteral("username"),
    QStringLiteral("pass"),
    QStringLiteral("password"),
    QStringLiteral("mda"),
    QStringLiteral("bsmtp"),
    QStringLiteral("preconnect"),
    QStringLiteral("postconnect"),
    QStringLiteral("limit"),
    QStringLiteral("warnings"),
    QStringLiteral("batchlimit"),
    QStringLiteral("fetchlimit"),
    QStringLiteral("fetchsizelimit"),
    QStringLiteral("fastuidl"),
    QStringLiteral("expunge"),
    QStringLiteral("sslcert"),
    QStringLiteral("sslkey"),
    QStringLiteral("sslproto"),
    QStringLiteral("sslcertfile"),
    QStringLiteral("sslcertpath"),
    QStringLiteral("sslfingerprint"),
    QStringLiteral("sslcommonname"),
    QStringLiteral("properties"),
    QStringLiteral("no"),
};
const QSet<QString> kList = {
    QStringLiteral("aka"),         QStringLiteral("localdomains"), QStringLiteral("is"),
    QStringLiteral("to"),          QStringLiteral("folder"),       QStringLiteral("smtphost"),
    QStringLiteral("smtpaddress"), QStringLiteral("smtpname"),     QStringLiteral("fetchdomains"),
    QStringLiteral("antispam"),    QStringLiteral("envelope")};
// Words that take no value. Only ssl changes an account; the rest, with the noise words and, with,
// has, wants and options, matter only because isKeyword treats them as the end of a list.
const QSet<QString> kFlags = {
    QStringLiteral("dns"),        QStringLiteral("checkalias"), QStringLiteral("uidl"),
    QStringLiteral("tracepolls"), QStringLiteral("lmtp"),       QStringLiteral("keep"),
    QStringLiteral("flush"),      QStringLiteral("limitflush"), QStringLiteral("fetchall"),
    QStringLiteral("rewrite"),    QStringLiteral("stripcr"),    QStringLiteral("forcecr"),
    QStringLiteral("pass8bits"),  QStringLiteral("dropstatus"), QStringLiteral("dropdelivered"),
    QStringLiteral("mimedecode"), QStringLiteral("idle"),       QStringLiteral("ssl"),
    QStringLiteral("sslcertck"),  QStringLiteral("here"),       QStringLiteral("there"),
    QStringLiteral("and"),        QStringLiteral("with"),       QStringLiteral("has"),
    QStringLiteral("wants"),      QStringLiteral("options"),
};

// Marks where an is, to or other list ends: at the first unquoted word found in any of the four
// sets.
bool isKeyword(const Token &t)
{
    if (t.quoted)
        return false;
    const QString w = t.text.toLower();
    return kStatements.contains(w) || kOneValue.contains(w) || kList.contains(w) ||
           kFlags.contains(w);
}

// parse copies the server's base into each new user, then applies the options that follow that
// user. sslProtoSet tells an sslproto given as empty text apart from no sslproto at all.
struct User {
    QString remote;
    bool localFirst = false; // "user NAME here is REMOTE"
    bool ssl = false;
    bool sslProtoSet = false;
    QString sslProto;
};

// label is the word after poll, skip or server. port stays 0 when no port is given or when
// toLongLong cannot read the value.
struct Server {
    QString label;
    bool skip = false;
    QString via, proto, auth;
    qint64 port = 0;
    User base; // user options before the first user
    QList<User> users;
};

// Matched ignoring case: empty text, any and password all mean automatic, and an unknown method is
// reported in the file's own spelling.
void setSignIn(FoundAccount &a, const QString &auth)
{
    const QString m = auth.toLower();
    if (m.isEmpty() || m == QLatin1String("any") || m == QLatin1String("password"))
        a.settings.Authentication = signInMethodText(SignInMethod::Automatic);
    else if (m == QLatin1String("cram-md5"))
        a.settings.Authentication = signInMethodText(SignInMethod::CramMd5);
    else if (m == QLatin1String("oauthbearer") || m == QLatin1String("xoauth2"))
        ImportedSettings::setOAuth2(a);
    else if (m.startsWith(QLatin1String("kerberos")) || m == QLatin1String("gssapi"))
        ImportedSettings::setUnknownSignIn(a, QStringLiteral("Kerberos"));
    else if (m == QLatin1String("ntlm"))
        ImportedSettings::setUnknownSignIn(a, QStringLiteral("NTLM"));
    else if (m == QLatin1String("external"))
        ImportedSettings::setUnknownSignIn(a, QStringLiteral("a TLS certificate"));
    else
        ImportedSettings::setUnknownSignIn(a, auth);
}

FoundAccount accountOf(const Server &server, const User &user, bool several, bool installed)
{
    FoundAccount a;
    a.source = FoundAccount::Source::Fetchmail;
    a.sourceText = QStringLiteral("fetchmail");
    // When one entry has several users, the user name is added to tell the rows apart, as
    // "joe@box"; a single user's row is just the entry label.
    a.account = several ? user.remote + QLatin1Char('@') + server.label : server.label;
    // ssl wins; an sslproto given as empty text means no security; otherwise the account uses
    // STARTTLS, and when neither option appeared a note says it is now required.
    TransportSecurity security = TransportSecurity::StartTls;
    if (user.ssl)
        security = TransportSecurity::SslTls;
    else if (user.sslProtoSet && user.sslProto.isEmpty())
        security = TransportSecurity::None;
    // via, when given, names the host to connect to in place of the label.
    ImportedSettings::setServer(a, server.via.isEmpty() ? server.label : server.via, user.remote,
                                server.port, security);
    if (!user.ssl && !user.sslProtoSet)
        ImportedSettings::addNote(a, QStringLiteral("fetchmail used STARTTLS where the server "
                                                    "offered it; here it is required."));
    const QString proto = server.proto.toLower();
    // APOP and KPOP settle the sign-in themselves, so auth is not read for them.
    if (proto == QLatin1String("apop")) {
        a.settings.Authentication = signInMethodText(SignInMethod::Apop);
    } else if (proto == QLatin1String("kpop")) {
        ImportedSettings::setUnknownSignIn(a, QStringLiteral("Kerberos"));
    } else {
        setSignIn(a, server.auth);
        if (proto.isEmpty() || proto == QLatin1String("auto"))
            ImportedSettings::addNote(a, QStringLiteral("fetchmail chose the protocol itself: "
                                                        "set up as POP3."));
        else if (proto != QLatin1String("pop3") && proto != QLatin1String("sdps") &&
                 proto != QLatin1String("rpop") && a.canImport())
            a.skipped =
                QStringLiteral("%1: only POP3 mailboxes are read").arg(server.proto.toUpper());
    }
    // A skip entry is still listed, but it starts unchecked.
    if (server.skip) {
        a.offeredUnchecked = true;
        ImportedSettings::addNote(a, QStringLiteral("fetchmail skips it."));
    }
    // The client command runs fetchmail for this entry's label only.
    if (installed)
        a.settings.EmailClient =
            ProgramStarter::joinCommandLine({QStringLiteral("fetchmail"), server.label});
    return a;
}

} // namespace

QList<FoundAccount> parse(const QByteArray &text, bool fetchmailInstalled)
{
    const QList<Token> t = tokens(text);
    Server defaults;
    QList<Server> servers;
    Server *current = nullptr;
    int accounts = 0;
    // next moves i onto the following token and returns its text, or empty text at the end, so a
    // keyword in last place reads an empty value.
    const auto next = [&](qsizetype &i) -> QString {
        return ++i < t.size() ? t[i].text : QString();
    };
    for (qsizetype i = 0; i < t.size(); ++i) {
        // Quoted tokens become empty here, so they never match a keyword and are ignored unless
        // next consumes them as a value.
        const QString w = t[i].quoted ? QString() : t[i].text.toLower();
        if (w == QLatin1String("set")) {
            // Skips everything after set up to the next unquoted entry word, and clears current so
            // nothing in between is applied.
            while (i + 1 < t.size() &&
                   !(kStatements.contains(t[i + 1].text.toLower()) && !t[i + 1].quoted))
                ++i;
            current = nullptr;
        } else if (w == QLatin1String("defaults")) {
            // A new defaults entry replaces earlier defaults entirely. Its options then shape
            // every later entry, because each one starts as a copy of it.
            defaults = Server();
            current = &defaults;
        } else if (w == QLatin1String("poll") || w == QLatin1String("server") ||
                   w == QLatin1String("skip")) {
            // Parsing stops at kMaxAccounts entries, and the entries already read are still
            // returned.
            if (servers.size() >= kMaxAccounts)
                break;
            Server s = defaults;
            // Users are not inherited from the defaults, only the server options and the base user
            // options.
            s.users.clear();
            s.label = next(i);
            s.skip = w == QLatin1String("skip");
            servers.append(s);
            current = &servers.last();
        } else if (!current) {
            // Tokens before the first entry, and those after a set, are ignored.
            continue;
        } else if (w == QLatin1String("user") || w == QLatin1String("username")) {
            User u = current->base;
            u.remote = next(i);
            // In "user joe here is jsmith" the local name comes first. The word here is consumed,
            // and the is branch then replaces remote with jsmith.
            if (i + 1 < t.size() && !t[i + 1].quoted &&
                t[i + 1].text.toLower() == QLatin1String("here")) {
                u.localFirst = true;
                ++i;
            }
            // The count runs over all entries. The user that goes past kMaxAccounts is not added,
            // and parsing ends there.
            if (++accounts > kMaxAccounts)
                break;
            current->users.append(u);
        } else if (w == QLatin1String("is") || w == QLatin1String("to")) {
            User *u = current->users.isEmpty() ? nullptr : &current->users.last();
            bool first = true;
            // Reads list words up to the next keyword. Only the first word may set the remote
            // name, and only for a user marked localFirst, so "user joe is jsmith here" keeps joe
            // as the remote name.
            while (i + 1 < t.size() && !isKeyword(t[i + 1])) {
                ++i;
                if (first && u && u->localFirst)
                    u->remote = t[i].text;
                first = false;
            }
        } else if (kOneValue.contains(w)) {
            const QString value = next(i);
            // An option that follows a user applies to that user. Before any user it goes to base,
            // which later users copy.
            User &u = current->users.isEmpty() ? current->base : current->users.last();
            if (w == QLatin1String("via"))
                current->via = value;
            else if (w == QLatin1String("proto") || w == QLatin1String("protocol"))
                current->proto = value;
            else if (w == QLatin1String("port") || w == QLatin1String("service"))
                current->port = value.toLongLong();
            else if (w == QLatin1String("auth") || w == QLatin1String("authenticate"))
                current->auth = value;
            else if (w == QLatin1String("sslproto")) {
                u.sslProtoSet = true;
                u.sslProto = value;
            }
            // pass/password: read past, never kept.
        } else if (kList.contains(w)) {
            // List options and their words are skipped up to the next keyword.
            while (i + 1 < t.size() && !isKeyword(t[i + 1]))
                ++i;
        } else if (w == QLatin1String("ssl")) {
            (current->users.isEmpty() ? current->base : current->users.last()).ssl = true;
        }
    }
    QList<FoundAccount> out;
    for (const Server &server : std::as_const(servers)) {
        // Accounts follow file order, entry by entry, and an entry without a user produces none.
        for (const User &user : server.users)
            out.append(accountOf(server, user, server.users.size() > 1, fetchmailInstalled));
    }
    return out;
}

} // namespace FetchmailConfig
