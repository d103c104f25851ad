#include "FilterListApplier.h"

#include "FilterListFile.h"
#include "FilterListPath.h"
#include "FilterMatcher.h"
#include "Hourglass.h"

#include <QItemSelectionModel>

FilterListApplier::FilterListApplier(const QStringList &items, MessageListModel::Column column)
    : m_items(items), m_column(column)
{
}

QItemSelection FilterListApplier::matchingRows(const MessageListModel &model) const
{
    const FilterMatcher matcher(m_items);
    const QList<MessageRow> &rows = model.rows();
    const int lastColumn = model.columnCount() - 1;
    QItemSelection selection;
    // One range per run of adjacent matching rows.
    int runStart = -1;
    const int count = int(rows.size());
    for (int r = 0; r <= count; ++r) {
        const bool match =
            r < count && matcher.matches(MessageListModel::columnText(rows.at(r), m_column));
        if (match && runStart < 0) {
            runStart = r;
        } else if (!match && runStart >= 0) {
            selection.append(
                QItemSelectionRange(model.index(runStart, 0), model.index(r - 1, lastColumn)));
            runStart = -1;
        }
    }
    return selection;
}

void FilterListApplier::apply(QItemSelectionModel &selection) const
{
    const auto *model = qobject_cast<const MessageListModel *>(selection.model());
    Q_ASSERT(model);
    if (!model)
        return;
    // The ranges already span whole rows. Clearing first and then adding
    // them keeps this linear: ClearAndSelect over a selection of many
    // ranges, and the Rows flag, both cost time growing with the square of
    // the number of ranges.
    const QItemSelection rows = matchingRows(*model);
    selection.clearSelection();
    selection.select(rows, QItemSelectionModel::Select);
}

void ApplyFilterList(QWidget *parent, const QString &profile, const QString &suffix,
                     MessageListModel::Column column, QItemSelectionModel &selection)
{
    Hourglass hourglass;
    const QString path = FilterListPath(profile, suffix);
    const FilterListRead list = ReadFilterList(path);
    if (list.noFile())
        return;
    if (list.failed()) {
        hourglass.restore();
        ShowReadFailure(parent, list.failure, path);
        return;
    }
    FilterListApplier(list.items, column).apply(selection);
}
