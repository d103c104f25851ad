// The text routines of the session and the reply reader, on bytes alone.

#include "Pop3Text.h"
#include "ReplyReader.h"

#include <QTest>

class tst_Pop3Text : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replyWord_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("word");
        QTest::newRow("status") << "+OK 3 452\r\n" << qint64(1) << "+OK";
        QTest::newRow("count") << "+OK 3 452\r\n" << qint64(2) << "3";
        QTest::newRow("last word ends at CR LF") << "+OK 3 452\r\n" << qint64(3) << "452";
        QTest::newRow("past the end") << "+OK 3 452\r\n" << qint64(4) << "";
        QTest::newRow("one word, n=2") << "+OK" << qint64(2) << "";
        QTest::newRow("two spaces make an empty word") << "+OK  7" << qint64(2) << "";
        QTest::newRow("no CR LF") << "+OK 1 2" << qint64(3) << "2";
        QTest::newRow("far word in a long reply")
            << QString(40000, QLatin1Char('x')) + " 17" << qint64(2) << "17";
    }
    void replyWord()
    {
        QFETCH(QString, reply);
        QFETCH(qint64, n);
        QFETCH(QString, word);
        QCOMPARE(ReplyWord(reply, n), word);
    }

    void leadingNumber_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<double>("value");
        QTest::newRow("digits") << "452" << 452.0;
        QTest::newRow("trailing text") << "12abc" << 12.0;
        QTest::newRow("no number") << "such" << 0.0;
        QTest::newRow("fraction") << "2.5" << 2.5;
        QTest::newRow("sign") << "-3" << -3.0;
        QTest::newRow("beyond 16 bits") << "10000000" << 10000000.0;
    }
    void leadingNumber()
    {
        QFETCH(QString, word);
        QFETCH(double, value);
        QCOMPARE(LeadingNumber(word), value);
    }

    void sizeText_data()
    {
        QTest::addColumn<qint64>("octets");
        QTest::addColumn<QString>("text");
        QTest::newRow("999") << qint64(999) << "    0K";
        QTest::newRow("1000") << qint64(1000) << "    1K";
        QTest::newRow("1999") << qint64(1999) << "    1K";
        QTest::newRow("12345") << qint64(12345) << "   12K";
        QTest::newRow("123456") << qint64(123456) << "  123K";
        QTest::newRow("1500000") << qint64(1500000) << " 1500K";
        QTest::newRow("10 000 000") << qint64(10000000) << "10000K";
        QTest::newRow("40 000 000 (beyond 16 bits)") << qint64(40000000) << "40000K";
    }
    void sizeText()
    {
        QFETCH(qint64, octets);
        QFETCH(QString, text);
        QCOMPARE(SizeText(octets), text);
    }

    void headerField_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("value");
        const QByteArray h = "From: Ann <ann@example.org>\r\nSubject:  Hello there  \r\n"
                             "Date: Mon, 7 Dec 2026 10:00:00 +0000\r\n";
        QTest::newRow("plain") << h << QByteArray("From:") << "Ann <ann@example.org>";
        QTest::newRow("spaces trimmed") << h << QByteArray("Subject:") << "Hello there";
        QTest::newRow("missing field") << h << QByteArray("Priority:") << "";
        QTest::newRow("other letter case") << QByteArray("SUBJECT: Loud\r\n")
                                           << QByteArray("Subject:") << "Loud";
        QTest::newRow("tab kept") << QByteArray("Subject:\tTabbed\t\r\n") << QByteArray("Subject:")
                                  << "\tTabbed\t";
        QTest::newRow("first occurrence inside a longer name")
            << QByteArray("X-Original-From: old@example.org\r\nFrom: new@example.org\r\n")
            << QByteArray("From:") << "old@example.org";
        QTest::newRow("first occurrence inside an earlier value")
            << QByteArray("Subject: Re: From: someone\r\nFrom: real@example.org\r\n")
            << QByteArray("From:") << "someone";
        QTest::newRow("last line without CR LF") << QByteArray("Priority: urgent")
                                                 << QByteArray("Priority:") << "urgent";
        QTest::newRow("folded lines joined")
            << QByteArray("Subject: A long\r\n subject line\r\n\tgoes on\r\nFrom: x\r\n")
            << QByteArray("Subject:") << "A long subject line\tgoes on";
        QTest::newRow("encoded-word, B, UTF-8")
            << QByteArray("Subject: =?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=\r\n")
            << QByteArray("Subject:") << QString::fromUtf8("Grüße aus Köln");
        QTest::newRow("encoded-word, Q, Latin-1, underscores")
            << QByteArray("Subject: =?iso-8859-1?q?Caf=E9_cr=E8me?=\r\n") << QByteArray("Subject:")
            << QString::fromUtf8("Café crème");
        QTest::newRow("adjacent encoded-words join")
            << QByteArray("Subject: =?UTF-8?Q?a?= =?UTF-8?Q?b?= c\r\n") << QByteArray("Subject:")
            << "ab c";
        QTest::newRow("encoded-word among plain text")
            << QByteArray("From: =?UTF-8?Q?J=C3=B6rg?= <j@example.org>\r\n") << QByteArray("From:")
            << QString::fromUtf8("Jörg <j@example.org>");
        QTest::newRow("encoded-word split over folded lines")
            << QByteArray("Subject: =?UTF-8?Q?one?=\r\n =?UTF-8?Q?_two?=\r\n") << QByteArray("Subject:")
            << "one two";
        QTest::newRow("encoded-word in KOI8-R")
            << QByteArray("Subject: =?koi8-r?B?8NLJ18XU?=\r\n") << QByteArray("Subject:")
            << QString::fromUtf8("Привет");
        QTest::newRow("unknown charset stays as it stands")
            << QByteArray("Subject: =?x-unknown-set?Q?abc?=\r\n") << QByteArray("Subject:")
            << "=?x-unknown-set?Q?abc?=";
        QTest::newRow("broken base64 stays as it stands")
            << QByteArray("Subject: =?UTF-8?B?%%%?=\r\n") << QByteArray("Subject:")
            << "=?UTF-8?B?%%%?=";
        QTest::newRow("raw UTF-8") << QByteArray("Subject: Gr\xc3\xbc\xc3\x9f" "e\r\n")
                                   << QByteArray("Subject:") << QString::fromUtf8("Grüße");
        QTest::newRow("raw Windows-1252")
            << QByteArray("Subject: \x93quoted\x94 caf\xe9 \x80" "5\r\n") << QByteArray("Subject:")
            << QString::fromUtf8("“quoted” café €5");
    }
    void headerField()
    {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, name);
        QFETCH(QString, value);
        QCOMPARE(HeaderField(header, name), value);
    }

    // A reply is published whole however the bytes are split on the way.
    void replySplitAtEveryByte_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("single line") << int(ReplyMode::SingleLine) << QByteArray("+OK 3 452\r\n");
        QTest::newRow("multi line")
            << int(ReplyMode::MultiLine)
            << QByteArray("+OK\r\nFrom: a\r\n..hidden dot\r\nSubject: .\r\n\r\n.\r\n");
        QTest::newRow("-ERR in multi-line mode") << int(ReplyMode::MultiLine)
                                                 << QByteArray("-ERR no such message\r\n");
    }
    void replySplitAtEveryByte()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, bytes);
        Pop3Reply whole;
        {
            ReplyReader reader;
            reader.append(bytes);
            QVERIFY(reader.take(ReplyMode(mode), &whole));
        }
        for (int cut = 1; cut < bytes.size(); ++cut) {
            ReplyReader reader;
            Pop3Reply reply;
            reader.append(bytes.left(cut));
            QVERIFY2(!reader.take(ReplyMode(mode), &reply), qPrintable(QString::number(cut)));
            reader.append(bytes.mid(cut));
            QVERIFY(reader.take(ReplyMode(mode), &reply));
            QCOMPARE(reply.statusLine, whole.statusLine);
            QCOMPARE(reply.lines, whole.lines);
        }
    }

    void multiLineReply()
    {
        ReplyReader reader;
        reader.append("+OK\r\nFrom: a\r\n..dot\r\n\r\n.\r\n+OK 1 2\r\n");
        Pop3Reply reply;
        QVERIFY(reader.take(ReplyMode::MultiLine, &reply));
        QVERIFY(reply.ok());
        QCOMPARE(reply.lines, (QList<QByteArray>{"From: a", ".dot", ""}));
        QCOMPARE(reply.body(), QByteArray("From: a\r\n.dot\r\n\r\n"));
        // What came after the reply is the next one.
        QVERIFY(reader.take(ReplyMode::SingleLine, &reply));
        QCOMPARE(reply.statusLine, QByteArray("+OK 1 2"));
        QVERIFY(!reader.take(ReplyMode::SingleLine, &reply));
    }

    void lowerCaseStatus()
    {
        ReplyReader reader;
        reader.append("+ok fine\r\n");
        Pop3Reply reply;
        QVERIFY(reader.take(ReplyMode::SingleLine, &reply));
        QVERIFY(reply.ok());
    }
};

QTEST_GUILESS_MAIN(tst_Pop3Text)
#include "tst_pop3text.moc"
