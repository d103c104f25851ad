// The junk tokenizer on any message: no crash, at most the limit of
// tokens, each distinct, short and tagged with a field it knows, and words
// for each. The input's first byte holds the structural hints, the rest is
// the sender, subject, priority and first lines, separated by NUL bytes.

#include "FuzzCheck.h"
#include "JunkConstants.h"
#include "JunkTokenizer.h"

#include <QByteArrayView>
#include <QSet>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t hints = data[0];
    const QByteArrayView rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    QList<QByteArrayView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= rest.size() && parts.size() < 3; ++i) {
        if (i == rest.size() || rest[i] == '\0') {
            parts.append(rest.sliced(start, i - start));
            start = i + 1;
        }
    }
    JunkMessage m;
    m.from = parts.size() > 0 ? QString::fromUtf8(parts[0]) : QString();
    m.subject = parts.size() > 1 ? QString::fromUtf8(parts[1]) : QString();
    m.priority = parts.size() > 2 ? QString::fromUtf8(parts[2]) : QString();
    m.preview = start < rest.size() ? QString::fromUtf8(rest.sliced(start)) : QString();
    m.octets = hints & 0x80 ? qint64(size) << (hints & 0x1f) : -1;
    m.hasMessageId = !(hints & 1);
    m.htmlOnly = hints & 2;
    m.noTextInFirstLines = hints & 4;
    m.attachmentInFirstLines = hints & 8;

    static const QStringList fields = {"from:", "fromuser:", "fromdom:", "name:", "subj:",
                                       "body:", "url:",      "prio:",    "size:", "hint:"};
    const QStringList tokens = JunkTokenizer::tokens(m);
    FUZZ_CHECK(tokens.size() <= JunkConstants::kMaxTokens);
    QSet<QString> seen;
    for (const QString &token : tokens) {
        FUZZ_CHECK(!seen.contains(token));
        seen.insert(token);
        const qsizetype colon = token.indexOf(QLatin1Char(':'));
        FUZZ_CHECK(colon > 0 && fields.contains(token.first(colon + 1)));
        FUZZ_CHECK(token.size() > colon + 1);
        FUZZ_CHECK(token.size() <= colon + 1 + JunkConstants::kMaxNameLength);
        FUZZ_CHECK(!JunkTokenizer::describe(token).isEmpty());
    }
    return 0;
}
