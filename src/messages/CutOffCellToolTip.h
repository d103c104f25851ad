#pragma once
// The message list's cells as the view draws them, and one thing more: a
// cell whose column is too narrow for its text shows the whole text as
// its tooltip, and a cell that shows less than its value (a sender's name,
// a short date) shows the value the model gives as its tooltip. A cell
// that shows everything has none.

#include <QStyledItemDelegate>

class CutOffCellToolTip : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // True when the cell at option.rect cannot show the whole of its text.
    bool isCutOff(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};
