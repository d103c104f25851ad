// A token endpoint's answer, as a provider (or whatever answers at its
// address) sends it. Whatever the bytes, reading it ends; a grant comes
// only from a JSON object with an access token and no error, and expires
// within the bound a lifetime may have.

#include "FuzzCheck.h"
#include "TokenEndpoint.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const TokenEndpointReply reply = TokenEndpointReply::read(body, now);
    if (!reply.json)
        FUZZ_CHECK(!reply.granted && reply.error.isEmpty());
    if (reply.granted) {
        FUZZ_CHECK(reply.json && reply.error.isEmpty() && !reply.grant.accessToken.isEmpty());
        const qint64 lifetime = now.secsTo(reply.grant.expiresAt);
        FUZZ_CHECK(lifetime > 0 && lifetime < 366LL * 24 * 3600);
    }
    return 0;
}
