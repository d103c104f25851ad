// The preview pane follows the list: the selected row's preview as plain
// text, through sorting, row updates and a cleared list.

#include "ListRows.h"
#include "MessageListModel.h"
#include "PreviewPane.h"

#include <QItemSelectionModel>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {
// Builds a listed row whose second field is left empty and whose preview holds the given raw
// bytes.
MessageRow rowWithPreview(int n, const QString &subject, const QByteArray &preview)
{
    MessageRow row = listedRow(n, QString(), subject);
    row.preview = preview;
    return row;
}

// Members are destroyed in reverse order, so the pane goes before the list and model it was given.
struct PaneFixture {
    MessageListModel model;
    QTreeView list;
    std::unique_ptr<PreviewPane> pane;

    PaneFixture()
    {
        list.setModel(&model);
        list.setSelectionBehavior(QAbstractItemView::SelectRows);
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The pane is made only after the list has its model and selection settings.
        pane = std::make_unique<PreviewPane>(list, model);
        // The subjects c, a, b are out of order, so a subject sort moves row 0 to the end.
        model.appendRow(rowWithPreview(1, QStringLiteral("c"), "First message"));
        model.appendRow(rowWithPreview(2, QStringLiteral("a"), "<b>Second</b> &amp; more"));
        // The escaped bytes are UTF-8; the test expects the pane to decode them.
        model.appendRow(rowWithPreview(3, QStringLiteral("b"),
                                       "Dritte Nachricht: Gr\xc3\xbc\xc3\x9f"
                                       "e"));
    }
    // Column 1 with the Rows flag selects the whole row; ClearAndSelect replaces the selection,
    // Select adds to it, Deselect removes from it.
    void click(int row,
               QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect)
    {
        list.selectionModel()->setCurrentIndex(model.index(row, 1),
                                               flags | QItemSelectionModel::Rows);
    }
    QString shown() const { return pane->toPlainText(); }
};
} // namespace

class tst_PreviewPane : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheSelection()
    {
        PaneFixture f;
        QCOMPARE(f.shown(), QString());
        f.click(2);
        QCOMPARE(f.shown(), QString::fromUtf8("Dritte Nachricht: Grüße"));
        // Shown as it stands: markup in a preview is text.
        f.click(1);
        QCOMPARE(f.shown(), QStringLiteral("<b>Second</b> &amp; more"));
        QVERIFY(f.pane->isReadOnly());
        // Several rows: the current one; when it is deselected, the first.
        f.click(0, QItemSelectionModel::Select);
        QCOMPARE(f.shown(), QStringLiteral("First message"));
        f.click(0, QItemSelectionModel::Deselect);
        QCOMPARE(f.shown(), QStringLiteral("<b>Second</b> &amp; more"));
        f.list.clearSelection();
        QCOMPARE(f.shown(), QString());
    }

    void followsTheRowThroughSortAndUpdates()
    {
        PaneFixture f;
        f.click(0);
        // The order c, a, b becomes a, b, c, so the clicked row 0 is now row 2.
        f.model.sortByColumn(MessageListModel::SubjectColumn); // row 0 moves to the end
        QCOMPARE(f.pane->shownRow(), 2);
        QCOMPARE(f.shown(), QStringLiteral("First message"));
        MessageRow changed = f.model.row(2);
        changed.preview = "Updated";
        // Changing the shown row refreshes the pane without a new click.
        f.model.updateRow(2, changed);
        QCOMPARE(f.shown(), QStringLiteral("Updated"));
        f.model.clear();
        QCOMPARE(f.shown(), QString());
    }
};

// QTEST_MAIN makes the application object that the widgets need.
QTEST_MAIN(tst_PreviewPane)
#include "tst_previewpane.moc"
