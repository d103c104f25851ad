/*
 * Applies a filter list to the message list. ApplyFilterList finds the profile's list file and
 * reads it. A missing file returns at once. A read failure is reported with the busy pointer
 * already restored. Otherwise FilterListApplier builds one matcher from the items, collects the
 * rows whose chosen column matches, and swaps the selection for those rows. The row count in the
 * outcome is summed from the resulting selection.
 */
#include "FilterListApplier.h"

#include "FilterListFile.h"
#include "FilterListPath.h"
#include "FilterMatcher.h"
#include "Hourglass.h"
#include "RowFinder.h"

#include <QItemSelectionModel>

FilterListApplier::FilterListApplier(const QStringList &items, MessageListModel::Column column)
    : m_items(items), m_column(column)
{
}

QItemSelection FilterListApplier::matchingRows(const MessageListModel &model) const
{
    // The matcher is built once per call and then used for every row.
    const FilterMatcher matcher(m_items);
    return RowFinder::rowsWhere(model, [&](const MessageRow &row) {
        return matcher.matches(MessageListModel::columnText(row, m_column));
    });
}

void FilterListApplier::apply(QItemSelectionModel &selection) const
{
    // If the selection belongs to some other model, debug builds assert and release builds leave
    // the selection unchanged.
    const auto *model = qobject_cast<const MessageListModel *>(selection.model());
    Q_ASSERT(model);
    if (!model)
        return;
    RowFinder::selectOnly(selection, matchingRows(*model));
}

FilterListOutcome ApplyFilterList(QWidget *parent, const QString &profile, const QString &suffix,
                                  MessageListModel::Column column, QItemSelectionModel &selection)
{
    using Kind = FilterListOutcome::Kind;
    // The busy pointer stays up for the read and the selection, and is restored before any message
    // box.
    Hourglass hourglass;
    const QString path = FilterListPath(profile, suffix);
    const FilterListRead list = ReadFilterList(path);
    // A missing file is checked before a failed read, so it produces no message.
    if (list.noFile())
        return {Kind::NoFile};
    if (list.failed()) {
        hourglass.restore();
        ShowReadFailure(parent, list.failure, path);
        return {Kind::Failed};
    }
    FilterListApplier(list.items, column).apply(selection);
    qint64 selected = 0;
    // The rows are counted from the selection as it now stands. For example, ranges covering rows
    // 2–4 and row 7 give 3 + 1 = 4.
    for (const QItemSelectionRange &range : selection.selection())
        selected += range.height();
    return {Kind::Applied, list.items.size(), selected};
}
