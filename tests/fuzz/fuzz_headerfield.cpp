// Header fields found at the starts of lines, their decoding and the reading of counts on any
// bytes: defined results, values within their caps and on one line, and time that follows the
// input's length (libFuzzer's time-out catches a decoding that does not).

#include "FuzzCheck.h"
#include "HeaderRetrieval.h"
#include "ListTexts.h"
#include "MailHeader.h"
#include "Pop3Text.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray header(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const char *name : {"From:", "Subject:", "Date:", "Message-ID:"}) {
        const QString value = HeaderField(header, name);
        FUZZ_CHECK(value.size() <= kMaxFieldLength);
        // Only a field at the start of a header line gives a value.
        FUZZ_CHECK(value.isEmpty() ||
                   !MailHeader::field(header, QByteArrayView(name).chopped(1)).isNull());
    }
    // Every field found begins a line of the header and is named as a field.
    MailHeader::Fields fields(header);
    QByteArrayView fieldName, folded;
    const QByteArrayView headerPart = MailHeader::headerOf(header);
    while (fields.next(&fieldName, &folded)) {
        const qsizetype at = fieldName.data() - header.constData();
        FUZZ_CHECK(at >= 0 && at < headerPart.size());
        FUZZ_CHECK(at == 0 || header[at - 1] == '\n');
        FUZZ_CHECK(MailHeader::fieldName(QByteArrayView(header).sliced(at)) == fieldName);
    }
    const HeaderValues values = ReadHeaderValues(header);
    for (const QString *value :
         {&values.sender, &values.subject, &values.date, &values.priority, &values.messageId}) {
        FUZZ_CHECK(value->size() <= kMaxShownLength);
        // One line, whatever the bytes: nothing a sender writes starts a line of its own.
        for (const QChar c : *value)
            FUZZ_CHECK(c.category() != QChar::Other_Control && c != QChar::LineSeparator &&
                       c != QChar::ParagraphSeparator);
    }
    DecodeHeaderText(header);

    // A number read both ways: rounding to nearest is at most one above
    // rounding down.
    const QString word = QString::fromLatin1(header.left(64));
    const qint64 down = ReplyNumber(word, Rounding::Down);
    const qint64 nearest = ReplyNumber(word, Rounding::HalfToEven);
    FUZZ_CHECK(nearest == down || nearest == down + 1);
    FUZZ_CHECK(down < 0 || ListTexts::sizeText(down).endsWith(QLatin1Char('K')));
    return 0;
}
