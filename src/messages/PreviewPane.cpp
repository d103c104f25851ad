/*
 * Shows the preview bytes of one list row as read-only text. It works out the row again after any
 * selection, current-row or model change that could move or alter it. Each refresh rereads that
 * row and replaces the text only when the bytes differ.
 */
#include "PreviewPane.h"

#include "MessageListModel.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

PreviewPane::PreviewPane(QAbstractItemView &list, MessageListModel &messages, QWidget *parent)
    : QPlainTextEdit(parent), m_list(list), m_messages(messages)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAccessibleName(QStringLiteral("Preview"));

    QItemSelectionModel *selection = list.selectionModel();
    connect(selection, &QItemSelectionModel::currentChanged, this, &PreviewPane::refresh);
    connect(selection, &QItemSelectionModel::selectionChanged, this, &PreviewPane::refresh);
    connect(&messages, &QAbstractItemModel::dataChanged, this, &PreviewPane::refresh);
    connect(&messages, &QAbstractItemModel::modelReset, this, &PreviewPane::refresh);
    connect(&messages, &QAbstractItemModel::layoutChanged, this, &PreviewPane::refresh);
    connect(&messages, &QAbstractItemModel::rowsRemoved, this, &PreviewPane::refresh);
}

// Rows are chosen by number only. With no selected current row, the smallest top of any selected
// range wins, so a range starting at row 3 beats one starting at 7.
int PreviewPane::shownRow() const
{
    const QItemSelectionModel *selection = m_list.selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    int first = -1;
    for (const QItemSelectionRange &range : selection->selection())
        if (first < 0 || range.top() < first)
            first = range.top();
    return first;
}

void PreviewPane::refresh()
{
    const int row = shownRow();
    // Positions at or past rowCount, which counts only shown rows, yield an empty preview and so
    // clear the pane.
    const QByteArray preview =
        row >= 0 && row < m_messages.rowCount() ? m_messages.row(row).preview : QByteArray();
    // Rows are updated one by one during a session: only a change of the
    // text shown lays the pane out again.
    if (preview == m_shown)
        return;
    m_shown = preview;
    setPlainText(QString::fromUtf8(preview));
}
