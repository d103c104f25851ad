// The preview of a message from its TOP reply: MIME structure, transfer
// encodings, character sets, HTML as text, and replies that break the
// rules; and the header part that header fields are read from.

#include "HeaderRetrieval.h"
#include "MessagePreview.h"
#include "MimeEntity.h"

#include <QTest>

namespace {
// A TOP reply of one message: header lines, an empty line, the body.
QByteArray message(const QByteArray &header, const QByteArray &body)
{
    // Every reply gets a From and a Subject line; the given header lines follow them and must end
    // in their own CRLF, and the added CRLF is the empty line that ends the header, so an empty
    // header gives a message with no Content-Type.
    return "From: Ann <ann@example.org>\r\nSubject: Test\r\n" + header + "\r\n" + body;
}

QByteArray part(const QByteArray &header, const QByteArray &body)
{
    // An empty header makes the part start with its empty line, so it has no header fields and
    // takes the defaults.
    return header + "\r\n" + body;
}

// A multipart body of these parts with the boundary "b1".
QByteArray multipart(const QList<QByteArray> &parts, bool closed = true)
{
    // Preamble before the first delimiter, which the preview must never show.
    QByteArray body = "This is a multi-part message in MIME format.\r\n";
    for (const QByteArray &p : parts)
        body += "--b1\r\n" + p + "\r\n";
    // With closed false there is no closing delimiter, as in a TOP reply cut off inside the body.
    if (closed)
        body += "--b1--\r\n";
    return body;
}

const QByteArray kPlain = "Content-Type: text/plain; charset=utf-8\r\n";
const QByteArray kHtml = "Content-Type: text/html; charset=utf-8\r\n";
const QByteArray kMixed = "Content-Type: multipart/mixed; boundary=\"b1\"\r\n";
} // namespace

class tst_MessagePreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void preview_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");

        // Single parts and their encodings.
        QTest::newRow("plain") << message(kPlain, "Hello Ann,\r\nsee you at noon.\r\n")
                               << "Hello Ann,\nsee you at noon.";
        // With no charset given, bytes that are valid UTF-8 are read as UTF-8.
        QTest::newRow("no content type, UTF-8 bytes") << message("", "Gr\xc3\xbc\xc3\x9f"
                                                                     "e\r\n")
                                                      << QString::fromUtf8("Grüße");
        // Bytes that are not valid UTF-8 are read as Windows-1252, where 0x80 is the euro sign.
        QTest::newRow("no content type, Windows-1252 bytes")
            << message("", "caf\xe9 cr\xe8me \x80 5\r\n") << QString::fromUtf8("café crème € 5");
        // The encoding name matches in any case; "=" at the end of a line joins it to the next,
        // and the decoded trailing space from "=20" is then trimmed like any trailing blank.
        QTest::newRow("quoted-printable, soft line break")
            << message(kPlain + "Content-Transfer-Encoding: Quoted-Printable\r\n",
                       "Gr=C3=BC=C3=9Fe aus K=\r\n=C3=B6ln=20\r\nBye\r\n")
            << QString::fromUtf8("Grüße aus Köln\nBye");
        // Escapes that are not two hex digits stay as written, lower-case hex such as "=3d" still
        // decodes, and the final "=" is a soft break with nothing after it.
        QTest::newRow("quoted-printable, broken escapes stay")
            << message(kPlain + "Content-Transfer-Encoding: quoted-printable\r\n",
                       "100=ZZ sure =4\r\nx=3dy=\r\n")
            << "100=ZZ sure =4\nx=y";
        QTest::newRow("base64") << message(kPlain + "Content-Transfer-Encoding: base64\r\n",
                                           "SGVsbG8sIHdvcmxkDQpTZWNv\r\nbmQgbGluZQ0K\r\n")
                                << "Hello, world\nSecond line";
        // Characters outside the base64 alphabet are skipped, so "SGVs" and "bG8=" still join into
        // "Hello", and "~~" adds nothing.
        QTest::newRow("base64 with garbage")
            << message(kPlain + "Content-Transfer-Encoding: base64\r\n", "SGVs!!*bG8=\r\n~~\r\n")
            << "Hello";
        // The base64 ends partway through the last character's bytes; that character is dropped
        // and no replacement character is shown.
        QTest::newRow("base64 cut inside a character")
            << message(kPlain + "Content-Transfer-Encoding: base64\r\n",
                       "5pel5pys6Kqe44Gu44OG44Kt44K544O\r\n")
            << QString::fromUtf8("日本語のテキス");
        QTest::newRow("iso-8859-2, quoted-printable")
            << message("Content-Type: text/plain; charset=\"ISO-8859-2\"\r\n"
                       "Content-Transfer-Encoding: quoted-printable\r\n",
                       "=A3=F3d=BC\r\n")
            << QString::fromUtf8("Łódź");
        QTest::newRow("koi8-r, base64")
            << message("Content-Type: text/plain; charset=koi8-r\r\n"
                       "Content-Transfer-Encoding: base64\r\n",
                       "+sTSwdfT1NfVytTFLCDc1M8g0MnT2M3PINcgy8/EydLP18vFIEtPSTgtUi4=\r\n")
            << QString::fromUtf8("Здравствуйте, это письмо в кодировке KOI8-R.");
        // In the RFC 2231 form the charset is the part before the first quote, and the language
        // tag after it is ignored.
        QTest::newRow("charset in RFC 2231 form")
            << message("Content-Type: text/plain; charset*=iso-8859-1'de'\r\n", "M\xfc"
                                                                                "ller\r\n")
            << QString::fromUtf8("Müller");
        // An unknown charset falls back to guessing from the bytes, as if none were given.
        QTest::newRow("unknown charset, UTF-8 bytes")
            << message("Content-Type: text/plain; charset=x-no-such-set\r\n", "Gr\xc3\xbc\xc3\x9f"
                                                                              "e\r\n")
            << QString::fromUtf8("Grüße");
        // RFC 2781: "utf-16" without a byte order mark is big-endian.
        const auto utf16 = [](const QByteArray &bytes) {
            return message("Content-Type: text/plain; charset=utf-16\r\n"
                           "Content-Transfer-Encoding: base64\r\n",
                           bytes.toBase64() + "\r\n");
        };
        QTest::newRow("utf-16 without a byte order mark")
            << utf16(QByteArray("\0G\0r\0\xfc\0\xdf", 8)) << QString::fromUtf8("Grüß");
        // A byte order mark decides the order of the bytes and is not shown in the text.
        QTest::newRow("utf-16, little-endian mark")
            << utf16(QByteArray("\xff\xfeG\0r\0\xfc\0\xdf\0", 10)) << QString::fromUtf8("Grüß");
        QTest::newRow("utf-16, big-endian mark")
            << utf16(QByteArray("\xfe\xff\0G\0r\0\xfc\0\xdf", 10)) << QString::fromUtf8("Grüß");
        // Bytes that are not valid UTF-8 override a UTF-8 declaration and are read as
        // Windows-1252.
        QTest::newRow("UTF-8 declared, Windows-1252 bytes")
            << message(kPlain, "caf\xe9 cr\xe8me\r\n") << QString::fromUtf8("café crème");
        QTest::newRow("bare LF line ends")
            << QByteArray("Subject: x\n\nHello\nWorld\n") << "Hello\nWorld";
        // Leading blank lines go, but the first line keeps its leading spaces; trailing blanks and
        // tabs go; four line ends shrink to one empty line; 0x01 and ESC are removed but "[31m"
        // stays; and the trailing blank lines are dropped.
        QTest::newRow("blank lines, trailing blanks, control characters")
            << message(kPlain, "\r\n \r\n  Hello \t\r\n\r\n\r\n\r\nBye\x01\x1b[31m\r\n\r\n")
            << "  Hello\n\nBye[31m";
        // Form feed, a bare CR and tabs count as blank at the end; a lone "=" stays as text
        // because this part is not quoted-printable.
        QTest::newRow("blank and hidden lines at the end")
            << message(kPlain, "Text\r\n=\r\n\x0c\n\r\t\t\n") << "Text\n=";

        // MIME structure.
        QTest::newRow("alternative: the plain part")
            << message("Content-Type: multipart/alternative; boundary=b1\r\n",
                       multipart({part(kPlain, "Plain words"), part(kHtml, "<p>Html words</p>")}))
            << "Plain words";
        // The plain part wins whatever its position among the alternatives.
        QTest::newRow("alternative, html first: still the plain part")
            << message("Content-Type: multipart/alternative; boundary=b1\r\n",
                       multipart({part(kHtml, "<p>Html words</p>"), part(kPlain, "Plain words")}))
            << "Plain words";
        // The inner boundary holds a semicolon inside its quotes and must be taken whole; the PDF
        // part adds nothing.
        QTest::newRow("nested multipart")
            << message(kMixed,
                       multipart({part("Content-Type: multipart/alternative; boundary=\"b2;x\"\r\n",
                                       "--b2;x\r\n" + part(kHtml, "<b>no</b>") + "\r\n--b2;x\r\n" +
                                           part(kPlain, "Inner plain\r\nsecond line") +
                                           "\r\n--b2;x--\r\n"),
                                  part("Content-Type: application/pdf\r\n", "JVBERi0x")}))
            << "Inner plain\nsecond line";
        // When a part's first lines are not header fields and no empty line follows, they are read
        // as its text.
        QTest::newRow("part without header lines")
            << message(kMixed, multipart({"Just text, no header.\r\nMore."}))
            << "Just text, no header.\nMore.";
        QTest::newRow("part without a header or an empty line: its text")
            << message(kMixed, "--b1\r\nDirect text\r\n--b1--\r\n") << "Direct text";
        QTest::newRow("cut before the closing delimiter")
            << message(kMixed, multipart({part(kPlain, "Cut short")}, false)) << "Cut short";
        // Without a boundary parameter, the boundary is taken from a "--" line in the body.
        QTest::newRow("missing boundary parameter: taken from the body")
            << message("Content-Type: multipart/mixed\r\n",
                       multipart({part(kPlain, "Found anyway")}))
            << "Found anyway";
        QTest::newRow("missing boundary, no delimiter lines: the body")
            << message("Content-Type: multipart/mixed\r\n", "Only words\r\n") << "Only words";
        // Only the preamble exists, and a preamble is never shown, so the preview is empty.
        QTest::newRow("boundary that never comes") << message(kMixed, "Preamble only\r\n") << "";
        QTest::newRow("only an attachment in the first lines")
            << message(kMixed, multipart({part("Content-Type: image/png\r\n"
                                               "Content-Transfer-Encoding: base64\r\n",
                                               "iVBORw0KGgoAAAANSUhEUgAAAAEAAAAB\r\n")},
                                         false))
            << "";
        // A text/plain part marked as an attachment is skipped like any other attachment.
        QTest::newRow("text attachment does not count")
            << message(kMixed, multipart({part(kPlain + "Content-Disposition: attachment; "
                                                        "filename=notes.txt\r\n",
                                               "notes")}))
            << "";
        // Here the part's lines are header fields with no empty line after them, so the part has
        // no body, unlike the row above that has no header.
        QTest::newRow("part header cut short") << message(kMixed, "--b1\r\n" + kPlain) << "";
        // The forwarded message's own header is skipped, and its body is previewed.
        QTest::newRow("forwarded message")
            << message(kMixed, multipart({part("Content-Type: message/rfc822\r\n",
                                               message(kPlain, "Forwarded words"))}))
            << "Forwarded words";
        QTest::newRow("no empty line: all header") << QByteArray("Subject: x\r\nFrom: a\r\n") << "";
        QTest::newRow("header only, then the empty line") << message(kPlain, "") << "";
        QTest::newRow("white space only") << message(kPlain, "  \r\n\t\r\n") << "";

        // HTML as text.
        QTest::newRow("html only")
            << message(kHtml, "<html><head><title>Title</title><style>p {color: red}</style>"
                              "</head>\r\n<body><p>Hello&nbsp;<b>Ann</b> &amp; co,</p>\r\n"
                              "<p>second\r\n   paragraph</p><img src=\"http://example.com/t.png\">"
                              "<script>alert('x')</script><div>last</div></body></html>\r\n")
            << "Hello Ann & co,\n\nsecond paragraph\n\nlast";
        // Decimal and hex references both decode; &#128; gives the euro sign, &#0; gives U+FFFD,
        // and unknown names, a lone "<" and a lone "&" stay as written.
        QTest::newRow("html references")
            << message(kHtml,
                       "&#233;&#x20AC;&#128; &#0; &eacute;&hellip; &unknown; &lt;b&gt; a < b &\r\n")
            << QString::fromUtf8("é€€ \uFFFD é… &unknown; <b> a < b &");
        // Comments vanish along with any tags inside them, list items get bullets, and a ">"
        // inside a quoted attribute does not end the tag.
        QTest::newRow("html lists, comments, attributes with >")
            << message(kHtml, "<!-- <p>hidden</p> --><ul><li>one</li><li>two</li></ul>"
                              "<a title=\"a>b\" href='x'>link</a>\r\n")
            << QString::fromUtf8("• one\n• two\n\nlink");
        // An unclosed script or tag hides everything after it.
        QTest::newRow("html, unclosed script")
            << message(kHtml, "Before<script>var a = 1;\r\n") << "Before";
        QTest::newRow("html, unclosed tag") << message(kHtml, "Before<a href=\"x\r\n") << "Before";
        // A part is decoded up to 256 KB: a reference that the cut falls in
        // is dropped, one that ends before it is kept.
        const auto cutAt256K = [](const QByteArray &across) {
            const QByteArray start = "<p>Hello <span title=\"";
            // The start takes 22 bytes, so the filler is 262144 - 28 = 262116 bytes; with the
            // closing quote and ">", exactly 4 bytes remain before the 256 KB cut. "&lt;" fits in
            // them, while "&nbsp;" (6) and "&#8230;" (7) cross the cut.
            const QByteArray filler(256 * 1024 - start.size() - 2 - 4, 'x');
            return message(kHtml, start + filler + "\">" + across + "</span></p>\r\n");
        };
        QTest::newRow("html, named reference cut at the decode limit")
            << cutAt256K("&nbsp;world") << "Hello";
        QTest::newRow("html, numeric reference cut at the decode limit")
            << cutAt256K("&#8230;") << "Hello";
        QTest::newRow("html, reference ending at the decode limit")
            << cutAt256K("&lt;") << "Hello <";
        // "=3D" decodes to "="; the zero-width characters, whether written as encoded bytes, as a
        // named reference or as a numeric one, all vanish, leaving one space.
        QTest::newRow("html, quoted-printable, invisible padding")
            << message("Content-Type: text/html; charset=utf-8\r\n"
                       "Content-Transfer-Encoding: quoted-printable\r\n",
                       "<p style=3D\"x\">Sale=E2=80=8C&zwnj;&#8203; now</p>\r\n")
            << "Sale now";
    }
    void preview()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        // The text must match exactly: CRLF becomes LF, and the final line break is removed.
        QCOMPARE(MessagePreview(reply).text(), text);
    }

    // A preview keeps at most 4 KB of UTF-8, whole characters only.
    void bounded_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qsizetype>("characters");
        // A is one byte, so 4096 characters fill the 4 KB; ä takes two bytes, so 2048 fit.
        QTest::newRow("huge line") << message(kPlain, QByteArray(200000, 'a')) << qsizetype(4096);
        QTest::newRow("huge line of two-byte characters")
            << message(kPlain, QString(10000, QChar(0xE4)).toUtf8()) << qsizetype(2048);
        // Each character takes four bytes: 4096 / 4 = 1024 characters, and each is two UTF-16
        // units in the QString.
        QTest::newRow("huge line of four-byte characters")
            << message(kPlain, QString::fromUtf8("\xf0\x9f\x93\xb7").repeated(5000).toUtf8())
            << qsizetype(2048); // 1024 surrogate pairs
        QTest::newRow("huge html")
            << message(kHtml, QByteArray("<p>word</p>").repeated(50000)) << qsizetype(4096);
        // Two hundred levels that reuse one boundary and hold no text must still finish and give
        // an empty preview.
        QByteArray deep;
        for (int i = 0; i < 200; ++i)
            deep += "--b1\r\nContent-Type: multipart/mixed; boundary=b1\r\n\r\n";
        QTest::newRow("multipart nested 200 deep") << message(kMixed, deep) << qsizetype(0);
    }
    void bounded()
    {
        QFETCH(QByteArray, reply);
        QFETCH(qsizetype, characters);
        const QString text = MessagePreview(reply).text();
        QCOMPARE(text.size(), characters);
        QVERIFY(text.toUtf8().size() <= MessagePreview::kMaxBytes);
        // The cut never leaves a high surrogate without its pair.
        QVERIFY(text.isEmpty() || !text.back().isHighSurrogate());
    }

    void paneText()
    {
        const QByteArray none = message(kPlain, "");
        // The notice names the number of lines searched and uses the singular for one.
        QCOMPARE(MessagePreview(none).paneText(40),
                 QStringLiteral("No text in the first 40 lines of this message."));
        QCOMPARE(MessagePreview(none).paneText(1),
                 QStringLiteral("No text in the first line of this message."));
        // Any text at all is shown in the pane unchanged.
        QCOMPARE(MessagePreview(message(kPlain, "Hi")).paneText(40), QStringLiteral("Hi"));
    }

    // Header fields come from the header part alone: field names in the
    // body lines that TOP brings along never count.
    void headerFieldsFromHeaderOnly_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("priority");
        // A From or Priority line after the empty line is body text and yields no value.
        QTest::newRow("body names a sender")
            << QByteArray("Subject: s\r\n\r\nFrom: evil@example.com\r\nPriority: urgent\r\n") << ""
            << "";
        QTest::newRow("header sender, body sender")
            << QByteArray("From: ann@example.org\r\n\r\nFrom: evil@example.com\r\n")
            << "ann@example.org"
            << "";
        // A bare LF empty line ends the header just as CRLF does.
        QTest::newRow("bare LF empty line")
            << QByteArray("Subject: s\n\nFrom: evil@example.com\n") << ""
            << "";
        // With no empty line, every line is header, so both fields are read.
        QTest::newRow("no empty line: all header")
            << QByteArray("Subject: s\r\nFrom: ann@example.org\r\nPriority: urgent\r\n")
            << "ann@example.org"
            << "urgent";
    }
    void headerFieldsFromHeaderOnly()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, sender);
        QFETCH(QString, priority);
        // HeaderPart cuts the reply at its first empty line, and ReadHeaderValues sees only that
        // part.
        const HeaderValues values = ReadHeaderValues(HeaderPart(reply));
        QCOMPARE(values.sender, sender);
        QCOMPARE(values.priority, priority);
    }
};

QTEST_APPLESS_MAIN(tst_MessagePreview)
#include "tst_messagepreview.moc"
