// What the junk classifier reads from a message: the words of a text, a
// whole message's field-tagged tokens, the words a user reads for a token,
// the bounds on long input, and the learning key.

#include "JunkConstants.h"
#include "JunkMessage.h"
#include "JunkTokenizer.h"

#include <QTest>

// Table-driven tests of JunkTokenizer and JunkMessage::learningKey: each slot ending in _data
// fills rows of input and expected output, and the slot of the same name without that ending runs
// once per row through QFETCH.
class TestJunkTokenizer : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a text with the exact, ordered list of tokens that wordTokens must return, so
    // any change to order, lower-casing or deduplication fails here.
    void words_data();
    void words();
    void message_data();
    void message();
    void describe_data();
    void describe();
    void bounded();
    void learningKey_data();
    void learningKey();
};

void TestJunkTokenizer::words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tokens");

    // Punctuation splits words and is dropped, while an apostrophe inside a word stays, as in
    // how's.
    QTest::newRow("punctuation") << QStringLiteral("Hello, world! How's it going?")
                                 << QStringList{"body:hello", "body:world", "body:how's", "body:it",
                                                "body:going"};
    // Case is folded and a repeated word gives one token, so three spellings of free yield
    // body:free once.
    QTest::newRow("case, once each")
        << QStringLiteral("FREE Free free") << QStringList{"body:free"};
    // Words of one letter give no token; two letters are enough, as de shows.
    QTest::newRow("single letters dropped") << QStringLiteral("a b c de") << QStringList{"body:de"};
    // Hyphens and quotes stay only between letters: well-known keeps its hyphen, while the
    // trailing dots, the hyphen of end- and both quotes around quoted are dropped.
    QTest::newRow("trailing connectors")
        << QStringLiteral("well-known... end- 'quoted'")
        << QStringList{"body:well-known", "body:end", "body:quoted"};
    QTest::newRow("non-ASCII words")
        << QStringLiteral("Grüße aus Köln, ΚΑΛΗΜΈΡΑ")
        << QStringList{"body:grüße", "body:aus", "body:köln", "body:καλημέρα"};
    // U+0308 is a combining diaeresis after o; the expected token holds the single precomposed ö,
    // so decomposed and composed spellings give the same token.
    QTest::newRow("decomposed letters compose")
        << QStringLiteral("Ko\u0308ln") << QStringList{"body:k\u00f6ln"};
    // Full-width letters are expected to come out as their ASCII forms, lower-cased.
    QTest::newRow("full-width letters")
        << QStringLiteral("ＦＲＥＥ offer") << QStringList{"body:free", "body:offer"};
    // A zero-width space and a soft hyphen inside a word are removed rather than splitting it, so
    // the hidden forms match the plain words.
    QTest::newRow("hidden characters inside words") << QStringLiteral("V\u200Biagra fi\u00ADnance")
                                                    << QStringList{"body:viagra", "body:finance"};
    QTest::newRow("typographic apostrophe") << QStringLiteral("don’t") << QStringList{"body:don't"};
    // Text without spaces is cut into overlapping pairs: four characters give three tokens, each
    // sharing one character with the next.
    QTest::newRow("Chinese in pairs")
        << QStringLiteral("免费发票") << QStringList{"body:免费", "body:费发", "body:发票"};
    QTest::newRow("Japanese with a length mark")
        << QStringLiteral("セール中") << QStringList{"body:セー", "body:ール", "body:ル中"};
    // A lone CJK character has no neighbour to pair with and is kept as a token of one character.
    QTest::newRow("one CJK character alone")
        << QStringLiteral("買 now") << QStringList{"body:買", "body:now"};
    QTest::newRow("CJK next to Latin")
        << QStringLiteral("iPhone特价") << QStringList{"body:iphone", "body:特价"};
    QTest::newRow("Thai in pairs") << QStringLiteral("ฟรี") << QStringList{"body:ฟร", "body:รี"};
    // Only the host is kept, lower-cased, without scheme, path or query; then come its last label
    // and the longer suffixes: shop.example.com, com, example.com.
    QTest::newRow("link reduced to its host")
        << QStringLiteral("Visit https://Shop.Example.com/path?x=1 now")
        << QStringList{"body:visit", "url:shop.example.com", "url:com", "url:example.com",
                       "body:now"};
    QTest::newRow("link without a scheme")
        << QStringLiteral("see www.deals.example.")
        << QStringList{"body:see", "url:www.deals.example", "url:example", "url:deals.example"};
    // The part before @ is user info and gives no token, and the port is cut off, so only
    // evil.example and its last label remain.
    QTest::newRow("link with user and port")
        << QStringLiteral("<http://paypal.example@evil.example:8080/x>")
        << QStringList{"url:evil.example", "url:example"};
    // A host containing a character not allowed in host names gives no token at all, neither url
    // nor body.
    QTest::newRow("link host with a bad character")
        << QStringLiteral("http://a!b.example/") << QStringList{};
    // A mail address in the text is not a link: it splits at @ into plain body words.
    QTest::newRow("address in text")
        << QStringLiteral("write to ann@shop.example")
        << QStringList{"body:write", "body:to", "body:ann", "body:shop.example"};
    // Long digit runs are replaced by a count: 12345678 becomes #8 and $1,000,000 becomes $#7, the
    // commas not counted, while 42 and 3.50 stay as written.
    QTest::newRow("numbers") << QStringLiteral("Order 12345678 costs $1,000,000 or 42 or 3.50")
                             << QStringList{"body:order", "body:#8", "body:costs", "body:$#7",
                                            "body:or",    "body:42", "body:3.50"};
    // The 34-letter word is expected as ~s30, its first letter and a number, with nothing else of
    // its spelling.
    QTest::newRow("long word") << QStringLiteral("Supercalifragilisticexpialidocious")
                               << QStringList{"body:~s30"};
    // A long run mixing letters and digits becomes ~code with a number, while the short mixes in
    // the next row stay whole.
    QTest::newRow("code of letters and digits")
        << QStringLiteral("ref A1B2C3D4E5") << QStringList{"body:ref", "body:~code8"};
    QTest::newRow("short mix stays")
        << QStringLiteral("mp3 h264") << QStringList{"body:mp3", "body:h264"};
    // A tab and U+0001 split words just as spaces do.
    QTest::newRow("control characters separate")
        << QStringLiteral("one\ttwo\x01three") << QStringList{"body:one", "body:two", "body:three"};
    // A null QString gives an empty list.
    QTest::newRow("nothing") << QString() << QStringList{};
}

void TestJunkTokenizer::words()
{
    QFETCH(QString, text);
    QFETCH(QStringList, tokens);
    // The second argument is the prefix put before every word token; link tokens carry url:
    // instead, as the link rows show.
    QCOMPARE(JunkTokenizer::wordTokens(text, u"body:"), tokens);
}

void TestJunkTokenizer::message_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("priority");
    // Rows with -1 here expect no size token.
    QTest::addColumn<qint64>("octets");
    QTest::addColumn<int>("hints"); // 1 no Message-ID, 2 HTML only, 4 no text, 8 attachment
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QStringList>("tokens");

    // In this row the tokens come as sender address, mailbox, domain and its suffixes,
    // display-name words, subject words, the leading priority digit, the size bucket (3000 octets
    // is 2k-5k), the hints for bits 1 and 2, and the preview words.
    QTest::newRow("everything") << QStringLiteral("\"Ann Lee\" <Ann.Lee@Mail.Shop.Example>")
                                << QStringLiteral("Your invoice") << QStringLiteral("1 (Highest)")
                                << qint64(3000) << 3 << QStringLiteral("Thanks")
                                << QStringList{"from:ann.lee@mail.shop.example",
                                               "fromuser:ann.lee",
                                               "fromdom:mail.shop.example",
                                               "fromdom:example",
                                               "fromdom:shop.example",
                                               "name:ann",
                                               "name:lee",
                                               "subj:your",
                                               "subj:invoice",
                                               "prio:1",
                                               "size:2k-5k",
                                               "hint:no-message-id",
                                               "hint:html-only",
                                               "body:thanks"};
    // A trailing parenthesised comment supplies the name words; hints 12 sets bits 4 and 8, and
    // bit 1 being clear means no no-message-id hint.
    QTest::newRow("address with a comment")
        << QStringLiteral("bob@example.org (Bob)") << QString() << QString() << qint64(-1) << 12
        << QString() << QStringList{"from:bob@example.org", "fromuser:bob", "fromdom:example.org",
                                    "fromdom:org",          "name:bob",     "hint:no-text",
                                    "hint:attachment"};
    // A sender without @ gives the no-address hint and its words as name tokens; 0 octets fall in
    // the <1k bucket.
    QTest::newRow("no address") << QStringLiteral("Undisclosed") << QString() << QString()
                                << qint64(0) << 0 << QString()
                                << QStringList{"hint:no-address", "name:undisclosed", "size:<1k"};
    // An empty sender gives only the no-sender hint; 5 << 20 is 5242880 octets, in the >2m bucket.
    QTest::newRow("no sender") << QString() << QString() << QString() << qint64(5 << 20) << 0
                               << QString() << QStringList{"hint:no-sender", "size:>2m"};
    // The address inside angle brackets is the one taken as sender; an address in the display name
    // adds the address-in-name hint, and its parts still become name tokens.
    QTest::newRow("address in the name")
        << QStringLiteral("\"service@paypal.example\" <x9@evil.example>") << QString() << QString()
        << qint64(-1) << 0 << QString()
        << QStringList{"from:x9@evil.example", "fromuser:x9",          "fromdom:evil.example",
                       "fromdom:example",      "hint:address-in-name", "name:service",
                       "name:paypal.example"};
    // A subject in capitals and one ending in exclamation marks each add a hint ahead of the
    // subject words, and the one-letter A is dropped.
    QTest::newRow("subject in capitals")
        << QStringLiteral("<a@b.example>") << QStringLiteral("WIN A FREE PRIZE NOW!!") << QString()
        << qint64(-1) << 0 << QString()
        << QStringList{"from:a@b.example",
                       "fromdom:b.example",
                       "fromdom:example",
                       "hint:subject-capitals",
                       "hint:subject-exclamation",
                       "subj:win",
                       "subj:free",
                       "subj:prize",
                       "subj:now"};
    // Prefixes keep one word apart across fields, while the twice-repeated preview word still
    // yields one body:sale.
    QTest::newRow("same word in two fields")
        << QStringLiteral("Sale <sale@x.example>") << QStringLiteral("sale") << QString()
        << qint64(-1) << 0 << QStringLiteral("sale sale")
        << QStringList{
               "from:sale@x.example", "fromuser:sale", "fromdom:x.example", "fromdom:example",
               "name:sale",           "subj:sale",     "body:sale"};
    // For a deep domain the suffixes stop at five labels: 2.3.4.5.6.example is not in the list.
    QTest::newRow("deep sender domain")
        << QStringLiteral("<a@1.2.3.4.5.6.example>") << QString() << QString() << qint64(-1) << 0
        << QString()
        << QStringList{
               "from:a@1.2.3.4.5.6.example", "fromdom:1.2.3.4.5.6.example", "fromdom:example",
               "fromdom:6.example",          "fromdom:5.6.example",         "fromdom:4.5.6.example",
               "fromdom:3.4.5.6.example"};
}

void TestJunkTokenizer::message()
{
    QFETCH(QString, from);
    QFETCH(QString, subject);
    QFETCH(QString, priority);
    QFETCH(qint64, octets);
    QFETCH(int, hints);
    QFETCH(QString, preview);
    QFETCH(QStringList, tokens);
    JunkMessage m;
    m.from = from;
    m.subject = subject;
    m.priority = priority;
    m.octets = octets;
    m.preview = preview;
    // Bit 1 set means no Message-ID, so the field takes its negation.
    m.hasMessageId = !(hints & 1);
    m.htmlOnly = hints & 2;
    m.noTextInFirstLines = hints & 4;
    m.attachmentInFirstLines = hints & 8;
    QCOMPARE(JunkTokenizer::tokens(m), tokens);
}

void TestJunkTokenizer::describe_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("words");
    // Each row maps a token to the words a user reads; the prefix picks the phrase and the rest of
    // the token is put into it.
    QTest::newRow("domain") << "fromdom:winner.example"
                            << "sender's domain winner.example";
    QTest::newRow("address") << "from:ann@x.example"
                             << "sender's address ann@x.example";
    QTest::newRow("mailbox") << "fromuser:newsletter"
                             << "sender's mailbox name newsletter";
    QTest::newRow("name") << "name:lottery"
                          << "word lottery in the sender's name";
    QTest::newRow("subject") << "subj:invoice"
                             << "word invoice in the subject";
    QTest::newRow("first lines") << "body:unsubscribe"
                                 << "word unsubscribe in the first lines";
    QTest::newRow("link") << "url:shop.example"
                          << "link to shop.example";
    QTest::newRow("priority") << "prio:urgent"
                              << "priority urgent";
    // Size buckets and hints are spelled out rather than copied: 2k-5k reads as 2 KB to 5 KB.
    QTest::newRow("size") << "size:2k-5k"
                          << "size 2 KB to 5 KB";
    QTest::newRow("hint") << "hint:html-only"
                          << "HTML only";
    // Count tokens are read back with their count and field: #8 is an 8-digit number, $#7 a
    // 7-digit amount in $.
    QTest::newRow("number") << "body:#8"
                            << "a 8-digit number in the first lines";
    QTest::newRow("amount") << "subj:$#7"
                            << "a 7-digit amount in $ in the subject";
    QTest::newRow("long word") << "body:~s30"
                               << "a long word starting with \"s\" in the first lines";
    QTest::newRow("code") << "body:~code12"
                          << "a code of about 12 characters in the first lines";
    // A token whose field or hint is not known comes back unchanged.
    QTest::newRow("unknown field") << "odd:x"
                                   << "odd:x";
    QTest::newRow("unknown hint") << "hint:nothing"
                                  << "hint:nothing";
}

void TestJunkTokenizer::describe()
{
    QFETCH(QString, token);
    QFETCH(QString, words);
    QCOMPARE(JunkTokenizer::describe(token), words);
}

void TestJunkTokenizer::bounded()
{
    // Thousands of distinct words: at most the limit of tokens, the header
    // fields first.
    QString preview;
    for (int i = 0; i < 5000; ++i)
        preview += QStringLiteral("w%1 ").arg(i);
    JunkMessage m;
    m.from = QStringLiteral("<a@b.example>");
    m.preview = preview + QStringLiteral(" lastword");
    const QStringList tokens = JunkTokenizer::tokens(m);
    // The result is cut at exactly kMaxTokens, and since the sender address is still first, the
    // cut falls on the preview's words and the last word is lost.
    QCOMPARE(tokens.size(), JunkConstants::kMaxTokens);
    QCOMPARE(tokens.first(), QStringLiteral("from:a@b.example"));
    QVERIFY(!tokens.contains(QStringLiteral("body:lastword")));

    // An endless word and an endless link: one short token each.
    m.subject = QString(100000, QLatin1Char('z'));
    // A link whose host runs on for 100000 characters gives the one token url:~long instead of a
    // host.
    m.preview = QStringLiteral("http://") + QString(100000, QLatin1Char('h'));
    QCOMPARE(JunkTokenizer::tokens(m), (QStringList{"from:a@b.example", "fromdom:b.example",
                                                    "fromdom:example", "subj:~z200", "url:~long"}));

    // Characters past the limit are not read.
    m.preview = QString(JunkConstants::kMaxPreviewChars, QLatin1Char(' ')) + QStringLiteral("late");
    QVERIFY(!JunkTokenizer::tokens(m).contains(QStringLiteral("body:late")));
}

void TestJunkTokenizer::learningKey_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<qint64>("octets");
    QTest::addColumn<QString>("messageId");
    QTest::addColumn<QString>("key");
    // A non-empty uid alone makes the key; size and Message-ID are not used.
    QTest::newRow("unique id") << "abc" << qint64(10) << "<m@x>"
                               << "uid:abc";
    // With no uid, the key joins the size and the Message-ID: mid:10:<m@x>.
    QTest::newRow("size and Message-ID") << "" << qint64(10) << "<m@x>"
                                         << "mid:10:<m@x>";
    // With neither, the size is followed by the three header strings passed last, joined by the
    // \x1f unit separator; the literal is split because \x1fD would read D as one more hex digit
    // of the escape.
    QTest::newRow("neither") << "" << qint64(10) << ""
                             << "hdr:10:F\x1fS\x1f"
                                "D";
}

void TestJunkTokenizer::learningKey()
{
    QFETCH(QString, uid);
    QFETCH(qint64, octets);
    QFETCH(QString, messageId);
    QFETCH(QString, key);
    QCOMPARE(JunkMessage::learningKey(uid, octets, messageId, QStringLiteral("F"),
                                      QStringLiteral("S"), QStringLiteral("D")),
             key);
}

QTEST_GUILESS_MAIN(TestJunkTokenizer)
#include "tst_junktokenizer.moc"
