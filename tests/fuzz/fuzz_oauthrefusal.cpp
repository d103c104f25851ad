// An OAUTHBEARER error challenge as a server sends it: base64 of a JSON
// object. Whatever the bytes, reading it ends, keeps to its bound, and
// gives a status only when it read a JSON object; reading the bearer token
// back from a response finds it only inside a response. The first input
// byte chooses whether the rest is base64-encoded first, so that the
// fuzzer reaches the JSON reader directly.

#include "FuzzCheck.h"
#include "OAuthMessages.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QByteArray challenge = (data[0] & 1) ? rest.toBase64() : rest;
    const OAuthRefusal refusal = OAuthRefusal::read(challenge);
    FUZZ_CHECK(refusal.readable || refusal.status.isEmpty());
    if (challenge.size() > OAuthRefusal::kMaxChallenge)
        FUZZ_CHECK(!refusal.readable);
    const QByteArray token = bearerTokenIn(challenge);
    FUZZ_CHECK(token.size() <= challenge.size());
    FUZZ_CHECK(!token.contains('\x01'));
    return 0;
}
