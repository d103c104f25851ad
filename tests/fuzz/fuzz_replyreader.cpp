// The reply reader on any bytes: the replies come out the same whether the
// bytes arrive whole, one at a time or three at a time, and each reply
// stays within its limits.
//
// Input: one byte that chooses the modes of the replies (a bit per reply,
// in turn) and the byte limit, then the server's bytes.

#include "FuzzCheck.h"
#include "ReplyReader.h"

#include <QList>

#include <cstdint>

namespace {
struct Taken {
    ReplyState state;
    Pop3Reply reply;
};

QList<Taken> readAll(QByteArrayView bytes, qsizetype piece, std::uint8_t modes,
                     const ReplyLimits &limits)
{
    ReplyReader reader;
    QList<Taken> out;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        reader.append(bytes.sliced(at, std::min(piece, bytes.size() - at)));
        for (;;) {
            const ReplyMode mode =
                (modes >> (out.size() % 8)) & 1 ? ReplyMode::MultiLine : ReplyMode::SingleLine;
            Taken taken;
            taken.state = reader.take(mode, limits, &taken.reply);
            if (taken.state == ReplyState::Incomplete)
                break;
            out.append(taken);
            if (taken.state == ReplyState::TooLong)
                return out;
        }
    }
    return out;
}

bool same(const QList<Taken> &a, const QList<Taken> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const Pop3Reply &x = a[i].reply, &y = b[i].reply;
        if (a[i].state != b[i].state || x.statusLine != y.statusLine || x.data != y.data ||
            x.lineCount != y.lineCount || x.truncated != y.truncated)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t modes = data[0];
    ReplyLimits limits;
    limits.keepBytes = 8 + data[1] * 4;
    limits.maxLines = 4 + data[1] % 64;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    const QList<Taken> whole = readAll(bytes, qMax<qsizetype>(1, bytes.size()), modes, limits);
    for (const Taken &t : whole) {
        FUZZ_CHECK(t.reply.statusLine.size() <= Pop3Reply::kMaxStatusLine);
        FUZZ_CHECK(t.reply.data.size() <= limits.keepBytes);
        FUZZ_CHECK(t.reply.lineCount <= limits.maxLines);
        FUZZ_CHECK(!t.reply.statusLine.contains("\r\n"));
    }
    FUZZ_CHECK(same(whole, readAll(bytes, 1, modes, limits)));
    FUZZ_CHECK(same(whole, readAll(bytes, 3, modes, limits)));
    return 0;
}
