// Applying a filter list to the message rows, and the matcher behind it.

#include "FilterListApplier.h"
#include "FilterListFile.h"
#include "FilterListPath.h"
#include "FilterMatcher.h"
#include "ListRows.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"
#include "TextMatch.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QTest>

namespace {
const QString kProfile = QStringLiteral("Home");

// Five message rows with a selection model over them. Row 3 has an empty sender and subject, so a
// blank list item, which matches every non-empty text, never selects it.
struct Fixture {
    MessageListModel model;
    QItemSelectionModel selection{&model};

    Fixture()
    {
        // Each entry is a sender and subject pair. The trailing numbers are the row indexes that
        // the expected selections use.
        const char *const rows[][2] = {
            {"The SHOP <deals@shop.example>", "Special OFFERS today"}, // 0
            {"Alice <alice@example.org>", "You win"},                  // 1
            {"Bob <bob@example.net>", "Winner"},                       // 2
            {"", ""},                                                  // 3
            {"Carol <carol@example.com>", "Lunch"},                    // 4
        };
        // n is pre-incremented, so listedRow gets 1 to 5 as its first argument for rows 0 to 4.
        int n = 0;
        for (const auto &r : rows)
            model.appendRow(listedRow(++n, QString::fromUtf8(r[0]), QString::fromUtf8(r[1])));
    }

    // Clearing first makes the selection exactly the given rows. The Rows flag widens each
    // column-0 index to its whole row.
    void selectRows(const QList<int> &rows)
    {
        selection.clearSelection();
        for (int r : rows)
            selection.select(model.index(r, 0),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Walks the rows in model order, so the result is ascending whatever order the rows were
    // selected in. This lets it be compared with literal lists.
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (int r = 0; r < model.rowCount(); ++r) {
            if (selection.isRowSelected(r))
                rows << r;
        }
        return rows;
    }

    // Snapshot of every row's mark in row order, used to prove that applying a list leaves marks
    // alone.
    QStringList marks() const
    {
        QStringList out;
        for (const MessageRow &row : model.rows())
            out << row.mark;
        return out;
    }
};

// Writes the bytes exactly as given, with no text mode, so CRLF and lone LF endings reach the
// reader unchanged. A failing QVERIFY here returns only from this helper, after recording the
// failure.
void writeList(const QString &suffix, const QByteArray &bytes)
{
    const QString path = FilterListPath(kProfile, suffix);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The list the matcher must agree with: TextContains, item by item.
qsizetype firstMatchOneByOne(const QStringList &items, const QString &text)
{
    // Returns the index of the first item contained in the text, so an earlier item wins over a
    // later one. Returns -1 when the list is empty or nothing matches.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (TextContains(text, items[i]))
            return i;
    }
    return -1;
}
} // namespace

class TestFilterListApplier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and every data row, so no list file written by one case is
    // seen by the next.
    void init() { m_home.reset(new TempHome); }

    void selectsExactlyTheMatches_data();
    void selectsExactlyTheMatches();
    void missingFileKeepsSelection();
    void subjectAfterSenderReplacesSelection();
    void applyThenDeleteMarksExactlyTheMatches();
    void readFailureReportsAndKeepsSelection();
    void matcherAgreesWithTextContains();

private:
    std::unique_ptr<TempHome> m_home;
};

void TestFilterListApplier::selectsExactlyTheMatches_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QList<int>>("selected");

    const QString sender = kSenderListSuffix;
    const QString subject = kSubjectListSuffix;
    // "shop" is found in "The SHOP" and in "shop.example", so matching ignores case.
    QTest::newRow("shop in any case") << sender << QByteArray("shop\r\n") << QList<int>{0};
    QTest::newRow("offer in OFFERS") << subject << QByteArray("offer\r\n") << QList<int>{0};
    // " win" matches "You win", but not "Winner", which has no space before "Win".
    QTest::newRow("leading space counts") << subject << QByteArray(" win\r\n") << QList<int>{1};
    QTest::newRow("win without space") << subject << QByteArray("win\r\n") << QList<int>{1, 2};
    // The empty second line is an item in its own right. It selects every row whose sender is
    // non-empty, that is all but row 3.
    QTest::newRow("blank item: every non-empty text")
        << sender << QByteArray("nothing like it\r\n\r\n") << QList<int>{0, 1, 2, 4};
    // Row 0 matches all three items but is listed once. Rows 1, 2 and 4 match only "example" in
    // their addresses.
    QTest::newRow("row matching several items")
        << sender << QByteArray("deals\r\nshop\r\nexample\r\n") << QList<int>{0, 1, 2, 4};
    // "lunch" appears only in row 4's subject, so a sender list finds nothing.
    QTest::newRow("sender list tests senders only")
        << sender << QByteArray("lunch\r\n") << QList<int>{};
    // With a file that exists but is empty, the preselected rows 3 and 4 are cleared. A missing
    // file, by contrast, keeps them.
    QTest::newRow("empty file: nothing selected") << sender << QByteArray() << QList<int>{};
    QTest::newRow("lone LF endings") << sender << QByteArray("alice\nbob\n") << QList<int>{1, 2};
}

void TestFilterListApplier::selectsExactlyTheMatches()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, list);
    QFETCH(QList<int>, selected);
    writeList(suffix, list);
    Fixture f;
    // Row 3 is preselected and appears in no expected result. That shows the matches replace the
    // selection rather than extend it.
    f.selectRows({3, 4});
    const QStringList marks = f.marks();
    ScriptedPrompts prompts;

    // The column follows the suffix, so sender lists are tested against senders and subject lists
    // against subjects.
    const MessageListModel::Column column = suffix == kSenderListSuffix
                                                ? MessageListModel::SenderColumn
                                                : MessageListModel::SubjectColumn;
    ApplyFilterList(nullptr, kProfile, suffix, column, f.selection);

    QCOMPARE(f.selectedRows(), selected);
    // Applying a list only selects rows. Marks, the delete count and the override cursor must all
    // be as before.
    QCOMPARE(f.marks(), marks);
    QCOMPARE(f.model.deleteCount(), 0);
    QVERIFY(!QGuiApplication::overrideCursor());
    VERIFY_PROMPTS(prompts);
}

// init left no list file, so the preselected rows 1 and 3 must survive, with no prompt shown.
void TestFilterListApplier::missingFileKeepsSelection()
{
    Fixture f;
    f.selectRows({1, 3});
    ScriptedPrompts prompts;

    ApplyFilterList(nullptr, kProfile, kSenderListSuffix, MessageListModel::SenderColumn,
                    f.selection);

    QCOMPARE(f.selectedRows(), (QList<int>{1, 3}));
    QVERIFY(!QGuiApplication::overrideCursor());
    VERIFY_PROMPTS(prompts);
}

void TestFilterListApplier::subjectAfterSenderReplacesSelection()
{
    writeList(kSenderListSuffix, "alice\r\nbob\r\n");
    writeList(kSubjectListSuffix, "offer\r\n");
    Fixture f;

    ApplyFilterList(nullptr, kProfile, kSenderListSuffix, MessageListModel::SenderColumn,
                    f.selection);
    QCOMPARE(f.selectedRows(), (QList<int>{1, 2}));
    ApplyFilterList(nullptr, kProfile, kSubjectListSuffix, MessageListModel::SubjectColumn,
                    f.selection);
    // The subject list's single match, row 0, replaces the sender list's rows 1 and 2 instead of
    // adding to them.
    QCOMPARE(f.selectedRows(), QList<int>{0});
}

void TestFilterListApplier::applyThenDeleteMarksExactlyTheMatches()
{
    // "EXAMPLE.net" matches Bob's address despite the case difference. "shop" matches row 0.
    writeList(kSenderListSuffix, "EXAMPLE.net\r\nshop\r\n");
    Fixture f;
    // Row 4 is marked beforehand, so the counts below show the apply step leaves earlier marks in
    // place.
    f.model.setMark(4, kMarkDelete); // marked by hand before

    ApplyFilterList(nullptr, kProfile, kSenderListSuffix, MessageListModel::SenderColumn,
                    f.selection);
    // What Delete does: mark every selected row for deletion.
    for (const QModelIndex &index : f.selection.selectedRows())
        f.model.setMark(index.row(), kMarkDelete);

    // Rows 0 and 2 are marked by the loop above, and row 4 by hand. Rows 1 and 3 keep kMarkKeep,
    // hence counts of 3 and 2.
    QCOMPARE(f.marks(), (QStringList{kMarkDelete, kMarkKeep, kMarkDelete, kMarkKeep, kMarkDelete}));
    QCOMPARE(f.model.deleteCount(), 3);
    QCOMPARE(f.model.fetchCount(), 2);
}

void TestFilterListApplier::readFailureReportsAndKeepsSelection()
{
    // Skips on systems without procfs, where this unreadable file cannot be made.
    if (!QFileInfo(QStringLiteral("/proc/self/mem")).isFile())
        QSKIP("needs /proc/self/mem");
    const QString path = FilterListPath(kProfile, kSubjectListSuffix);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // An ordinary file whose every read fails, whoever runs the test.
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
    // The expected error number and description come from the reader itself, so the message check
    // holds whatever the platform reports.
    const FilterListRead expected = ReadFilterList(path);
    QVERIFY(expected.failed());
    Fixture f;
    f.selectRows({2});

    bool pointerNormalDuringBox = false;
    ScriptedPrompts prompts;
    // The lambda runs while the box is up. It records that the busy cursor was removed before the
    // error was shown, not only afterwards.
    prompts.expect(QStringLiteral("Error %1: %2\r\nUnable to access Home-Subject.dat.")
                       .arg(expected.failure.number)
                       .arg(expected.failure.description),
                   BoxIcon::Critical, BoxButtons::Ok, QStringLiteral("Error"), BoxAnswer::Ok,
                   [&] { pointerNormalDuringBox = !QGuiApplication::overrideCursor(); });

    ApplyFilterList(nullptr, kProfile, kSubjectListSuffix, MessageListModel::SubjectColumn,
                    f.selection);

    VERIFY_PROMPTS(prompts);
    QVERIFY(pointerNormalDuringBox);
    QVERIFY(!QGuiApplication::overrideCursor());
    // A failed read must leave the earlier selection of row 2 unchanged.
    QCOMPARE(f.selectedRows(), QList<int>{2});
}

void TestFilterListApplier::matcherAgreesWithTextContains()
{
    // Pieces that stress case folding: ASCII, the Kelvin sign (folds to k),
    // long s (to s), final sigma, sharp s and its capital, micro sign, the
    // ohm sign, dotted capital I, and Deseret letters (surrogate pairs).
    const QStringList pieces = {"k",
                                "K",
                                QStringLiteral("\u212A"),
                                "s",
                                "S",
                                QStringLiteral("\u017F"),
                                QStringLiteral("\u03C3"),
                                QStringLiteral("\u03C2"),
                                QStringLiteral("\u03A3"),
                                QStringLiteral("\u00DF"),
                                QStringLiteral("\u1E9E"),
                                QStringLiteral("\u00B5"),
                                QStringLiteral("\u03BC"),
                                QStringLiteral("\u2126"),
                                QStringLiteral("\u03C9"),
                                QStringLiteral("\u0130"),
                                "i",
                                "I",
                                QStringLiteral("\U00010400"),
                                QStringLiteral("\U00010428"),
                                " ",
                                "@",
                                "a",
                                "B",
                                "."};
    // A fixed seed gives the same texts and lists on every run, so a mismatch can be reproduced.
    QRandomGenerator random(20261215);
    const auto randomText = [&](int maxPieces) {
        QString text;
        // bounded(maxPieces + 1) yields 0 to maxPieces, so empty texts and empty items occur.
        const int n = random.bounded(maxPieces + 1);
        for (int i = 0; i < n; ++i)
            text += pieces[random.bounded(int(pieces.size()))];
        return text;
    };
    // Upper case, lower case or unchanged, each with one chance in three, so items differ in case
    // from the text they came from.
    const auto changeCase = [&](const QString &text) {
        switch (random.bounded(3)) {
        case 0:
            return text.toUpper();
        case 1:
            return text.toLower();
        default:
            return text;
        }
    };

    QStringList texts;
    // 400 texts of up to 12 pieces each. The Deseret pieces are two UTF-16 units, so sizes are in
    // code units.
    for (int i = 0; i < 400; ++i)
        texts << randomText(12);
    for (int round = 0; round < 200; ++round) {
        QStringList items;
        const int count = 1 + random.bounded(6);
        for (int i = 0; i < count; ++i) {
            // Half of the items are slices of a text, so real matches are common. The rest are
            // random and mostly miss.
            if (random.bounded(2)) {
                const QString &from = texts[random.bounded(int(texts.size()))];
                // start runs from 0 to the text's size, and the length from 0 to what remains. A
                // slice can therefore be empty or cut a surrogate pair in half.
                const int start = random.bounded(int(from.size()) + 1);
                items << changeCase(from.mid(start, random.bounded(int(from.size() - start) + 1)));
            } else {
                items << randomText(4);
            }
        }
        // One matcher per round is checked against all 400 texts. It must return the same index as
        // the item-by-item search, so the earliest matching item, not just any match.
        const FilterMatcher matcher(items);
        for (const QString &text : texts)
            QCOMPARE(matcher.firstMatch(text), firstMatchOneByOne(items, text));
    }
}

QTEST_MAIN(TestFilterListApplier)
#include "tst_filterlistapplier.moc"
