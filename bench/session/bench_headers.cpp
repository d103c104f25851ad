// Times header decoding on headers built to be slow, as any sender can
// mail them: folded "=?a?Q?x" pieces that never close, "=?" runs with no
// second "?", and 1 MB of valid encoded-words; each at 256 KB, 1 MB and 4 MB, so
// that the figures show whether the time grows with the length alone.
// The list reads five fields of every header (ReadHeaderValues), and the
// deletion run does the same again. Target: 1 MB of the first kind in
// under 20 ms. Prints the best of 15 runs in milliseconds.

#include "BestOf.h"
#include "HeaderRetrieval.h"
#include "Pop3Text.h"

#include <QByteArray>

#include <cstdio>

namespace {
QByteArray repeatTo(const QByteArray &head, const QByteArray &piece, qsizetype size)
{
    QByteArray out = head;
    out.reserve(size + piece.size());
    while (out.size() + piece.size() <= size)
        out += piece;
    return out + "\r\n";
}
} // namespace

int main()
{
    struct Shape {
        const char *name;
        QByteArray head, piece;
    };
    const Shape shapes[] = {
        {"folded, unclosed \"=?a?Q?x\"", "Subject: =?a?Q?x", "\r\n =?a?Q?x"},
        {"\"=?\" with no second \"?\"", "Subject: ", "=?abcdefgh"},
        {"valid encoded-words", "Subject: ", " =?UTF-8?B?w7zDvMO8?="},
    };
    std::printf("Header decoding, best of 15 runs:\n");
    bool met = true;
    for (const Shape &shape : shapes) {
        for (const qsizetype size :
             {qsizetype(256) * 1024, qsizetype(1024) * 1024, qsizetype(4096) * 1024}) {
            const QByteArray header = repeatTo(shape.head, shape.piece, size);
            qsizetype length = 0;
            const double field = best(15, [&] { length = HeaderField(header, "Subject:").size(); });
            const double values = best(15, [&] { ReadHeaderValues(header); });
            std::printf("  %-28s %5lld KB: Subject %7.2f ms, all five fields %7.2f ms (Subject "
                        "cut to %lld characters)\n",
                        shape.name, static_cast<long long>(header.size() / 1024), field, values,
                        static_cast<long long>(length));
            if (&shape == &shapes[0] && size == 1024 * 1024 && field >= 20)
                met = false;
        }
    }
    std::printf("Target (1 MB of the first kind under 20 ms): %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}
