// Signing in: which mechanism the server's greeting and CAPA reply lead
// to, and each exchange against the scripted server, including what goes
// over the wire and what a hostile server gets for its trouble: a SCRAM
// challenge that is checked before the library works on it, and a
// password that is masked wherever the server repeats it.

#include "FakePop3Server.h"
#include "OAuthMessages.h"
#include "Pop3SignIn.h"
#include "ProtocolLog.h"
#include "ScramServerFirst.h"
#include "SignInSecrets.h"
#include "SignInTestChannel.h"

#include <QTest>

using Outcome = SignInResult::Outcome;
// Registers the nested Outcome enum with the meta-type system so QTest::addColumn and QFETCH can
// carry it.
Q_DECLARE_METATYPE(Outcome)

namespace {
// "none": the server refused CAPA; else the CAPA data lines, split at "|".
std::optional<QList<QByteArray>> capaLines(const QString &capa)
{
    // Returning nullopt, rather than an empty list, is what tells SignInOffer::read that the
    // server refused CAPA. An empty string gives an empty list instead, which means CAPA was
    // answered with no lines.
    if (capa == QLatin1String("none"))
        return std::nullopt;
    QList<QByteArray> lines;
    // Empty parts between separators are skipped, so "a||b" yields two lines. Each line is
    // converted to Latin-1 bytes as the reader expects.
    for (const QString &line : capa.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        lines << line.toLatin1();
    return lines;
}

// One SASL line naming four mechanisms, plus the USER capability that allows USER/PASS.
const QString kAllSasl = QStringLiteral("SASL SCRAM-SHA-256 SCRAM-SHA-1 CRAM-MD5 PLAIN|USER");
// This greeting carries an angle-bracket timestamp, which APOP needs. kPlainGreeting carries none,
// so with it APOP is never possible.
const QString kStamp = QStringLiteral("+OK POP3 server ready <1896.697170952@dbc.mit.edu>");
const QString kPlainGreeting = QStringLiteral("+OK POP3 server ready");

// Hands out the tokens in turn and records whether each ask wanted a
// fresh one; after the last, answers with the status given.
struct ScriptedTokens : AccessTokenSource {
    // The tokens are handed out in order, one per ask, each with status Ok.
    QStringList tokens;
    // This is the status every ask gets once the tokens run out. By default it sends the user to
    // the browser sign-in.
    AccessToken::Status then = AccessToken::Status::BrowserSignIn;
    // Records one entry per call to accessToken(), true where the caller asked for a fresh token.
    QList<bool> asked;
    AccessToken accessToken(bool fresh) override
    {
        // The ask is recorded before the answer, so asked.size() is the 1-based number of this
        // ask. With two tokens, asks 1 and 2 get tok-1 and tok-2, and ask 3 gets `then` with the
        // error text. With no tokens, the first ask already fails.
        asked << fresh;
        if (asked.size() <= tokens.size())
            return {AccessToken::Status::Ok, tokens[asked.size() - 1], {}};
        return {then, {}, QStringLiteral("the provider says no")};
    }
};

// Builds the expected OAUTHBEARER response from the user and token, separating its fields with
// 0x01 bytes. The host and port are fixed to pop.example.com and 995, which oauthExchanges() also
// passes in the credentials.
QString bearer(const QByteArray &user, const QByteArray &token)
{
    // The user is inserted unescaped, so a row whose user holds a comma or an equals sign must
    // pass it already escaped.
    return QString::fromLatin1(("n,a=" + user +
                                ",\x01host=pop.example.com\x01port=995\x01"
                                "auth=Bearer " +
                                token + "\x01\x01")
                                   .toBase64());
}

// Builds the expected XOAUTH2 response: user and bearer token, separated by 0x01 and
// base64-encoded, without host or port.
QString xoauth2(const QByteArray &user, const QByteArray &token)
{
    return QString::fromLatin1(("user=" + user +
                                "\x01"
                                "auth=Bearer " +
                                token + "\x01\x01")
                                   .toBase64());
}

// Builds one server script line: a "+" challenge carrying the JSON error object in base64, ending
// in a newline as the script format needs.
QString errorChallenge(const QByteArray &json)
{
    return QStringLiteral("S: + ") + QString::fromLatin1(json.toBase64()) + QLatin1Char('\n');
}
} // namespace

class tst_SignIn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choosesMechanism_data()
    {
        // The stored choice is parsed by parseSignInMethod. The rows also show that an empty
        // choice behaves as Automatic.
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<QString>("capa");
        QTest::addColumn<QString>("chosen"); // "none" when nothing is allowed

        // With the choice on Automatic, the rows below give the preference order one step at a
        // time. That order is SCRAM-SHA-256, SCRAM-SHA-1, CRAM-MD5, APOP, PLAIN, then USER/PASS.
        QTest::newRow("automatic takes SCRAM-SHA-256 first")
            << "Automatic" << kStamp << kAllSasl << "SCRAM-SHA-256";
        QTest::newRow("then SCRAM-SHA-1") << "" << kStamp << "SASL PLAIN CRAM-MD5 SCRAM-SHA-1|USER"
                                          << "SCRAM-SHA-1";
        QTest::newRow("then CRAM-MD5") << "" << kStamp << "SASL PLAIN CRAM-MD5|USER"
                                       << "CRAM-MD5";
        QTest::newRow("then APOP before the password in the clear")
            << "" << kStamp << "SASL PLAIN|USER"
            << "APOP";
        // The CAPA keywords are matched without regard to case.
        QTest::newRow("then PLAIN") << "" << kPlainGreeting << "sasl plain|user"
                                    << "PLAIN";
        QTest::newRow("USER/PASS last") << "" << kPlainGreeting << "TOP|USER"
                                        << "USER/PASS";
        // When the server refused CAPA, USER/PASS is still possible, and the next row shows APOP
        // is too when the greeting has a timestamp.
        QTest::newRow("a server without CAPA offers USER/PASS") << "" << kPlainGreeting << "none"
                                                                << "USER/PASS";
        QTest::newRow("and APOP with a timestamp") << "" << kStamp << "none"
                                                   << "APOP";
        QTest::newRow("mechanisms Trawlet does not do are passed over")
            << "" << kPlainGreeting << "SASL GSSAPI X-UNKNOWN PLAIN"
            << "PLAIN";
        // GSSAPI is offered but not done, and there is no USER line, so nothing can be chosen.
        QTest::newRow("CAPA without USER or a usable mechanism")
            << "" << kPlainGreeting << "SASL GSSAPI|TOP"
            << "none";
        // A mechanism chosen by name is used even when stronger ones are offered. The choice's
        // name is matched without regard to case, as "plain" shows.
        QTest::newRow("a named mechanism is taken when offered")
            << "CRAM-MD5" << kStamp << kAllSasl << "CRAM-MD5";
        QTest::newRow("PLAIN by name although stronger ones are offered")
            << "plain" << kStamp << kAllSasl << "PLAIN";
        QTest::newRow("a named mechanism that is not offered")
            << "SCRAM-SHA-256" << kStamp << "SASL SCRAM-SHA-1 CRAM-MD5 PLAIN|USER"
            << "none";
        // Password means USER/PASS only; it needs the USER capability unless CAPA was refused
        // altogether.
        QTest::newRow("Password takes USER/PASS")
            << "Password" << kStamp << kAllSasl << "USER/PASS";
        QTest::newRow("Password without CAPA") << "Password" << kPlainGreeting << "none"
                                               << "USER/PASS";
        QTest::newRow("Password where CAPA lacks USER")
            << "Password" << kPlainGreeting << "SASL PLAIN"
            << "none";
        // The rows from here to the last one test APOP's timestamp. An empty one, one with a
        // blank, a bare host name, a missing local part or a missing domain are all refused, so
        // APOP chosen by name yields nothing.
        QTest::newRow("APOP without a timestamp") << "APOP" << kPlainGreeting << "none"
                                                  << "none";
        QTest::newRow("APOP with an empty timestamp") << "APOP"
                                                      << "+OK ready <>"
                                                      << "none"
                                                      << "none";
        QTest::newRow("APOP with a blank in the timestamp") << "APOP"
                                                            << "+OK ready <1.2@a b>"
                                                            << "none"
                                                            << "none";
        // A host name in angle brackets is not taken as a timestamp, so Automatic falls to
        // USER/PASS instead of APOP.
        QTest::newRow("a host name in angle brackets is no timestamp")
            << ""
            << "+OK <pop.example.org> POP3 ready"
            << "USER|TOP"
            << "USER/PASS";
        QTest::newRow("APOP by name with a host name in angle brackets")
            << "APOP"
            << "+OK <pop.example.org> POP3 ready"
            << "none"
            << "none";
        QTest::newRow("APOP with no local part") << "APOP"
                                                 << "+OK ready <@example.org>"
                                                 << "none"
                                                 << "none";
        QTest::newRow("APOP with no domain") << "APOP"
                                             << "+OK ready <1.2@>"
                                             << "none"
                                             << "none";
        // A stored choice the parser does not know falls back to Automatic, which picks CRAM-MD5
        // as the strongest offered here.
        QTest::newRow("an unknown stored choice is Automatic")
            << "KERBEROS" << kPlainGreeting << "SASL CRAM-MD5|USER"
            << "CRAM-MD5";
    }
    void choosesMechanism()
    {
        QFETCH(QString, choice);
        QFETCH(QString, greeting);
        QFETCH(QString, capa);
        QFETCH(QString, chosen);
        // The offer comes from the greeting and the CAPA lines alone; no connection is made in
        // this test.
        const SignInOffer offer = SignInOffer::read(greeting.toLatin1(), capaLines(capa));
        const std::optional<SignInMethod> method =
            chooseSignInMethod(parseSignInMethod(choice), offer);
        // A result of no method is shown as "none" so both outcomes compare as text.
        QCOMPARE(method ? QString::fromLatin1(mechanismName(*method)) : QStringLiteral("none"),
                 chosen);
    }

    void exchanges_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<QString>("capa");
        // The script holds "S: " lines the server sends and "C: " lines it expects from the
        // client. It may also hold "C?" where the row leaves the client's text open and "close"
        // for a dropped connection.
        QTest::addColumn<QString>("script"); // after the greeting
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("mechanism");
        // Expected to be contained in the result's description; an empty value also requires the
        // description itself to be empty.
        QTest::addColumn<QString>("description"); // contained in it
        QTest::addColumn<QString>("serverText");
        // Whether the password, in any form that holdsPassword finds, crosses the wire.
        QTest::addColumn<bool>("passwordSent"); // in any form

        // The length 11 must be given because the literal holds NUL bytes: one NUL, "joe", one NUL
        // and "secret" make 1 + 3 + 1 + 6 = 11. Without it the array would stop at the first NUL.
        const QString plainResponse =
            QString::fromLatin1(QByteArray("\0joe\0secret", 11).toBase64());
        // RFC 2195's example exchange.
        const QString cramChallenge =
            QStringLiteral("S: + PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\n");
        // The client's expected reply to cramChallenge for user tim with the row's password.
        const QString cramResponse =
            QStringLiteral("C: dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw\n");
        // The description begins with this text and ends with the mechanism's name, as in invalid
        // + "APOP".
        const QString invalid = QStringLiteral("Invalid Email UserID or Password\r\n"
                                               "Sign-in method: ");
        // This reply is also expected back, unchanged, as the result's serverText.
        const QString authFailed = QStringLiteral("-ERR [AUTH] Authentication failed.");

        // PLAIN sends its response on the AUTH line itself, so the password crosses the wire in
        // base64.
        QTest::newRow("PLAIN") << "Automatic"
                               << "joe"
                               << "secret" << kPlainGreeting << "SASL PLAIN|USER"
                               << "C: AUTH PLAIN " + plainResponse + "\nS: +OK Logged in.\n"
                               << Outcome::SignedIn << "PLAIN"
                               << ""
                               << "" << true;
        // Only a digest goes out, so the password itself is never sent.
        QTest::newRow("CRAM-MD5") << ""
                                  << "tim"
                                  << "tanstaaftanstaaf" << kPlainGreeting
                                  << "SASL CRAM-MD5 PLAIN|USER"
                                  << "C: AUTH CRAM-MD5\n" + cramChallenge + cramResponse +
                                         "S: +OK Logged in.\n"
                                  << Outcome::SignedIn << "CRAM-MD5"
                                  << ""
                                  << "" << false;
        // RFC 1939's example, its digest computed elsewhere (the one
        // printed in the RFC does not match its own inputs).
        QTest::newRow("APOP") << ""
                              << "mrose"
                              << "tanstaaf" << kStamp << "none"
                              << "C: APOP mrose b8282ceea143d14e379abefc8fb0eb8a\n"
                                 "S: +OK maildrop has 1 message\n"
                              << Outcome::SignedIn << "APOP"
                              << ""
                              << "" << false;
        // The server's "+ok" is lowercase and is still accepted as success.
        QTest::newRow("USER/PASS") << ""
                                   << "joe"
                                   << "secret" << kPlainGreeting << "none"
                                   << "C: USER joe\nS: +OK\nC: PASS secret\nS: +ok welcome\n"
                                   << Outcome::SignedIn << "USER/PASS"
                                   << ""
                                   << "" << true;
        // The USER line is refused, yet PASS still follows. The refusal reported is the reply to
        // PASS, and Password limits the choice to USER/PASS.
        QTest::newRow("USER/PASS refused")
            << "Password"
            << "joe"
            << "secret" << kPlainGreeting << "none"
            << "C: USER joe\nS: -ERR no such user\nC: PASS secret\nS: " + authFailed + "\n"
            << Outcome::Refused << "USER/PASS" << invalid + "USER/PASS" << authFailed << true;
        QTest::newRow("APOP refused")
            << "APOP"
            << "mrose"
            << "wrong" << kStamp << "none"
            << "C?\nS: " + authFailed + "\n"
            << Outcome::Refused << "APOP" << invalid + "APOP" << authFailed << false;
        QTest::newRow("CRAM-MD5 refused")
            << "CRAM-MD5"
            << "tim"
            << "tanstaaftanstaaf" << kPlainGreeting << kAllSasl
            << "C: AUTH CRAM-MD5\n" + cramChallenge + cramResponse + "S: " + authFailed + "\n"
            << Outcome::Refused << "CRAM-MD5" << invalid + "CRAM-MD5" << authFailed << false;
        // The server's first reply to AUTH is already -ERR, so the outcome is Refused with no
        // challenge answered.
        QTest::newRow("mechanism refused at once")
            << "PLAIN"
            << "joe"
            << "secret" << kPlainGreeting << kAllSasl
            << "C: AUTH PLAIN " + plainResponse + "\nS: -ERR Unsupported mechanism\n"
            << Outcome::Refused << "PLAIN" << invalid + "PLAIN"
            << "-ERR Unsupported mechanism" << true;
        // 200 bytes of user id make the response 1 + 200 + 7 = 208 bytes, which is 280 base64
        // characters. The client then sends a bare AUTH PLAIN and gives the response after the
        // server's "+".
        const QString longUser(200, QLatin1Char('u'));
        QTest::newRow("a long first response goes on its own line")
            << "PLAIN" << longUser << "secret" << kPlainGreeting << kAllSasl
            << "C: AUTH PLAIN\nS: +\nC: " +
                   QString::fromLatin1(
                       (QByteArray(1, '\0') + longUser.toLatin1() + QByteArray("\0secret", 7))
                           .toBase64()) +
                   "\nS: +OK\n"
            << Outcome::SignedIn << "PLAIN"
            << ""
            << "" << true;
        // The server sends a challenge the mechanism cannot answer. The client replies "*" to
        // cancel, and the server's answer to that becomes serverText.
        QTest::newRow("a challenge that cannot be answered is cancelled")
            << "SCRAM-SHA-256"
            << "joe"
            << "secret" << kPlainGreeting << kAllSasl
            << "C?\nS: + bm9uc2Vuc2U=\nC: *\nS: -ERR Authentication aborted\n"
            << Outcome::Failed << "SCRAM-SHA-256"
            << "the server's challenge could not be answered"
            << "-ERR Authentication aborted" << false;
        // A challenge that is not base64 is cancelled the same way and reported as Failed, not
        // Refused.
        QTest::newRow("a challenge that is no base64")
            << "CRAM-MD5"
            << "joe"
            << "secret" << kPlainGreeting << kAllSasl
            << "C: AUTH CRAM-MD5\nS: + !!!\nC: *\nS: -ERR aborted\n"
            << Outcome::Failed << "CRAM-MD5"
            << "could not be answered"
            << "-ERR aborted" << false;
        // A SCRAM server that says +OK before its final message has not proved it knows the
        // password. The sign-in therefore fails, and no server text is kept.
        QTest::newRow("accepted before the server proved who it is")
            << "SCRAM-SHA-1"
            << "joe"
            << "secret" << kPlainGreeting << kAllSasl << "C?\nS: +OK welcome\n"
            << Outcome::Failed << "SCRAM-SHA-1"
            << "before it proved who it is"
            << "" << false;
        // A further challenge after the CRAM-MD5 response is cancelled, since the mechanism needs
        // only one.
        QTest::newRow("more challenges than the mechanism needs")
            << ""
            << "tim"
            << "tanstaaftanstaaf" << kPlainGreeting << "SASL CRAM-MD5"
            << "C: AUTH CRAM-MD5\n" + cramChallenge + cramResponse +
                   "S: + Zm9v\nC: *\nS: -ERR aborted\n"
            << Outcome::Failed << "CRAM-MD5"
            << "more challenges than CRAM-MD5 needs"
            << "-ERR aborted" << false;
        // The empty script means the client sends nothing at all. The offer listed in the
        // description includes APOP because kStamp has a timestamp, and USER/PASS from the USER
        // line.
        QTest::newRow("nothing the profile allows: nothing is sent")
            << "CRAM-MD5"
            << "joe"
            << "secret" << kStamp << "SASL PLAIN SCRAM-SHA-1|USER"
            << "" << Outcome::NotOffered << ""
            << "The server offers no sign-in method that this profile allows, so the password "
               "was not sent.\r\nThe profile allows: CRAM-MD5. The server offers: PLAIN, "
               "SCRAM-SHA-1, APOP, USER/PASS."
            << "" << false;
        // The library never sees a count it would work on for an hour:
        // the row ends at once.
        QTest::newRow("SCRAM iteration count beyond the bound")
            << "SCRAM-SHA-256"
            << "joe"
            << "secret" << kPlainGreeting << kAllSasl
            << "C?\nS: + " +
                   QString::fromLatin1(
                       QByteArray("r=abc,s=QSXCR+Q6sek8bf92,i=4294967295").toBase64()) +
                   "\nC: *\nS: -ERR aborted\n"
            << Outcome::Failed << "SCRAM-SHA-256"
            << "failed: the server asked for 4294967295 rounds of key derivation. Trawlet does "
               "at most 100000"
            << "-ERR aborted" << false;
        // The server nonce "abc" does not begin with the client's nonce, so the message is refused
        // before the library sees it.
        QTest::newRow("SCRAM nonce that does not extend ours")
            << "SCRAM-SHA-1"
            << "joe"
            << "secret" << kPlainGreeting << kAllSasl
            << "C?\nS: + " +
                   QString::fromLatin1(QByteArray("r=abc,s=QSXCR+Q6sek8bf92,i=4096").toBase64()) +
                   "\nC: *\nS: -ERR aborted\n"
            << Outcome::Failed << "SCRAM-SHA-1"
            << "its nonce does not extend the one Trawlet sent"
            << "-ERR aborted" << false;
        // A server that repeats the password, or the response that holds
        // it, gets it masked in what the user is shown.
        QTest::newRow("password repeated after PASS")
            << "Password"
            << "joe"
            << "secret" << kPlainGreeting << "none"
            << "C: USER joe\nS: +OK\nC: PASS secret\nS: -ERR secret? no. c2VjcmV0? no.\n"
            << Outcome::Refused << "USER/PASS" << invalid + "USER/PASS"
            << "-ERR ********? no. ********? no." << true;
        // The repeated base64 response is replaced by one mask of eight asterisks.
        QTest::newRow("PLAIN response repeated")
            << "PLAIN"
            << "joe"
            << "secret" << kPlainGreeting << kAllSasl
            << "C: AUTH PLAIN " + plainResponse + "\nS: -ERR bad: " + plainResponse + "\n"
            << Outcome::Refused << "PLAIN" << invalid + "PLAIN"
            << "-ERR bad: ********" << true;
        // The CRAM-MD5 response holds no password, yet it is masked too because it was sent as a
        // secret.
        QTest::newRow("CRAM-MD5 response repeated")
            << "CRAM-MD5"
            << "tim"
            << "tanstaaftanstaaf" << kPlainGreeting << kAllSasl
            << "C: AUTH CRAM-MD5\n" + cramChallenge + cramResponse +
                   "S: -ERR dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw refused\n"
            << Outcome::Refused << "CRAM-MD5" << invalid + "CRAM-MD5"
            << "-ERR ******** refused" << false;
        // The connection drops after AUTH is sent, which gives NoReply rather than Refused or
        // Failed.
        QTest::newRow("the server closes during AUTH")
            << "CRAM-MD5"
            << "joe"
            << "secret" << kPlainGreeting << kAllSasl << "C: AUTH CRAM-MD5\nclose"
            << Outcome::NoReply << "CRAM-MD5"
            << ""
            << "" << false;
    }
    void exchanges()
    {
        QFETCH(QString, choice);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, greeting);
        QFETCH(QString, capa);
        QFETCH(QString, script);
        QFETCH(Outcome, outcome);
        QFETCH(QString, mechanism);
        QFETCH(QString, description);
        QFETCH(QString, serverText);
        QFETCH(bool, passwordSent);

        FakePop3Server server;
        // The greeting is put before the row's script so every row starts the same way. CAPA is
        // never exchanged on the wire.
        server.play(QStringLiteral("S: ") + greeting + QLatin1Char('\n') + script);
        SignInTestChannel channel;
        // The channel connects to the fake server and reads its greeting, which it keeps in
        // channel.greeting for the offer below.
        QVERIFY(channel.open(server.port()));
        // The offer is built from the greeting the channel actually read, together with the row's
        // CAPA lines.
        const SignInOffer offer = SignInOffer::read(channel.greeting, capaLines(capa));
        // The credentials carry only the user and password here; the OAuth token source is left
        // unset.
        const SignInResult result =
            Pop3SignIn(channel).signIn(parseSignInMethod(choice), offer, {user, password});

        // A non-empty failure means the client sent something other than the script expected. Its
        // text is shown as the message.
        QVERIFY2(server.failure().isEmpty(), qPrintable(server.failure()));
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(QString::fromLatin1(result.mechanism), mechanism);
        QVERIFY2(result.description.contains(description), qPrintable(result.description));
        // Paired with the contains() check above, this forbids a description where the row expects
        // none.
        QCOMPARE(result.description.isEmpty(), description.isEmpty());
        QCOMPARE(result.serverText, serverText);
        // Every line of the script must have been used, so a client that stops early fails here.
        QVERIFY(server.allPlayed());

        // The password, in any form, is on the wire only where the
        // mechanism sends it.
        const QByteArray wire = server.received().join(QLatin1Char('\n')).toUtf8();
        QCOMPARE(holdsPassword(wire, password.toUtf8()), passwordSent);
        // No message names a line by its text, nor holds the password;
        // every line that carries it has it in the part marked secret.
        for (const Pop3Command &command : std::as_const(channel.sent)) {
            // What a command is shown as must not hold the password and must stay under 40
            // characters, so that it names the command rather than repeating its line.
            QVERIFY2(!command.shownAs.contains(password) && command.shownAs.size() < 40,
                     qPrintable(command.shownAs));
            // The logged form of each client line, with its secret part handled as that function
            // does, must not reveal the password.
            QVERIFY2(!holdsPassword(loggedClientLine(command), password.toUtf8()),
                     command.line.constData());
        }
        // Neither the description nor the server text may reveal the password, which checks the
        // masking rows above.
        QVERIFY(
            !holdsPassword((result.description + result.serverText).toUtf8(), password.toUtf8()));
    }

    // OAuth2: the token mechanism the server offers (OAUTHBEARER first),
    // the response on the AUTH line or after it, the error challenge
    // answered with AQ== and one retry with a fresh token.
    void oauthExchanges_data()
    {
        // Each row gives the CAPA, the tokens the source hands out, the script, and the expected
        // outcome, mechanism and description. It also lists which asks wanted a fresh token.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("capa");
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QString>("script"); // after the greeting
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("mechanism");
        QTest::addColumn<QString>("description"); // contained in it
        QTest::addColumn<QList<bool>>("asked");   // whether each ask wanted a fresh token

        const QStringList one{QStringLiteral("tok-1")};
        const QStringList two{QStringLiteral("tok-1"), QStringLiteral("tok-2")};
        // The error challenge a server sends with its refusal; its status is what the "refused
        // twice" description quotes.
        const QString refusal = errorChallenge(
            "{\"status\":\"invalid_token\",\"scope\":\"mail\",\"openid-configuration\":"
            "\"https://example.com/.well-known/openid-configuration\"}");
        // OAUTHBEARER is preferred although XOAUTH2 is listed first, and only one token is asked
        // for, not a fresh one.
        QTest::newRow("OAUTHBEARER preferred, on the AUTH line")
            << "joe"
            << "SASL XOAUTH2 OAUTHBEARER PLAIN|USER" << one
            << "C: AUTH OAUTHBEARER " + bearer("joe", "tok-1") + "\nS: +OK Logged in\n"
            << Outcome::SignedIn << "OAUTHBEARER"
            << "" << QList<bool>{false};
        QTest::newRow("XOAUTH2 when alone")
            << "joe"
            << "SASL XOAUTH2 PLAIN" << one
            << "C: AUTH XOAUTH2 " + xoauth2("joe", "tok-1") + "\nS: +OK\n"
            << Outcome::SignedIn << "XOAUTH2"
            << "" << QList<bool>{false};
        // In the user id a comma becomes "=2C" and an equals sign "=3D", so "a,b=c" is sent as
        // "a=2Cb=3Dc".
        QTest::newRow("the user id's comma and equals sign escaped")
            << "a,b=c"
            << "SASL OAUTHBEARER" << one
            << "C: AUTH OAUTHBEARER " + bearer("a=2Cb=3Dc", "tok-1") + "\nS: +OK\n"
            << Outcome::SignedIn << "OAUTHBEARER"
            << "" << QList<bool>{false};
        const QByteArray longToken(200, 't');
        // A 200-byte token makes the response too long for the AUTH line, so it follows the
        // server's "+". The next row shows OAUTHBEARER does the same.
        QTest::newRow("a long response goes after the server's +")
            << "joe"
            << "SASL XOAUTH2" << QStringList{QString::fromLatin1(longToken)}
            << "C: AUTH XOAUTH2\nS: +\nC: " + xoauth2("joe", longToken) + "\nS: +OK\n"
            << Outcome::SignedIn << "XOAUTH2"
            << "" << QList<bool>{false};
        QTest::newRow("OAUTHBEARER two-step")
            << "joe"
            << "SASL OAUTHBEARER" << QStringList{QString::fromLatin1(longToken)}
            << "C: AUTH OAUTHBEARER\nS: +\nC: " + bearer("joe", longToken) + "\nS: +OK\n"
            << Outcome::SignedIn << "OAUTHBEARER"
            << "" << QList<bool>{false};
        // The client answers the error challenge with AQ==, takes the -ERR that follows, and asks
        // for a fresh token. It then sends AUTH again and is accepted: two asks, the second fresh.
        QTest::newRow("refused: error challenge, AQ==, a fresh token accepted")
            << "joe"
            << "SASL OAUTHBEARER" << two
            << "C: AUTH OAUTHBEARER " + bearer("joe", "tok-1") + "\n" + refusal +
                   "C: AQ==\nS: -ERR [AUTH] Authentication failed\n"
                   "C: AUTH OAUTHBEARER " +
                   bearer("joe", "tok-2") + "\nS: +OK\n"
            << Outcome::SignedIn << "OAUTHBEARER"
            << "" << QList<bool>{false, true};
        // A plain -ERR with no error challenge also leads to one retry with a fresh token.
        QTest::newRow("refused with -ERR alone, then accepted")
            << "joe"
            << "SASL XOAUTH2" << two
            << "C: AUTH XOAUTH2 " + xoauth2("joe", "tok-1") + "\nS: -ERR no\nC: AUTH XOAUTH2 " +
                   xoauth2("joe", "tok-2") + "\nS: +OK\n"
            << Outcome::SignedIn << "XOAUTH2"
            << "" << QList<bool>{false, true};
        // After two refusals the outcome is the browser sign-in. The description carries the
        // status read from the challenge's JSON.
        QTest::newRow("refused twice: the browser sign-in")
            << "joe"
            << "SASL OAUTHBEARER" << two
            << "C: AUTH OAUTHBEARER " + bearer("joe", "tok-1") + "\n" + refusal +
                   "C: AQ==\nS: -ERR failed\nC: AUTH OAUTHBEARER " + bearer("joe", "tok-2") + "\n" +
                   refusal + "C: AQ==\nS: -ERR failed\n"
            << Outcome::BrowserSignIn << "OAUTHBEARER"
            << "The server refused the access token (status invalid_token), also after it was "
               "renewed."
            << QList<bool>{false, true};
        // With only one token, the fresh ask gets the source's `then` status. Its error text
        // reaches the description and nothing more is sent.
        QTest::newRow("the refresh refused: the browser sign-in")
            << "joe"
            << "SASL XOAUTH2" << one
            << "C: AUTH XOAUTH2 " + xoauth2("joe", "tok-1") + "\nS: -ERR expired\n"
            << Outcome::BrowserSignIn << "XOAUTH2"
            << "the provider says no" << QList<bool>{false, true};
        // The first ask already fails, so the script is empty: no AUTH line is sent without a
        // token.
        QTest::newRow("no token at all: nothing sent")
            << "joe"
            << "SASL XOAUTH2" << QStringList() << "" << Outcome::BrowserSignIn << "XOAUTH2"
            << "the provider says no" << QList<bool>{false};
        // A server that accepts after sending an error challenge for the same token is treated as
        // Failed.
        QTest::newRow("accepted after the error challenge")
            << "joe"
            << "SASL XOAUTH2" << one
            << "C: AUTH XOAUTH2 " + xoauth2("joe", "tok-1") + "\n" + refusal + "C: AQ==\nS: +OK\n"
            << Outcome::Failed << "XOAUTH2"
            << "after it had refused the token" << QList<bool>{false};
        // With neither token mechanism offered, the source is never asked and nothing is sent.
        QTest::newRow("neither token mechanism offered")
            << "joe"
            << "SASL PLAIN|USER" << one << "" << Outcome::NotOffered << ""
            << "The profile allows: OAuth2." << QList<bool>{};
    }
    void oauthExchanges()
    {
        QFETCH(QString, user);
        QFETCH(QString, capa);
        QFETCH(QStringList, tokens);
        QFETCH(QString, script);
        QFETCH(Outcome, outcome);
        QFETCH(QString, mechanism);
        QFETCH(QString, description);
        QFETCH(QList<bool>, asked);

        FakePop3Server server;
        // Every OAuth row starts from the plain greeting.
        server.play(QStringLiteral("S: ") + kPlainGreeting + QLatin1Char('\n') + script);
        SignInTestChannel channel;
        QVERIFY(channel.open(server.port()));
        // A fresh source per row, so asked starts empty.
        ScriptedTokens source;
        source.tokens = tokens;
        // The password is left empty; the token comes from the source. The host and port must
        // match what bearer() builds into the expected lines.
        SignInCredentials credentials{user, QString(), &source, QStringLiteral("pop.example.com"),
                                      995};
        // The method is fixed to OAuth2; only the offered mechanisms and the tokens vary.
        const SignInResult result = Pop3SignIn(channel).signIn(
            SignInMethod::OAuth2, SignInOffer::read(channel.greeting, capaLines(capa)),
            credentials);

        QVERIFY2(server.failure().isEmpty(), qPrintable(server.failure()));
        QVERIFY(server.allPlayed());
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(QString::fromLatin1(result.mechanism), mechanism);
        QVERIFY2(result.description.contains(description), qPrintable(result.description));
        // Checks that a fresh token is asked for only where the rows expect a retry.
        QCOMPARE(source.asked, asked);
        // No message holds a token, nor names a line by its text; every
        // line that carries one has it in the part marked secret.
        for (const QString &token : tokens)
            QVERIFY(!(result.description + result.serverText).contains(token));
        for (const Pop3Command &command : std::as_const(channel.sent)) {
            // As with passwords, each command's shown form stays under 40 characters. Its logged
            // line must not reveal any token the row handed out.
            QVERIFY2(command.shownAs.size() < 40, qPrintable(command.shownAs));
            for (const QString &token : tokens)
                QVERIFY2(!holdsPassword(loggedClientLine(command), token.toUtf8()),
                         command.line.constData());
        }
    }

    void oauthRefusalRead_data()
    {
        // Each row gives the base64 challenge, whether it can be read, and the status and scope
        // expected from it.
        QTest::addColumn<QByteArray>("challenge");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("scope");
        QTest::newRow("RFC 7628's example")
            << QByteArray("{\"status\":\"invalid_token\",\"scope\":\"example_scope\","
                          "\"openid-configuration\":\"https://example.com/.well-known/x\"}")
                   .toBase64()
            << true << "invalid_token"
            << "example_scope";
        // A numeric status is read as its digits, "401".
        QTest::newRow("a numeric status")
            << QByteArray("{\"status\":401}").toBase64() << true << "401"
            << "";
        // An empty object is still readable, with empty status and scope.
        QTest::newRow("no status") << QByteArray("{}").toBase64() << true << ""
                                   << "";
        // Input that is not base64, base64 of text that is not JSON, or a JSON array instead of an
        // object: each is unreadable, with nothing extracted.
        QTest::newRow("not base64") << QByteArray("{{not}}") << false << ""
                                    << "";
        QTest::newRow("base64 of no JSON") << QByteArray("hello").toBase64() << false << ""
                                           << "";
        QTest::newRow("a JSON array") << QByteArray("[1]").toBase64() << false << ""
                                      << "";
        // A status of 4000 characters is beyond the size bound, so the challenge is unreadable
        // even though it is well-formed JSON.
        QTest::newRow("beyond the bound")
            << ("{\"status\":\"" + QByteArray(4000, 'x') + "\"}").toBase64() << false << ""
            << "";
    }
    void oauthRefusalRead()
    {
        QFETCH(QByteArray, challenge);
        QFETCH(bool, readable);
        QFETCH(QString, status);
        QFETCH(QString, scope);
        // Reads the challenge as base64 bytes, as it comes after the server's "+".
        const OAuthRefusal refusal = OAuthRefusal::read(challenge);
        QCOMPARE(refusal.readable, readable);
        QCOMPARE(refusal.status, status);
        QCOMPARE(refusal.scope, scope);
    }

    // A SCRAM server-first message goes to the library only when it is
    // well-formed and its iteration count is within the bound. The
    // client-first message is RFC 7677's example.
    void scramServerFirst_data()
    {
        // Each row gives the server-first message in plain bytes, and the text its problem must
        // contain.
        QTest::addColumn<QByteArray>("serverFirst");
        QTest::addColumn<QString>("problem"); // contained in it; empty when acceptable
        // Begins with the client nonce that scramServerFirst() puts in the client-first message,
        // then extends it.
        const QByteArray nonce = "rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0";
        // The salt attribute carries its leading comma so rows can append it straight after the
        // nonce.
        const QByteArray salt = ",s=W22ZaJ0SNY7soEsUEjb6gQ==";
        const QString notScram = QStringLiteral("it is not a SCRAM server-first message");
        QTest::newRow("RFC 7677's example") << "r=" + nonce + salt + ",i=4096"
                                            << "";
        // 100000 is accepted, and an extension attribute after the count does not stop it.
        QTest::newRow("at the bound, with an extension") << "r=" + nonce + salt + ",i=100000,x=y"
                                                         << "";
        QTest::newRow("one beyond the bound") << "r=" + nonce + salt + ",i=100001"
                                              << "asked for 100001 rounds";
        QTest::newRow("2^32 - 1") << "r=" + nonce + salt + ",i=4294967295"
                                  << "asked for 4294967295 rounds";
        // Forty nines exceed any integer. The problem text quotes only the first twenty digits,
        // followed by an ellipsis.
        QTest::newRow("more digits than any integer")
            << "r=" + nonce + salt + ",i=" + QByteArray(40, '9')
            << "asked for 99999999999999999999\u2026 rounds";
        // A count of zero or one with a sign is reported as not a number, not as beyond the bound.
        QTest::newRow("count 0") << "r=" + nonce + salt + ",i=0"
                                 << "is not a number";
        QTest::newRow("count with a sign") << "r=" + nonce + salt + ",i=+4096"
                                           << "is not a number";
        QTest::newRow("no count") << "r=" + nonce + salt << notScram;
        // A mandatory extension before the nonce, or attributes out of order, make the text no
        // server-first message at all.
        QTest::newRow("mandatory extension first")
            << "m=x,r=" + nonce + salt + ",i=4096" << notScram;
        // mid(1) drops the salt's leading comma so that s= comes first.
        QTest::newRow("attributes out of order")
            << salt.mid(1) + ",r=" + nonce + ",i=4096" << notScram;
        // The nonce must be the client's nonce with more after it: the same nonce alone is
        // refused, as is one that differs from its first character.
        QTest::newRow("our nonce, not extended") << "r=rOprNGfwEbeRWgbNEkqO" + salt + ",i=4096"
                                                 << "nonce does not extend";
        QTest::newRow("another nonce") << "r=xOprNGfwEbeRWgbNEkqO%hv" + salt + ",i=4096"
                                       << "nonce does not extend";
        // A salt with a character outside base64, or an empty salt, is refused.
        QTest::newRow("salt not base64") << "r=" + nonce + ",s=W22Z*J0S,i=4096"
                                         << "salt is not base64";
        QTest::newRow("empty salt") << "r=" + nonce + ",s=,i=4096"
                                    << "salt is not base64";
    }
    void scramServerFirst()
    {
        QFETCH(QByteArray, serverFirst);
        QFETCH(QString, problem);
        // Both messages are passed base64-encoded, as they travel in AUTH exchanges.
        const ScramServerFirst check(QByteArray("n,,n=user,r=rOprNGfwEbeRWgbNEkqO").toBase64(),
                                     serverFirst.toBase64());
        // contains("") is always true, so for acceptable rows only acceptable() decides.
        QCOMPARE(check.acceptable(), problem.isEmpty());
        QVERIFY2(check.problem().contains(problem), qPrintable(check.problem()));
        // Not base64 at all.
        QVERIFY(!ScramServerFirst("biwsbj11c2VyLHI9YWJj", serverFirst + "!").acceptable());
    }

    // Every form of the password a server can repeat during the sign-in
    // is masked, with the whole base64 word it stands in.
    void signInSecretsMasked_data()
    {
        QTest::addColumn<QByteArray>("password");
        // A secret other than the password that went to the server and must be masked where it
        // comes back, such as a digest.
        QTest::addColumn<QByteArray>("sent"); // a secret sent as it stands
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("masked");
        // The length 11 keeps the NUL between "user" and "secret".
        const QByteArray userSecret = QByteArray("user\0secret", 11).toBase64();
        // Each occurrence is replaced by exactly eight asterisks, whatever the length of what it
        // hides: "secret" has six characters.
        QTest::newRow("the password")
            << QByteArray("secret") << QByteArray() << QByteArray("-ERR secret, secret!")
            << QByteArray("-ERR ********, ********!");
        // Base64 encodes three bytes at a time, so the password's encoding depends on its offset
        // in the encoded text. Prefixes of 0, 1 and 2 bytes cover every alignment, and each time
        // the whole base64 word is masked, prefix included.
        for (const QByteArray &before : {QByteArray(""), QByteArray("x"), QByteArray("xy")})
            QTest::addRow("base64 after %d bytes", int(before.size()))
                << QByteArray("secret") << QByteArray()
                << "-ERR " + (before + "secret!").toBase64() + " (x)"
                << QByteArray("-ERR ******** (x)");
        QTest::newRow("in base64 of user and password")
            << QByteArray("secret") << QByteArray() << "-ERR " + userSecret
            << QByteArray("-ERR ********");
        // The digest is masked only because addSent registered it, since it does not contain the
        // password.
        QTest::newRow("a digest sent")
            << QByteArray("secret") << QByteArray("c4cc0c11394864a8b263fe276efa78ac")
            << QByteArray("-ERR c4cc0c11394864a8b263fe276efa78ac?") << QByteArray("-ERR ********?");
        // A sent secret absent from the text, and no password in it, leave the text unchanged.
        QTest::newRow("nothing to mask") << QByteArray("secret") << QByteArray("abcdef")
                                         << QByteArray("-ERR Authentication failed.")
                                         << QByteArray("-ERR Authentication failed.");
        // Each plain "ab" is masked, even inside the word "cab", while the base64 word stays as it
        // is.
        QTest::newRow("a password shorter than a base64 group")
            << QByteArray("ab") << QByteArray() << QByteArray("-ERR ab YWI= cab")
            << QByteArray("-ERR ******** YWI= c********");
    }
    void signInSecretsMasked()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, masked);
        // Only the password is given at construction; sent secrets are added afterwards. An empty
        // sent array, as in most rows, adds nothing that changes the result.
        SignInSecrets secrets(password);
        secrets.addSent(sent);
        QCOMPARE(secrets.mask(text), masked);
    }
};

// Builds a main that creates a QCoreApplication, with no GUI, and runs the slots of tst_SignIn in
// declaration order.
QTEST_GUILESS_MAIN(tst_SignIn)
#include "tst_signin.moc"
