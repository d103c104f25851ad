// What the list tells the junk filter: a row as a message (the pane's
// "no text" line is not the message's text), and what a deletion run
// teaches: only a committed run, only the rows it really deleted as junk
// (not those gone or refused), the unmarked rows as good.

#include "JunkRows.h"

#include <QTest>

namespace {
// Builds listed row n with key "S<n>", uid "uid-<n>" and size 1000+n. For row 1 this gives the
// message key "uid:uid-1" and 1001 octets, which messageOfARow expects. marked picks kMarkDelete,
// else kMarkKeep.
MessageRow row(int n, bool marked)
{
    MessageRow r;
    r.key = QStringLiteral("S%1").arg(n);
    r.mark = marked ? kMarkDelete : kMarkKeep;
    r.sender = QStringLiteral("Sender %1 <s%1@example.org>").arg(n);
    r.subject = QStringLiteral("Message %1").arg(n);
    r.uid = QStringLiteral("uid-%1").arg(n);
    r.octets = 1000 + n;
    return r;
}

// Reduces messages to their subjects in the order given, so a run's deleted and kept lists compare
// as plain string lists.
QStringList subjects(const QList<JunkMessage> &messages)
{
    QStringList out;
    for (const JunkMessage &m : messages)
        out << m.subject;
    return out;
}
} // namespace

class tst_JunkRows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messageOfARow_data()
    {
        QTest::addColumn<QByteArray>("preview");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("noText");
        QTest::newRow("text") << QByteArray("Hello there") << "Hello there" << false;
        QTest::newRow("the pane's line, several lines")
            << QByteArray("No text in the first 40 lines of this message.") << QString() << true;
        QTest::newRow("the pane's line, one line")
            << QByteArray("No text in the first line of this message.") << QString() << true;
        // Only the pane's own line counts as no text. The same words followed by more stay the
        // message's text, with noTextInFirstLines false.
        QTest::newRow("a message that says it")
            << QByteArray("No text in the first 40 lines of this message. Really.")
            << "No text in the first 40 lines of this message. Really." << false;
        // An empty preview is neither text nor the pane's line: the text is empty and noText stays
        // false.
        QTest::newRow("no preview fetched") << QByteArray() << QString() << false;
    }
    void messageOfARow()
    {
        QFETCH(QByteArray, preview);
        QFETCH(QString, text);
        QFETCH(bool, noText);
        MessageRow r = row(1, false);
        r.preview = preview;
        const JunkMessage m = JunkRows::messageOf(r);
        QCOMPARE(m.preview, text);
        QCOMPARE(m.noTextInFirstLines, noText);
        QCOMPARE(m.key, QStringLiteral("uid:uid-1"));
        // row() sets no Message-ID, so the message has none.
        QVERIFY(!m.hasMessageId);
        QCOMPARE(m.octets, 1001);
    }

    void whatARunTeaches_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QStringList>("kept");
        // Rows 1 to 3 are marked, but 2 is in notFound and 3 in refused, so only row 1 counts as
        // deleted. The unmarked rows 4 and 5 are kept. When the run is not committed, both lists
        // are empty.
        QTest::newRow("committed")
            << true << QStringList{"Message 1"} << QStringList{"Message 4", "Message 5"};
        QTest::newRow("not committed") << false << QStringList{} << QStringList{};
    }
    void whatARunTeaches()
    {
        QFETCH(bool, committed);
        QFETCH(QStringList, deleted);
        QFETCH(QStringList, kept);
        // 1 deleted, 2 gone from the server, 3 refused, 4 and 5 left.
        const QList<MessageRow> listed = {row(1, true), row(2, true), row(3, true), row(4, false),
                                          row(5, false)};
        DeletionResult result;
        result.committed = committed;
        result.notFound = {listed[1]};
        result.refused = {listed[2]};
        // A fixed UTC instant, expected back unchanged as completedAt.
        const QDateTime at(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
        const JunkCompletedRun run = JunkRows::completedRun(listed, result, at);
        QCOMPARE(subjects(run.deleted), deleted);
        QCOMPARE(subjects(run.kept), kept);
        QCOMPARE(run.completedAt, at);
    }
};

QTEST_GUILESS_MAIN(tst_JunkRows)
#include "tst_junkrows.moc"
