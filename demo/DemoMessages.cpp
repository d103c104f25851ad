/*
 * Builds the raw bytes of each demo mailbox message from the static kMessages table. DemoMessage
 * takes spec n, starts from SampleHeader and adds a body according to the spec's layout: generated
 * filler lines, a single text part, or a multipart body put together from textPart and filePart
 * pieces. textPart converts the words to the spec's character set, turns line ends into CR LF and
 * applies one transfer encoding. filePart makes patterned filler bytes, base64 encoded. Every line
 * produced ends in CR LF.
 */
#include "DemoMessages.h"

#include "DovecotServer.h"

#include <QStringEncoder>

#include <iterator>

namespace {
// How a message's body is written, so that its preview shows each way
// mail comes: plain text, the two transfer encodings, HTML alone, several
// parts, character sets beyond Latin, and text that starts too late.
enum class Layout {
    // Table entries that give only sender, subject, priority and size get this layout; their text
    // stays null and is not used.
    Generated,    // lines of plain demo text
    Plain,        // text/plain
    Html,         // text/html alone
    Alternative,  // text/plain, and the same words as text/html
    TextThenFile, // text, then an attached file that makes up the size
    FileThenText, // an attached file first: no text in the first lines
};
// The transfer encoding applies only to text parts; attached files are always base64.
enum class Transfer { EightBit, QuotedPrintable, Base64 };

// An aggregate with defaulted trailing fields, so a four-field entry becomes a Generated, utf-8,
// 8bit message with no text of its own.
struct DemoSpec {
    const char *from;
    const char *subject;
    const char *priority;
    int octets; // the size of a generated body or an attached file
    Layout layout = Layout::Generated;
    const char *text = nullptr; // the body's words, UTF-8
    // This name is used twice, to build the QStringEncoder and in the Content-Type charset
    // parameter, so the header always names the set the bytes were encoded in.
    const char *charset = "utf-8";
    Transfer transfer = Transfer::EightBit;
};

// Senders and subjects a real mailbox might hold, with encoded words in
// several character sets, and sizes from a few lines to a large attachment.
const DemoSpec kMessages[] = {
    {"Ann Example <ann@example.org>", "Lunch on Friday?", "", 900, Layout::Plain,
     "Hi Joe,\n\nare we still on for lunch on Friday? The new Thai place on Mill Street\n"
     "opens at noon; I can book a table for 12:15.\n\nAnn"},
    {"=?UTF-8?Q?J=C3=B6rg_M=C3=BCller?= <joerg@example.de>",
     "=?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=", "", 2400, Layout::Plain,
     "Hallo Joe,\n\nviele Grüße aus Köln! Das Wetter ist schön, der Dom ist beeindruckend, "
     "und morgen früh fahren wir mit dem Zug weiter nach Düsseldorf.\n\nBis bald,\nJörg",
     "utf-8", Transfer::QuotedPrintable},
    {"newsletter@shop.example", "Big winter sale - 50% off everything", "non-urgent", 48000,
     Layout::Html,
     "<html><head><title>Winter sale</title><style>td{font-family:Arial}</style></head>"
     "<body><span style=\"display:none\">Everything must go&zwnj;&nbsp;&zwnj;&nbsp;</span>"
     "<table><tr><td><img src=\"https://shop.example/banner.png\" alt=\"Sale\"></td></tr>"
     "<tr><td><h1>Winter sale: 50&nbsp;% off everything</h1><p>Coats, boots &amp; scarves "
     "&ndash; only until Sunday. <a href=\"https://shop.example/sale\">Shop now&nbsp;&raquo;"
     "</a></p></td></tr></table><img src=\"https://track.shop.example/open.gif\" width=\"1\">"
     "<script>track()</script></body></html>",
     "utf-8", Transfer::QuotedPrintable},
    {"Build Server <ci@example.com>", "Build #1482 failed", "urgent", 6100},
    {"\"Dupont, Claire\" <claire@example.fr>", "=?ISO-8859-1?Q?R=E9union_de_l'=E9quipe?=", "", 3300,
     Layout::Alternative,
     "Bonjour à tous,\n\nla réunion de l'équipe aura lieu jeudi à 14 h dans la salle Molière.\n"
     "Ordre du jour : bilan du trimestre, congés d'été, questions diverses.\n\nClaire",
     "iso-8859-1", Transfer::QuotedPrintable},
    {"lottery@winner.example", "You have WON 1,000,000!!!", "", 1500},
    {"=?KOI8-R?B?8NLJ18XU?= <ivan@example.ru>", "=?KOI8-R?B?8NLJ18XU?=", "", 1200, Layout::Plain,
     "Привет, Джо!\n\nВысылаю отчёт за неделю. Встреча перенесена на четверг, в десять утра."
     "\n\nИван",
     "koi8-r"},
    {"Bob <bob@example.net>", "Holiday photos", "", 2400000, Layout::TextThenFile,
     "Hi Joe,\n\nhere are the photos from the lake. The one with the boat is my favourite.\n\n"
     "Bob"},
    {"Calendar <calendar@example.com>", "Reminder: dentist at 9:30", "urgent", 1800},
    {"=?UTF-8?B?5bGx55Sw5aSq6YOO?= <taro@example.jp>", "=?UTF-8?B?5Lya6K2w44Gu6K2w5LqL6Yyy?=", "",
     5200, Layout::Plain,
     "ジョーさん\n\n本日の会議の議事録を送ります。次回の会議は来週の月曜日、午前十時からです。\n"
     "資料は共有フォルダにあります。\n\n山田太郎",
     "utf-8", Transfer::Base64},
    {"security@bank-login.example", "Verify your account now", "urgent", 2100},
    {"Mailing list <list@lists.example.org>", "[dev] Re: release plan for 3.2", "", 14500},
    {"Ann Example <ann@example.org>", "Re: Lunch on Friday?", "", 1100},
    {"Invoices <billing@example.com>", "Your invoice for December", "normal", 86000,
     Layout::FileThenText,
     "Dear customer,\n\nplease find your invoice for December attached.\n\nYour billing team"},
    {"=?UTF-8?Q?Zo=C3=AB_Sm=C3=B8rrebr=C3=B8d?= <zoe@example.dk>",
     "Opskrift =?UTF-8?Q?p=C3=A5?= =?UTF-8?Q?_sm=C3=B8rrebr=C3=B8d?=", "", 4100},
    {"pills@pharmacy.example", "Cheap meds, no prescription", "", 1300},
    {"Team Lead <lead@example.com>", "Sprint review moved to Thursday", "normal", 2200},
    {"GitHub <noreply@example.com>", "[trawlet] New issue: sort by size", "", 7700},
    {"Bob <bob@example.net>", "Re: Holiday photos", "", 1600},
    {"newsletter@shop.example", "Last chance: winter sale ends tonight", "non-urgent", 51000},
    {"Parcel Service <track@parcel.example>", "Your parcel is on its way", "", 9800},
    {"=?ISO-8859-15?Q?M=FCller_=A4_Co?= <info@example.at>", "Angebot Nr. 4711", "", 12000,
     Layout::Plain,
     "Sehr geehrter Herr Doe,\n\nvielen Dank für Ihre Anfrage. Unser Angebot Nr. 4711 über "
     "1.250,00 € netto liegt bei; es gilt bis Ende des Monats.\n\nMit freundlichen Grüßen\n"
     "Müller & Co",
     "iso-8859-15"},
    {"Ann Example <ann@example.org>", "Slides for Monday", "", 740000},
    {"crypto@getrich.example", "Double your bitcoin in 24 hours", "", 1900},
    {"HR <hr@example.com>", "Updated holiday policy", "normal", 33000},
    {"Claire Dupont <claire@example.fr>", "=?UTF-8?B?Q29tcHRlIHJlbmR1IGRlIGxhIHLDqXVuaW9u?=", "",
     6600},
    {"Mailing list <list@lists.example.org>", "[dev] Pipelining numbers", "", 18800},
    {"Backup <backup@example.com>", "Nightly backup finished", "non-urgent", 1400},
    {"lottery@winner.example", "Final notice: claim your prize", "urgent", 1500},
    {"Mum <mum@example.org>", "Sunday dinner", "", 1000},
    {"Conference <cfp@conf.example>", "Call for papers closes soon", "", 8800},
    {"=?UTF-8?Q?Andr=C3=A9?= <andre@example.pt>",
     "=?UTF-8?Q?Fotografias_da_viagem_=F0=9F=93=B7?=", "", 3600000},
    {"Build Server <ci@example.com>", "Build #1483 passed", "", 5900},
    {"support@example.com", "Ticket #5521 closed", "", 2700},
    {"newsletter@shop.example", "New arrivals this week", "non-urgent", 47000},
    {"Bob <bob@example.net>", "Band practice cancelled", "urgent", 900},
};

// Encodes the whole input, then cuts it into 76-character lines, each ending CR LF. For example,
// 100 bytes give 136 characters, which become lines of 76 and 60. Empty input gives empty output.
QByteArray base64Lines(const QByteArray &bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

// Quoted-printable (RFC 2045) of text whose lines end in CR LF.
QByteArray quotedPrintable(const QByteArray &bytes)
{
    QByteArray out;
    // The number of characters already on the current output line, which decides where soft breaks
    // go.
    int column = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // A CR LF pair is copied as a hard line break and resets the column. A lone CR or LF falls
        // through to the test below and is encoded as =0D or =0A.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out += "\r\n";
            ++i;
            column = 0;
            continue;
        }
        // Control bytes, bytes of 127 and above, and '=' itself become '=' plus two uppercase hex
        // digits. For example, 0xC3 gives "=C3", and 10 gives "a", then "A", padded to "=0A". A
        // space is 32, so it stays literal.
        const QByteArray piece =
            (c < 32 || c >= 127 || c == '=')
                ? "=" + QByteArray::number(c, 16).toUpper().rightJustified(2, '0')
                : QByteArray(1, char(c));
        // A soft break comes before any piece that would take the line past 75 characters, so a
        // line with its trailing '=' has at most 76. A three-character =XX piece is never split.
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    }
    return out;
}

// A body part of text: its header lines, an empty line and the text in
// its character set and transfer encoding.
QByteArray textPart(const char *type, const QString &text, const DemoSpec &m)
{
    QStringEncoder encoder(m.charset);
    // Newlines become CR LF before encoding, so quotedPrintable finds the pairs and keeps them as
    // hard breaks instead of encoding them.
    QByteArray bytes =
        encoder.encode(QString(text).replace(QLatin1String("\n"), QLatin1String("\r\n")));
    // The final CR LF makes each part end on a line break, so a following multipart delimiter
    // starts a new line.
    bytes += "\r\n";
    QByteArray part = QByteArray("Content-Type: ") + type + "; charset=" + m.charset + "\r\n";
    switch (m.transfer) {
    case Transfer::EightBit:
        return part + "Content-Transfer-Encoding: 8bit\r\n\r\n" + bytes;
    case Transfer::QuotedPrintable:
        return part + "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
               quotedPrintable(bytes);
    case Transfer::Base64:
        return part + "Content-Transfer-Encoding: base64\r\n\r\n" + base64Lines(bytes);
    }
    // Reached only for a Transfer value outside the three cases; the part is then headers with no
    // body.
    return part;
}

// An attached file of about octets octets.
QByteArray filePart(int n, const char *type, const char *name, int octets)
{
    // Raw content is three quarters of octets because base64 turns 3 bytes into 4 characters. For
    // example, 86000 gives 64500 bytes and 86000 encoded characters, plus about 1132 CR LF line
    // ends.
    QByteArray content;
    // Unsigned, so the pattern wraps instead of overflowing on large files.
    for (unsigned i = 0; content.size() < octets * 3 / 4; ++i)
        content += char((i * 7919u + unsigned(n)) % 256u);
    return QByteArray("Content-Type: ") + type + "; name=\"" + name +
           "\"\r\nContent-Disposition: attachment; filename=\"" + name +
           "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64Lines(content);
}

// One fixed boundary is used for every message. Its leading "=_" cannot appear in quoted-printable
// output, where '=' is followed by hex digits or CR, nor in base64, which has no '_'.
QByteArray multipart(const char *subtype, const QList<QByteArray> &parts)
{
    const QByteArray boundary = "=_demo_boundary";
    // The preamble line sits before the first delimiter, where mail readers skip it.
    QByteArray out = QByteArray("Content-Type: multipart/") + subtype + "; boundary=\"" + boundary +
                     "\"\r\n\r\nThis is a message in several parts.\r\n";
    for (const QByteArray &part : parts)
        out += "--" + boundary + "\r\n" + part;
    // The closing delimiter carries the trailing "--" that ends the multipart body.
    return out + "--" + boundary + "--\r\n";
}

} // namespace

QByteArray DemoMessage(int n)
{
    // n is 1-based and not range-checked, so it must lie between 1 and DemoMessageCount().
    const DemoSpec &m = kMessages[n - 1];
    // The header ends at MIME-Version; each branch below adds its own Content-Type lines and the
    // empty line before the body.
    const QByteArray header = SampleHeader(n, m.from, m.subject, m.priority);
    const QString text = QString::fromUtf8(m.text);
    switch (m.layout) {
    case Layout::Generated:
        break;
    case Layout::Plain:
        return header + textPart("text/plain", text, m);
    case Layout::Html:
        return header + textPart("text/html", text, m);
    case Layout::Alternative: {
        // The text is HTML-escaped first, then blank lines become paragraph breaks, and only then
        // do single newlines become <br>. The order matters: "a\n\nb\nc" gives
        // <p>a</p><p>b<br>c</p>, but replacing single newlines first would leave no "\n\n" to
        // find.
        const QString html = QStringLiteral("<html><body><p>") +
                             text.toHtmlEscaped()
                                 .replace(QLatin1String("\n\n"), QLatin1String("</p><p>"))
                                 .replace(QLatin1String("\n"), QLatin1String("<br>")) +
                             QStringLiteral("</p></body></html>");
        // Both alternatives use the spec's charset and transfer encoding, so the French entry's
        // plain and HTML parts are both ISO-8859-1 quoted-printable.
        return header + multipart("alternative", {textPart("text/plain", text, m),
                                                  textPart("text/html", html, m)});
    }
    case Layout::TextThenFile:
        // The text part comes first; the attachment's size comes from m.octets.
        return header + multipart("mixed", {textPart("text/plain", text, m),
                                            filePart(n, "image/jpeg", "lake.jpg", m.octets)});
    case Layout::FileThenText:
        // The base64 attachment comes before the text, so the message's first lines hold no
        // readable words.
        return header + multipart("mixed", {filePart(n, "application/pdf", "invoice.pdf", m.octets),
                                            textPart("text/plain", text, m)});
    }
    // Generated body: no transfer-encoding header, and whole lines are added until the message,
    // header included, reaches m.octets. The result can overshoot by less than one line.
    QByteArray message = header + "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    const QByteArray line = QByteArray("This is demo message ") + QByteArray::number(n) +
                            ". It is here to be listed, marked and deleted.\r\n";
    while (message.size() < m.octets)
        message += line;
    return message;
}

int DemoMessageCount()
{
    // The count follows the table, so a new entry is served at once by the loop over 1 to this
    // count.
    return int(std::size(kMessages));
}
