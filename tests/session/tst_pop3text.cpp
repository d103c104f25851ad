// The text routines of the session and the reply reader, on bytes alone.

#include "HeaderValues.h"
#include "Pop3Text.h"
#include "ReplyReader.h"

#include <QTest>

#include <limits>

// A Qt Test data-driven class. Each slot ending in _data adds named columns and rows, and the slot
// of the same name without it runs once per row. That slot reads the row's values with QFETCH or
// checks them with QTEST by column name, so a failure is reported with the row's name.
class tst_Pop3Text : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ReplyWord counts words from 1, split at single spaces, and the CR LF at the end of a reply
    // is not part of the last word. With "+OK 3 452\r\n", n=1 gives "+OK", n=3 gives "452" and n=4
    // gives an empty string.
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
        // Runs of spaces are not merged: "+OK  7" splits into "+OK", an empty word and "7", so n=2
        // yields "" and not "7".
        QTest::newRow("two spaces make an empty word") << "+OK  7" << qint64(2) << "";
        QTest::newRow("no CR LF") << "+OK 1 2" << qint64(3) << "2";
        // The first word is 40000 characters long, and the second word must still be found after
        // it.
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

    // One reading of counts and sizes, whatever the server writes.
    void replyNumber_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("halfToEven");
        QTest::addColumn<qint64>("value");
        // kMax is the bound that large values saturate to; the negative side stops at -kMax, one
        // above the lowest qint64.
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        QTest::newRow("digits") << "452" << false << qint64(452);
        // Reading stops at the first character that is not part of the number, so "12abc" gives 12
        // and a word with no leading digits gives 0.
        QTest::newRow("trailing text") << "12abc" << false << qint64(12);
        QTest::newRow("no number") << "such" << false << qint64(0);
        QTest::newRow("empty") << "" << true << qint64(0);
        QTest::newRow("sign alone") << "-" << true << qint64(0);
        QTest::newRow("plus sign") << "+7" << false << qint64(7);
        // After the digits only a decimal fraction is read, never an exponent: "1e5" stops at "e"
        // and gives 1.
        QTest::newRow("exponent is text") << "1e5" << false << qint64(1);
        QTest::newRow("size rounds down") << "2.9" << false << qint64(2);
        // Rounding::Down goes toward minus infinity, not toward zero: -2.5 gives -3, where
        // truncation would give -2.
        QTest::newRow("negative size rounds down") << "-2.5" << false << qint64(-3);
        // With Rounding::HalfToEven an exact half goes to the even neighbour, 2.5 to 2 and 3.5 to
        // 4. Anything above half, however slightly, rounds up, so 2.5000001 gives 3.
        QTest::newRow("count: half to even, down") << "2.5" << true << qint64(2);
        QTest::newRow("count: half to even, up") << "3.5" << true << qint64(4);
        QTest::newRow("count: just above half") << "2.5000001" << true << qint64(3);
        QTest::newRow("count: below half") << "2.49999" << true << qint64(2);
        // A fraction with no integer digits still counts as a number: ".6" rounds to 1.
        QTest::newRow("count: fraction alone") << ".6" << true << qint64(1);
        QTest::newRow("beyond 16 bits") << "10000000" << false << qint64(10000000);
        QTest::newRow("largest qint64") << "9223372036854775807" << false << kMax;
        // Values past the qint64 range clamp rather than wrap, so one more than kMax still gives
        // kMax.
        QTest::newRow("one past it saturates") << "9223372036854775808" << false << kMax;
        QTest::newRow("far beyond saturates") << "99999999999999999999999" << false << kMax;
        QTest::newRow("far below saturates") << "-99999999999999999999999" << false << -kMax;
        // Rounding kMax.9 up would pass the range, so the result stays at kMax.
        QTest::newRow("rounding up at the top stays") << "9223372036854775807.9" << true << kMax;
        // Only ASCII digits count; a digit from another script is text and gives 0.
        QTest::newRow("non-ASCII digits are text") << QString::fromUtf8("٣") << false << qint64(0);
    }
    void replyNumber()
    {
        QFETCH(QString, word);
        QFETCH(bool, halfToEven);
        QFETCH(qint64, value);
        // The boolean column picks the rounding rule, with false meaning Rounding::Down.
        QCOMPARE(ReplyNumber(word, halfToEven ? Rounding::HalfToEven : Rounding::Down), value);
    }

    // The response codes that tell a refusal for now from one for good.
    void responseCode_data()
    {
        // ReplyResponseCode takes a bracketed code at the start of the text, after an optional
        // status word, and returns it in upper case. Every row that breaks that shape returns an
        // empty string.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("with status") << "-ERR [IN-USE] Mailbox locked"
                                     << "IN-USE";
        QTest::newRow("without status") << "[AUTH] Authentication failed."
                                        << "AUTH";
        QTest::newRow("sub-code") << "-ERR [SYS/TEMP] try later"
                                  << "SYS/TEMP";
        // "-err [login-delay]" is matched in lower case and returned as "LOGIN-DELAY".
        QTest::newRow("lower case") << "-err [login-delay] wait"
                                    << "LOGIN-DELAY";
        QTest::newRow("none") << "-ERR Authentication failed."
                              << "";
        // A bracket after other words is not a code; only the first token after the status may be
        // one.
        QTest::newRow("not at the start") << "-ERR failed [AUTH]"
                                          << "";
        QTest::newRow("unclosed") << "-ERR [IN-USE locked"
                                  << "";
        QTest::newRow("empty brackets") << "-ERR [] x"
                                        << "";
        // A space inside, a non-ASCII letter, empty brackets, a missing closing bracket or a
        // 100-letter code each leave the text with no code.
        QTest::newRow("spaces are no code") << "-ERR [IN USE] x"
                                            << "";
        QTest::newRow("non-ASCII is no code") << QString::fromUtf8("-ERR [ÄUTH] x") << "";
        QTest::newRow("too long") << "-ERR [" + QString(100, QLatin1Char('A')) + "]"
                                  << "";
    }
    void responseCode()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(ReplyResponseCode(text), code);
    }

    // HeaderField takes the raw header bytes and a field name that includes its colon. It returns
    // the field's value unfolded, decoded and trimmed, or an empty string when the field is
    // absent.
    void headerField_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("value");
        // The first three rows share one header; its Subject value has two spaces on each side,
        // which are trimmed.
        const QByteArray h = "From: Ann <ann@example.org>\r\nSubject:  Hello there  \r\n"
                             "Date: Mon, 7 Dec 2026 10:00:00 +0000\r\n";
        QTest::newRow("plain") << h << QByteArray("From:") << "Ann <ann@example.org>";
        QTest::newRow("spaces trimmed") << h << QByteArray("Subject:") << "Hello there";
        QTest::newRow("missing field") << h << QByteArray("Priority:") << "";
        // Names compare without regard to letter case.
        QTest::newRow("other letter case")
            << QByteArray("SUBJECT: Loud\r\n") << QByteArray("Subject:") << "Loud";
        QTest::newRow("tabs are spaces")
            << QByteArray("Subject:\tTabbed\tout\t\r\n") << QByteArray("Subject:") << "Tabbed out";
        // A name matches only at the start of a field's own line. So "X-Original-From:" is not
        // read as "From:", and neither is "From:" inside another field's value or on a
        // continuation line.
        QTest::newRow("a longer name is another field")
            << QByteArray("X-Original-From: old@example.org\r\nFrom: new@example.org\r\n")
            << QByteArray("From:") << "new@example.org";
        QTest::newRow("a name inside an earlier value is no field")
            << QByteArray("Subject: Re: From: someone\r\nFrom: real@example.org\r\n")
            << QByteArray("From:") << "real@example.org";
        QTest::newRow("a name on a continuation line is no field")
            << QByteArray("X-Note: see\r\n Subject: nothing here\r\nSubject: real\r\n")
            << QByteArray("Subject:") << "real";
        // The first empty line ends the header; a field after it belongs to the body and is not
        // found.
        QTest::newRow("nothing after the empty line")
            << QByteArray("From: a\r\n\r\nSubject: body line\r\n") << QByteArray("Subject:") << "";
        QTest::newRow("the first field of the name wins")
            << QByteArray("Subject: first\r\nSubject: second\r\n") << QByteArray("Subject:")
            << "first";
        // White space between the name and the colon is allowed.
        QTest::newRow("white space before the colon")
            << QByteArray("Subject : old style\r\n") << QByteArray("Subject:") << "old style";
        // LF alone ends a line as CR LF does. Unfolding drops the line end and keeps the white
        // space after it, so "lf\n more" becomes "lf more".
        QTest::newRow("bare LF line ends")
            << QByteArray("X-A: 1\nSubject: lf\n more\n") << QByteArray("Subject:") << "lf more";
        QTest::newRow("last line without CR LF")
            << QByteArray("Priority: urgent") << QByteArray("Priority:") << "urgent";
        // Each fold loses its CR LF and keeps the white space after it, with a tab turned into a
        // space, so "long\r\n subject" reads "long subject".
        QTest::newRow("folded lines joined")
            << QByteArray("Subject: A long\r\n subject line\r\n\tgoes on\r\nFrom: x\r\n")
            << QByteArray("Subject:") << "A long subject line goes on";
        // Whatever a sender encodes or sends, the value is one line.
        QTest::newRow("encoded line break")
            << QByteArray("Subject: =?UTF-8?B?" +
                          QByteArray("Invoice\nBank: your account is locked").toBase64() + "?=\r\n")
            << QByteArray("Subject:") << "Invoice Bank: your account is locked";
        // Q-encoding turns =0D and =0A into control characters, each of which then becomes a
        // space, and "_" becomes a space. The result is "Ann", two spaces, then "IT desk".
        QTest::newRow("encoded CR LF, Q")
            << QByteArray("From: =?UTF-8?Q?Ann=0D=0AIT_desk?= <a@example.org>\r\n")
            << QByteArray("From:") << "Ann  IT desk <a@example.org>";
        // The Unicode line and paragraph separators are replaced by spaces as well.
        QTest::newRow("line and paragraph separators")
            << QByteArray("Subject: one\xe2\x80\xa8two\xe2\x80\xa9three\r\n")
            << QByteArray("Subject:") << "one two three";
        // Vertical tab, 0x01, DEL and the C1 character U+0085 each become one space.
        QTest::newRow("raw control characters") << QByteArray("Subject: b\x0b"
                                                              "c\x01"
                                                              "d\x7f"
                                                              "e\xc2\x85"
                                                              "f\r\n")
                                                << QByteArray("Subject:") << "b c d e f";
        QTest::newRow("encoded-word, B, UTF-8")
            << QByteArray("Subject: =?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=\r\n")
            << QByteArray("Subject:") << QString::fromUtf8("Grüße aus Köln");
        // The charset name and the encoding letter are accepted in lower case, and the Latin-1
        // bytes decode to é and è.
        QTest::newRow("encoded-word, Q, Latin-1, underscores")
            << QByteArray("Subject: =?iso-8859-1?q?Caf=E9_cr=E8me?=\r\n") << QByteArray("Subject:")
            << QString::fromUtf8("Café crème");
        // White space between two encoded-words is dropped so they join, but the space before
        // plain text stays: "a" and "b" give "ab c".
        QTest::newRow("adjacent encoded-words join")
            << QByteArray("Subject: =?UTF-8?Q?a?= =?UTF-8?Q?b?= c\r\n") << QByteArray("Subject:")
            << "ab c";
        QTest::newRow("encoded-word among plain text")
            << QByteArray("From: =?UTF-8?Q?J=C3=B6rg?= <j@example.org>\r\n") << QByteArray("From:")
            << QString::fromUtf8("Jörg <j@example.org>");
        // After unfolding, the white space between the two encoded-words is dropped as between any
        // adjacent pair. The space in " two" comes from the "_" inside the second word.
        QTest::newRow("encoded-word split over folded lines")
            << QByteArray("Subject: =?UTF-8?Q?one?=\r\n =?UTF-8?Q?_two?=\r\n")
            << QByteArray("Subject:") << "one two";
        QTest::newRow("encoded-word in KOI8-R")
            << QByteArray("Subject: =?koi8-r?B?8NLJ18XU?=\r\n") << QByteArray("Subject:")
            << QString::fromUtf8("Привет");
        // An encoded-word that cannot be decoded, whether by an unknown charset or invalid base64,
        // is kept as its raw text.
        QTest::newRow("unknown charset stays as it stands")
            << QByteArray("Subject: =?x-unknown-set?Q?abc?=\r\n") << QByteArray("Subject:")
            << "=?x-unknown-set?Q?abc?=";
        QTest::newRow("broken base64 stays as it stands")
            << QByteArray("Subject: =?UTF-8?B?%%%?=\r\n") << QByteArray("Subject:")
            << "=?UTF-8?B?%%%?=";
        QTest::newRow("raw UTF-8") << QByteArray("Subject: Gr\xc3\xbc\xc3\x9f"
                                                 "e\r\n")
                                   << QByteArray("Subject:") << QString::fromUtf8("Grüße");
        // The encoded text ends at the first "?", so "a?b?=" leaves a stray "b?=" and the whole
        // word stays raw.
        QTest::newRow("a question mark ends the encoded text")
            << QByteArray("Subject: =?UTF-8?Q?a?b?=\r\n") << QByteArray("Subject:")
            << "=?UTF-8?Q?a?b?=";
        // White space inside the encoded text stops it from being an encoded-word.
        QTest::newRow("white space inside stays as it stands")
            << QByteArray("Subject: =?UTF-8?Q?a b?=\r\n") << QByteArray("Subject:")
            << "=?UTF-8?Q?a b?=";
        // A sender can mail such a header; decoding it costs one pass.
        QByteArray unclosed = "Subject: =?a?Q?x";
        // This builds 40000 folded pieces, none of them a complete encoded-word; each stays raw
        // and each fold becomes one space.
        for (int i = 1; i < 40000; ++i)
            unclosed += "\r\n =?a?Q?x";
        const QString unclosedText = QStringLiteral("=?a?Q?x ").repeated(40000);
        // The value is cut to kMaxFieldLength characters in all: kMaxFieldLength - 1 of text
        // followed by an ellipsis, U+2026.
        QTest::newRow("unclosed encoded-words, cut at 64K")
            << unclosed << QByteArray("Subject:")
            << unclosedText.left(kMaxFieldLength - 1) + QChar(0x2026);
        QByteArray words = "Subject:";
        // Each word decodes to U+00FC, as the expected value shows, and adjacent words join
        // without spaces. So 70000 words give a run longer than the limit, cut as above.
        for (int i = 0; i < 70000; ++i)
            words += " =?UTF-8?B?w7w=?=";
        QTest::newRow("decoded words beyond 64K are cut")
            << words << QByteArray("Subject:")
            << QString(kMaxFieldLength - 1, QChar(0xfc)) + QChar(0x2026);
        // The 70000 underscores decode to spaces. Trimming comes before the length cut, so both
        // runs of spaces vanish and "abc" is left uncut.
        QTest::newRow("spaces at the ends are not counted, however many")
            << QByteArray("Subject: =?UTF-8?Q?" + QByteArray(70000, '_') + "?= abc" +
                          QByteArray(70000, ' ') + "\r\n")
            << QByteArray("Subject:") << "abc";
        // The text is kMaxFieldLength - 2 letters followed by two emoji, each a surrogate pair of
        // two UTF-16 units. A cut at kMaxFieldLength - 1 would split the first pair, so the cut
        // falls back one unit and the ellipsis follows the letters.
        QTest::newRow("a long value is cut, not a surrogate pair")
            << QByteArray("Subject: " + QByteArray("a").repeated(kMaxFieldLength - 2) +
                          QString::fromUcs4(U"\U0001F600\U0001F600").toUtf8() + "\r\n")
            << QByteArray("Subject:")
            << QString(kMaxFieldLength - 2, QLatin1Char('a')) + QChar(0x2026);
        // Bytes that are not valid UTF-8 are read as Windows-1252, as the expected text shows,
        // while the raw UTF-8 row above is read as UTF-8.
        QTest::newRow("raw Windows-1252")
            << QByteArray("Subject: \x93quoted\x94 caf\xe9 \x80"
                          "5\r\n")
            << QByteArray("Subject:") << QString::fromUtf8("“quoted” café €5");
    }
    void headerField()
    {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, name);
        QFETCH(QString, value);
        QCOMPARE(HeaderField(header, name), value);
    }

    // The header values of real mail, whose fields come in many orders and
    // whose earlier fields often carry a later field's name in theirs.
    void headerValuesOfRealHeaders_data()
    {
        // ReadHeaderValues fills four values from one header. Each column holds the expected
        // value, empty where the field is absent.
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("messageId");
        // Delivery-Date, X-Original-Date and the date inside the folded Received field all come
        // first, and none is taken for the Date field.
        QTest::newRow("delivery and original dates before the date")
            << QByteArray("Return-Path: <ann@example.com>\r\n"
                          "Delivery-Date: Thu, 22 Aug 2002 12:40:00 +0100\r\n"
                          "X-Original-Date: Wed, 21 Aug 2002 09:00:00 -0700\r\n"
                          "Received: from mail.example.net (mail.example.net [192.0.2.7])\r\n"
                          "\tby relay.example.org (Postfix) with ESMTP id 3F2\r\n"
                          "\tfor <joe@example.org>; Thu, 22 Aug 2002 12:36:23 +0100 (IST)\r\n"
                          "From: Ann <ann@example.com>\r\n"
                          "Subject: Minutes\r\n"
                          "Date: Thu, 22 Aug 2002 12:36:20 +0100\r\n"
                          "Message-ID: <m1@example.com>\r\n")
            << "Ann <ann@example.com>"
            << "Minutes"
            << "Thu, 22 Aug 2002 12:36:20 +0100"
            << "<m1@example.com>";
        // Resent- fields, X-Mail-from, X-Egroups-From and Old-Subject end in the wanted names but
        // are other fields. "Message-Id" is found although its letter case differs from
        // "Message-ID".
        QTest::newRow("resent fields before the originals")
            << QByteArray("Resent-Date: Fri, 23 Aug 2002 08:00:00 +0000\r\n"
                          "Resent-From: list-admin@lists.example.net\r\n"
                          "Resent-Message-Id: <resent.1@lists.example.net>\r\n"
                          "X-Mail-from: bounce@lists.example.net\r\n"
                          "X-Egroups-From: Bob <bob@example.net>\r\n"
                          "Old-Subject: [list] old words\r\n"
                          "Message-Id: <orig.2@example.net>\r\n"
                          "Date: Thu, 22 Aug 2002 18:00:00 +0200\r\n"
                          "Subject: [list] new words\r\n"
                          "From: Bob <bob@example.net>\r\n")
            << "Bob <bob@example.net>"
            << "[list] new words"
            << "Thu, 22 Aug 2002 18:00:00 +0200"
            << "<orig.2@example.net>";
        // Names written inside the values of earlier fields are skipped. With no Date or
        // Message-ID field, those two values are empty.
        QTest::newRow("a sender written inside an earlier field")
            << QByteArray("X-Anything: From: boss@company.example\r\n"
                          "X-Note: see Subject: nothing here\r\n"
                          "From: stranger@spam.example\r\n"
                          "Subject: Offer\r\n")
            << "stranger@spam.example"
            << "Offer"
            << ""
            << "";
        // Folds keep their white space: the tab before "folded" becomes one space, and the two
        // spaces before "and again" stay two. The Date field, on the last line, has no CR LF.
        QTest::newRow("folded fields and a header with no empty line")
            << QByteArray("From: =?UTF-8?Q?J=C3=B6rg?=\r\n <joerg@example.de>\r\n"
                          "Subject: a subject\r\n\tfolded twice\r\n  and again\r\n"
                          "Date: Mon, 2 Sep 2002\r\n 10:00:00 +0200")
            << QString::fromUtf8("Jörg <joerg@example.de>") << "a subject folded twice  and again"
            << "Mon, 2 Sep 2002 10:00:00 +0200"
            << "";
        // The empty line ends the header, so Subject and Date written in the body stay empty.
        QTest::newRow("the body cannot give a missing field")
            << QByteArray("From: a@example.org\r\n\r\nSubject: in the body\r\n"
                          "Date: Mon, 2 Sep 2002 10:00:00 +0200\r\n")
            << "a@example.org"
            << ""
            << ""
            << "";
    }
    void headerValuesOfRealHeaders()
    {
        QFETCH(QByteArray, header);
        const HeaderValues values = ReadHeaderValues(header);
        // QTEST compares each value against the column of that name in the current row.
        QTEST(values.sender, "sender");
        QTEST(values.subject, "subject");
        QTEST(values.date, "date");
        QTEST(values.messageId, "messageId");
    }

    // A reply is published whole however the bytes are split on the way.
    void replySplitAtEveryByte_data()
    {
        // The mode travels through the table as an int and is cast back to ReplyMode in the test.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("single line") << int(ReplyMode::SingleLine) << QByteArray("+OK 3 452\r\n");
        // The body holds a dot-stuffed line, a line whose text ends in a dot, and an empty line.
        // Only "." alone on a line between CR LFs ends the reply.
        QTest::newRow("multi line")
            << int(ReplyMode::MultiLine)
            << QByteArray("+OK\r\nFrom: a\r\n..hidden dot\r\nSubject: .\r\n\r\n.\r\n");
        // A -ERR status ends a multi-line reply at once, with no "." line.
        QTest::newRow("-ERR in multi-line mode")
            << int(ReplyMode::MultiLine) << QByteArray("-ERR no such message\r\n");
        // Only CR LF ends a line, so the lines are "+OK", "a\nb\rc\r", "\n." and the terminating
        // ".". The "\n." line is not "." alone and does not end the reply.
        QTest::newRow("bare CR and LF inside lines")
            << int(ReplyMode::MultiLine) << QByteArray("+OK\r\na\nb\rc\r\r\n\n.\r\n.\r\n");
    }
    void replySplitAtEveryByte()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, bytes);
        // The reply read from the bytes in one piece is the reference that every split reading
        // must equal.
        Pop3Reply whole;
        {
            ReplyReader reader;
            reader.append(bytes);
            QVERIFY(reader.take(ReplyMode(mode), &whole));
        }
        // Every cut from the first byte to the last leaves a proper prefix, which must never yield
        // a reply; the rest must then complete the same reply.
        for (int cut = 1; cut < bytes.size(); ++cut) {
            ReplyReader reader;
            Pop3Reply reply;
            reader.append(bytes.left(cut));
            // The message names the cut at which a reply came too early.
            QVERIFY2(!reader.take(ReplyMode(mode), &reply), qPrintable(QString::number(cut)));
            reader.append(bytes.mid(cut));
            QVERIFY(reader.take(ReplyMode(mode), &reply));
            QCOMPARE(reply.statusLine, whole.statusLine);
            QCOMPARE(reply.data, whole.data);
        }
    }

    // What one reply may cost: the data beyond the byte limit is read and
    // dropped, more lines than the limit refuse the reply, and a status
    // line keeps its start.
    void replyLimits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("mode");
        QTest::addColumn<qsizetype>("keepBytes");
        QTest::addColumn<qsizetype>("maxLines");
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("truncated");
        const int multi = int(ReplyMode::MultiLine);
        const int complete = int(ReplyState::Complete);
        // Three data lines of 5, 7 and 4 bytes with their CR LFs, 16 bytes in all.
        const QByteArray lines = "+OK\r\nabc\r\ndefgh\r\nij\r\n.\r\n";
        QTest::newRow("within the limits")
            << lines << multi << qsizetype(100) << qsizetype(3) << complete << QByteArray("+OK")
            << QByteArray("abc\r\ndefgh\r\nij\r\n") << false;
        // With 10 bytes kept, "abc\r\n" takes 5 and the next line keeps "def" with its CR LF for
        // the other 5. "ij" is dropped and the reply is marked truncated.
        QTest::newRow("beyond the byte limit, cut and dropped")
            << lines << multi << qsizetype(10) << qsizetype(3) << complete << QByteArray("+OK")
            << QByteArray("abc\r\ndef\r\n") << true;
        // Three data lines against a limit of two give TooLong, with no status or data kept.
        QTest::newRow("more lines than the limit")
            << lines << multi << qsizetype(100) << qsizetype(2) << int(ReplyState::TooLong)
            << QByteArray() << QByteArray() << false;
        // The status line is kept to Pop3Reply::kMaxStatusLine bytes: the 5 of "-ERR " and the
        // rest in x's. This cut does not set truncated.
        QTest::newRow("a long status line keeps its start")
            << QByteArray("-ERR " + QByteArray(10000, 'x') + "\r\n") << multi << qsizetype(100)
            << qsizetype(3) << complete
            << QByteArray("-ERR " + QByteArray(Pop3Reply::kMaxStatusLine - 5, 'x')) << QByteArray()
            << false;
        // Only "yyyyyy\r\n", 8 bytes, is kept. The rest of the long line and the ".." line are
        // dropped, and the "." line after them still ends the reply.
        QTest::newRow("the end is found after dropped data")
            << QByteArray("+OK\r\n" + QByteArray(5000, 'y') + "\r\n..\r\n.\r\n+OK next\r\n")
            << multi << qsizetype(8) << qsizetype(3) << complete << QByteArray("+OK")
            << QByteArray("yyyyyy\r\n") << true;
    }
    void replyLimits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, mode);
        QFETCH(qsizetype, keepBytes);
        QFETCH(qsizetype, maxLines);
        QFETCH(int, state);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, data);
        QFETCH(bool, truncated);
        // Whole, and in pieces of three bytes.
        for (const qsizetype piece : {bytes.size(), qsizetype(3)}) {
            ReplyReader reader;
            Pop3Reply reply;
            ReplyState got = ReplyState::Incomplete;
            // Appending stops at the first state other than Incomplete, so no bytes are fed after
            // a finished or refused reply.
            for (qsizetype at = 0; at < bytes.size() && got == ReplyState::Incomplete;
                 at += piece) {
                reader.append(bytes.mid(at, piece));
                // This overload of take applies the limits and returns a ReplyState, where the
                // two-argument form returns only whether a reply was taken.
                got = reader.take(ReplyMode(mode), ReplyLimits{keepBytes, maxLines}, &reply);
            }
            QCOMPARE(int(got), state);
            QCOMPARE(reply.statusLine, status);
            QCOMPARE(reply.data, data);
            QCOMPARE(reply.truncated, truncated);
        }
    }

    void multiLineReply()
    {
        ReplyReader reader;
        // The buffer holds two replies: a multi-line one and the single-line one after it.
        reader.append("+OK\r\nFrom: a\r\n..dot\r\n\r\n.\r\n+OK 1 2\r\n");
        Pop3Reply reply;
        QVERIFY(reader.take(ReplyMode::MultiLine, &reply));
        QVERIFY(reply.ok());
        // lines() splits the data without line ends, undoes dot-stuffing so "..dot" becomes
        // ".dot", and keeps the empty line as an empty entry. body() joins the same lines with a
        // CR LF after each.
        QCOMPARE(reply.lines(), (QList<QByteArray>{"From: a", ".dot", ""}));
        QCOMPARE(reply.body(), QByteArray("From: a\r\n.dot\r\n\r\n"));
        // What came after the reply is the next one.
        QVERIFY(reader.take(ReplyMode::SingleLine, &reply));
        QCOMPARE(reply.statusLine, QByteArray("+OK 1 2"));
        // Both replies have been taken, so a further take finds no reply.
        QVERIFY(!reader.take(ReplyMode::SingleLine, &reply));
    }

    void lowerCaseStatus()
    {
        ReplyReader reader;
        reader.append("+ok fine\r\n");
        Pop3Reply reply;
        QVERIFY(reader.take(ReplyMode::SingleLine, &reply));
        // ok() accepts the status word in lower case.
        QVERIFY(reply.ok());
    }
};

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication. The moc include is needed because a
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_Pop3Text)
#include "tst_pop3text.moc"
