// The sign-in against a server whose every line comes from the fuzzer,
// with GNU SASL doing the mechanisms' part. Whatever the server says, the
// sign-in ends within a bounded number of lines and in bounded time (the
// time limit per input catches a key derivation that runs for ever); the
// password goes over the wire only with the mechanisms that send it, and
// then only in the part of a line marked secret; no message holds it in
// any form, nor any secret the sign-in sent.
//
// Input: a byte that chooses the profile's Authentication, then lines:
// the greeting, the CAPA data lines joined by "|" ("-": CAPA refused),
// then the server's replies in turn. A reply "+~text" is sent as "+ " and
// the base64 of text, with "@N" in it replaced by the nonce of the
// client's last SCRAM message, so that the fuzzer can reach the library's
// key derivation with a well-formed challenge.

#include "FuzzCheck.h"
#include "PasswordForms.h"
#include "Pop3SignIn.h"
#include "ProtocolLog.h"

#include <QCoreApplication>

#include <cstdint>
#include <iterator>

namespace {
const QByteArray kPassword = "secret";

constexpr SignInMethod kChoices[] = {
    SignInMethod::Automatic, SignInMethod::Password, SignInMethod::ScramSha256,
    SignInMethod::ScramSha1, SignInMethod::CramMd5,  SignInMethod::Apop,
    SignInMethod::Plain,
};

class FuzzChannel : public SignInChannel {
public:
    explicit FuzzChannel(QList<QByteArray> replies) : m_replies(std::move(replies)) {}

    bool exchange(const Pop3Command &command, Pop3Reply *reply) override
    {
        sent << command.line;
        FUZZ_CHECK(!command.shownAs.contains(QString::fromLatin1(kPassword)));
        // Wherever the line carries the password, it is in the part the
        // protocol log masks.
        FUZZ_CHECK(!holdsPassword(loggedClientLine(command), kPassword));
        learnNonce(command.line);
        if (m_next >= m_replies.size())
            return false; // the server closed the connection
        QByteArray text = m_replies[m_next++];
        serverSaid += text + QByteArray::fromBase64(text.mid(2));
        if (text.startsWith("+~"))
            text = "+ " + text.mid(2).replace("@N", m_nonce).toBase64();
        reply->statusLine = text.left(Pop3Reply::kMaxStatusLine);
        return true;
    }

    QList<QByteArray> sent;
    QByteArray serverSaid; // every reply, as it stands and decoded

private:
    // A SCRAM client-first message, alone or after "AUTH SCRAM-...".
    void learnNonce(const QByteArray &line)
    {
        const QByteArray message = QByteArray::fromBase64(line.mid(line.lastIndexOf(' ') + 1));
        const qsizetype at = message.indexOf(",r=");
        if (at >= 0)
            m_nonce = message.mid(at + 3).split(',').value(0);
    }

    QList<QByteArray> m_replies;
    qsizetype m_next = 0;
    QByteArray m_nonce;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const SignInMethod choice = kChoices[data[0] % std::size(kChoices)];
    QList<QByteArray> lines =
        QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).split('\n');
    const QByteArray greeting = lines.takeFirst();
    std::optional<QList<QByteArray>> capa;
    if (!lines.isEmpty()) {
        const QByteArray capaLine = lines.takeFirst();
        if (capaLine != "-")
            capa = capaLine.split('|');
    }

    const SignInOffer offer = SignInOffer::read(greeting, capa);
    FuzzChannel channel(lines);
    const SignInResult result =
        Pop3SignIn(channel).signIn(choice, offer, {QStringLiteral("joe"), kPassword});

    // AUTH, a response to each challenge, and "*"; or USER and PASS.
    FUZZ_CHECK(channel.sent.size() <= Pop3SignIn::kMaxChallenges + 2);
    if (result.outcome == SignInResult::Outcome::NotOffered)
        FUZZ_CHECK(channel.sent.isEmpty());
    // The password goes only where the mechanism sends it, in the clear
    // or in base64; a server that wrote it into its own nonce would see it
    // come back, so such inputs prove nothing here.
    const bool sendsPassword = result.mechanism == "USER/PASS" || result.mechanism == "PLAIN" ||
                               result.mechanism.isEmpty();
    const bool serverSaidIt = channel.serverSaid.contains(kPassword);
    for (const QByteArray &line : std::as_const(channel.sent)) {
        FUZZ_CHECK(!line.contains('\r') && !line.contains('\n') && !line.contains('\0'));
        const QByteArray decoded = QByteArray::fromBase64(line.mid(line.lastIndexOf(' ') + 1));
        FUZZ_CHECK(sendsPassword || serverSaidIt ||
                   (!line.contains(kPassword) && !decoded.contains(kPassword)));
    }
    // No message repeats the password in any form, nor a secret line sent.
    const QByteArray shown = (result.description + result.serverText).toUtf8();
    FUZZ_CHECK(!holdsPassword(shown, kPassword));
    for (const QByteArray &line : std::as_const(channel.sent)) {
        const QByteArray secret = line.mid(line.lastIndexOf(' ') + 1);
        FUZZ_CHECK(secret.size() < 16 || line.startsWith("USER ") || !shown.contains(secret));
    }
    return 0;
}
