// A request to the sign-in's loopback listener, as any local program may
// send it. Whatever the bytes, reading it ends and keeps to its bound;
// only a complete GET of the redirect's path whose state is the sign-in's
// counts as its answer, and nothing it gives back is longer than the head.

#include "FuzzCheck.h"
#include "LoopbackRequest.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray head(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString state = QStringLiteral("s7-state");
    const LoopbackRequest request = LoopbackRequest::read(head, "/", state);
    const bool ended = head.contains("\n\n") || head.contains("\r\n\r\n");
    switch (request.verdict) {
    case LoopbackRequest::Verdict::Incomplete:
        FUZZ_CHECK(!ended && head.size() <= LoopbackRequest::kMaxHead);
        break;
    case LoopbackRequest::Verdict::Refused:
        FUZZ_CHECK(request.code.isEmpty() && request.error.isEmpty());
        break;
    case LoopbackRequest::Verdict::Answered:
        FUZZ_CHECK(ended && head.startsWith("GET /?"));
        FUZZ_CHECK(request.code.size() <= head.size() && request.error.size() <= head.size() &&
                   request.errorDescription.size() <= head.size());
        FUZZ_CHECK(request.code.isEmpty() || request.error.isEmpty());
        break;
    }
    return 0;
}
