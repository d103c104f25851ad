#include "ListCommands.h"

#include "AppServices.h"
#include "CommandState.h"
#include "Desktop.h"
#include "ListMarks.h"
#include "MessageListModel.h"
#include "frmSearch.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>

namespace {
// The Sort menu's column items, each with the column it orders by.
const std::pair<QAction * Desktop::*, int> kOrderItems[] = {
    {&Desktop::mnuOrderbySender, MessageListModel::SenderColumn},
    {&Desktop::mnuOrderbySubject, MessageListModel::SubjectColumn},
    {&Desktop::mnuOrderbyDate, MessageListModel::ReceivedColumn},
    {&Desktop::mnuOrderbyPriority, MessageListModel::PriorityColumn},
    {&Desktop::mnuOrderbySize, MessageListModel::SizeColumn},
    {&Desktop::mnuOrderbyJunk, MessageListModel::JunkColumn},
};
} // namespace

ListCommands::ListCommands(Desktop &desktop, AppServices &services)
    : QObject(&desktop), m_desktop(desktop), m_services(services),
      m_marks(std::make_unique<ListMarks>(*desktop.messages, *desktop.ListView1->selectionModel()))
{
    Desktop &d = desktop;
    connect(d.cmdToggle, &QToolButton::clicked, this, &ListCommands::ToggleSelectedMarks);
    connect(d.cmdFetch, &QToolButton::clicked, this, &ListCommands::MarkSelectedForFetch);
    connect(d.cmdDelete, &QToolButton::clicked, this, &ListCommands::MarkSelectedForDelete);
    connect(d.cmdFind, &QToolButton::clicked, this, &ListCommands::find);
    // The items run only when they could be chosen from their menu: the
    // Delete key and the context menu reach them from outside it.
    const auto onItem = [this](QAction *action, auto command) {
        connect(action, &QAction::triggered, this, [this, action, command] {
            if (available(action))
                command();
        });
    };
    onItem(d.mnuToggle, [this] { ToggleSelectedMarks(); });
    onItem(d.mnuFetch, [this] { MarkSelectedForFetch(); });
    onItem(d.mnuDelete, [this] { MarkSelectedForDelete(); });
    onItem(d.mnuSelectAll, [this] { selectAll(); });
    onItem(d.mnuFind, [this] { find(); });

    for (const auto &[item, column] : kOrderItems)
        onItem(d.*item, [this, column = column] { sortByHeader(column); });
    // Where no column is sorted yet, a direction orders by date: the order
    // in which mail is read.
    const auto direction = [this](Qt::SortOrder order) {
        const int column = m_desktop.messages->sortColumn();
        sortBy(column >= 0 ? column : int(MessageListModel::ReceivedColumn), order);
    };
    onItem(d.mnuSortAscending, [direction] { direction(Qt::AscendingOrder); });
    onItem(d.mnuSortDescending, [direction] { direction(Qt::DescendingOrder); });
    // sectionClicked gives the logical index: the column's own number,
    // which stays the same when the user drags the columns around.
    connect(d.ListView1->header(), &QHeaderView::sectionClicked, this, &ListCommands::sortByHeader);
    // Emptying the list ends its order.
    connect(d.messages, &QAbstractItemModel::modelReset, this, [this] {
        m_desktop.ListView1->header()->setSortIndicator(-1, Qt::AscendingOrder);
        showOrder();
    });
    showOrder();

    // A double-click toggles the rows selected at that moment; the press
    // before it has already made a plainly clicked row the selection.
    connect(d.ListView1, &QAbstractItemView::doubleClicked, this,
            &ListCommands::ToggleSelectedMarks);
    d.ListView1->installEventFilter(this);
    d.ListView1->viewport()->installEventFilter(this);
}

ListCommands::~ListCommands() = default;

bool ListCommands::available(const QAction *action)
{
    if (!action || !action->isEnabled())
        return false;
    for (const QObject *owner : action->associatedObjects()) {
        if (const auto *menu = qobject_cast<const QMenu *>(owner);
            menu && menu->menuAction() != action && !available(menu->menuAction()))
            return false;
    }
    return true;
}

bool ListCommands::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested first: the list also sends events while the main
    // window is being taken down, when its members must not be read.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ContextMenu)
        return QObject::eventFilter(watched, event);
    QTreeView *list = m_desktop.ListView1;
    if (type == QEvent::ContextMenu && (watched == list || watched == list->viewport())) {
        showContextMenu(static_cast<QContextMenuEvent *>(event), watched);
        return true;
    }
    if (type == QEvent::KeyPress && watched == list) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The space bar toggles; the list's own selection by Space is not
        // wanted on top of it.
        if (key->text() == QLatin1String(" ")) {
            ToggleSelectedMarks();
            return true;
        }
        // Shift+F10 asks for the context menu, as the menu key does.
        if (key->key() == Qt::Key_F10 &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
            QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(),
                                      list->mapToGlobal(QPoint()));
            showContextMenu(&request, list);
            return true;
        }
        // Delete marks the selected rows for deletion, as the Edit menu's
        // Delete does (and only when that could be chosen).
        if (key->key() == Qt::Key_Delete &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            m_desktop.mnuDelete->trigger();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ListCommands::showContextMenu(QContextMenuEvent *event, QObject *receiver)
{
    Desktop &d = m_desktop;
    QTreeView *list = d.ListView1;
    if (!available(d.mnuEdit->menuAction()))
        return;
    QModelIndex row;
    QPoint at; // in the list's viewport
    if (event->reason() == QContextMenuEvent::Mouse) {
        at = receiver == list ? list->viewport()->mapFrom(list, event->pos()) : event->pos();
        row = list->indexAt(at);
    } else {
        row = list->currentIndex();
        at = list->visualRect(row).center();
    }
    if (!row.isValid())
        return;
    // A row outside the selection becomes the selection, as a click makes it.
    QItemSelectionModel *selection = list->selectionModel();
    if (!selection->isRowSelected(row.row(), {}))
        selection->setCurrentIndex(row,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QMenu menu(list);
    menu.setObjectName(QStringLiteral("mnuListContext"));
    menu.addActions({d.mnuToggle, d.mnuFetch, d.mnuDelete, d.mnuMarkSuggested, d.mnuTrustSender});
    menu.addSeparator();
    menu.addActions({d.mnuSelectAll, d.mnuFind});
    menu.exec(list->viewport()->mapToGlobal(at));
}

void ListCommands::ToggleSelectedMarks()
{
    // The space bar and a double-click reach here without a command that
    // a running session could disable.
    if (CommandState::sessionRunning(m_desktop))
        return;
    m_marks->ToggleSelectedMarks();
}

void ListCommands::MarkSelectedForFetch()
{
    m_marks->MarkSelectedForFetch();
}

void ListCommands::MarkSelectedForDelete()
{
    m_marks->MarkSelectedForDelete();
}

void ListCommands::selectAll()
{
    m_marks->selectAll();
}

void ListCommands::sortBy(int column, Qt::SortOrder order)
{
    if (CommandState::sessionRunning(m_desktop))
        return; // the session fills and reads the rows where they stand
    m_desktop.messages->sortByColumn(column, order);
    showOrder();
    showFirstSelected(m_desktop);
}

void ListCommands::sortByHeader(int column)
{
    const MessageListModel &model = *m_desktop.messages;
    // Like the Sort menu: only while the list can be sorted. The marks
    // column has nothing to order by.
    if (!available(m_desktop.mnuSort->menuAction()) || column == MessageListModel::ToggleColumn) {
        // The header has turned its arrow already; it shows the list's order.
        showOrder();
        return;
    }
    const bool again = model.sortColumn() == column && model.sortOrder() == Qt::AscendingOrder;
    sortBy(column, again ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void ListCommands::showOrder()
{
    Desktop &d = m_desktop;
    const int column = d.messages->sortColumn();
    const Qt::SortOrder order = d.messages->sortOrder();
    d.ListView1->header()->setSortIndicator(column, order);
    for (const auto &[item, itsColumn] : kOrderItems)
        (d.*item)->setChecked(itsColumn == column);
    d.mnuSortAscending->setChecked(column >= 0 && order == Qt::AscendingOrder);
    d.mnuSortDescending->setChecked(column >= 0 && order == Qt::DescendingOrder);
}

void ListCommands::showFirstSelected(Desktop &desktop)
{
    QTreeView *list = desktop.ListView1;
    QItemSelectionModel *selection = list->selectionModel();
    int first = -1;
    for (const QItemSelectionRange &range : selection->selection())
        if (range.isValid() && (first < 0 || range.top() < first))
            first = range.top();
    if (first < 0)
        return;
    const QModelIndex current = list->currentIndex();
    const QModelIndex row =
        desktop.messages->index(first, current.isValid() ? current.column() : 0);
    selection->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
    list->scrollTo(row);
}

QString ListCommands::rowsSelectedText(qint64 rows)
{
    return rows == 1 ? QStringLiteral("1 row selected")
                     : QStringLiteral("%1 rows selected").arg(rows);
}

void ListCommands::find()
{
    frmSearch dialog(*m_desktop.messages, *m_desktop.ListView1->selectionModel(), &m_desktop);
    if (dialog.exec() != QDialog::Accepted || dialog.foundRows() < 0)
        return;
    CommandState::showStatus(m_desktop,
                             QStringLiteral("Find: ") + rowsSelectedText(dialog.foundRows()));
    showFirstSelected(m_desktop);
}
