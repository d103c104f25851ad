// The list model on its own: the mark images, rows appended after a sort,
// and the selected-row flags the mark commands work from.

#include "ListMarks.h"
#include "ListRows.h"
#include "MarkImages.h"
#include "MessageListModel.h"
#include "RowFinder.h"

#include <QImage>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QTest>

namespace {
MessageRow row(int n, const QString &subject)
{
    return listedRow(n, QString(), subject);
}
} // namespace

class TestMessageList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void markImages_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<int>("size");
        QTest::addColumn<qreal>("scale");
        for (const QString &mark : {kMarkKeep, kMarkDelete})
            for (const auto &[size, scale] : {std::pair{16, 1.0}, {16, 2.0}, {48, 1.0}})
                QTest::addRow("%s %d@%gx", qPrintable(mark), size, scale)
                    << mark << size << qreal(scale);
    }
    void markImages()
    {
        QFETCH(QString, mark);
        QFETCH(int, size);
        QFETCH(qreal, scale);
        const QPixmap pm = MarkImages::icon(mark).pixmap(QSize(size, size), scale);
        // Drawn at the device's pixels, not scaled up from a small image.
        QCOMPARE(pm.size(), QSize(size, size) * scale);
        const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
        const int s = img.width();
        const bool keep = mark == kMarkKeep;
        // Transparent corners, a white centre, the disc's colour beside it.
        QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(img.pixel(s - 1, s - 1)), 0);
        QCOMPARE(img.pixelColor(s / 2, s / 2), QColor(Qt::white));
        const QColor side = img.pixelColor(s / 4, s * 3 / 4); // in the disc, off the sign
        QVERIFY2(keep ? side.blue() > 150 && side.red() < 100
                      : side.red() > 150 && side.blue() < 100,
                 qPrintable(side.name()));
        // Plus or bar: above the centre is white only for the plus.
        const QColor above = img.pixelColor(s / 2, s / 2 - s / 5);
        QCOMPARE(above == QColor(Qt::white), keep);
    }

    void decorationOnlyInTheToggleColumn()
    {
        MessageListModel m;
        m.appendRow(row(1, QStringLiteral("a")));
        QVERIFY(!m.index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        for (int c = 1; c < MessageListModel::ColumnCount; ++c)
            QVERIFY(!m.index(0, c).data(Qt::DecorationRole).isValid());
        QVERIFY(MarkImages::icon(QStringLiteral("mark")).isNull()); // marks compare exactly
    }

    // Rows that a later retrieval adds go to the end in the order they
    // come; the list is ordered again only when the user sorts again.
    void rowsAppendedAfterASortGoToTheEnd()
    {
        MessageListModel m;
        m.appendRow(row(1, QStringLiteral("b")));
        m.appendRow(row(2, QStringLiteral("a")));
        m.sortByColumn(MessageListModel::SubjectColumn);
        QCOMPARE(rowKeys(m), QStringLiteral("S2 S1"));
        m.appendRow(row(3, QString()));
        m.updateRow(2, row(3, QStringLiteral("0")));
        QCOMPARE(rowKeys(m), QStringLiteral("S2 S1 S3"));
        m.sortByColumn(MessageListModel::SubjectColumn);
        QCOMPARE(rowKeys(m), QStringLiteral("S3 S2 S1"));
    }

    void selectedRowsFromOverlappingAndPartialRanges()
    {
        MessageListModel m;
        for (int n = 1; n <= 6; ++n)
            m.appendRow(row(n, QString()));
        QItemSelectionModel sel(&m);
        sel.select(QItemSelection(m.index(0, 2), m.index(1, 2)), QItemSelectionModel::Select);
        sel.select(QItemSelection(m.index(1, 0), m.index(1, 5)), QItemSelectionModel::Select);
        sel.select(m.index(4, 3), QItemSelectionModel::Select);
        const std::vector<char> flags = ListMarks::selectedRows(sel, m.rowCount());
        QCOMPARE(flags, (std::vector<char>{1, 1, 0, 0, 1, 0}));

        RowFinder::selectOnly(sel, QItemSelection(m.index(5, 0), m.index(5, 5)));
        QCOMPARE(ListMarks::selectedRows(sel, m.rowCount()), (std::vector<char>{0, 0, 0, 0, 0, 1}));
        RowFinder::selectOnly(sel, QItemSelection());
        QVERIFY(!sel.hasSelection());
    }
};

QTEST_MAIN(TestMessageList)
#include "tst_messagelist.moc"
