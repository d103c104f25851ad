// The preview of a message on any bytes as a TOP reply: text within its
// bound, tidy, whole characters, and time that follows the input's length
// (libFuzzer's time-out catches a decoding that does not).

#include "FuzzCheck.h"
#include "HtmlText.h"
#include "MessagePreview.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArrayView reply(reinterpret_cast<const char *>(data), qsizetype(size));
    const MessagePreview preview(reply);
    const QString &text = preview.text();
    FUZZ_CHECK(text.toUtf8().size() <= MessagePreview::kMaxBytes);
    FUZZ_CHECK(!text.contains(QLatin1String("\n\n\n")));
    FUZZ_CHECK(!text.startsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\n')));
    for (QChar c : text)
        FUZZ_CHECK(c.unicode() >= 0x20 || c == QLatin1Char('\n') || c == QLatin1Char('\t'));
    FUZZ_CHECK(text.isEmpty() || !text.back().isHighSurrogate());
    FUZZ_CHECK(!preview.paneText(40).isEmpty());

    // The same bytes as HTML: the text stops once it reaches its bound,
    // with at most the line breaks and the character that reached it.
    const QString html = QString::fromLatin1(reply);
    FUZZ_CHECK(HtmlToPlainText(html, 100).size() <= 110);
    return 0;
}
