#include "ListCommands.h"

#include "AppServices.h"
#include "CommandState.h"
#include "Desktop.h"
#include "ListMarks.h"
#include "MessageListModel.h"
#include "frmSearch.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QToolButton>
#include <QTreeView>

ListCommands::ListCommands(Desktop &desktop, AppServices &services)
    : QObject(&desktop), m_desktop(desktop), m_services(services),
      m_marks(std::make_unique<ListMarks>(*desktop.messages, *desktop.ListView1->selectionModel()))
{
    Desktop &d = desktop;
    connect(d.cmdToggle, &QToolButton::clicked, this, &ListCommands::ToggleSelectedMarks);
    connect(d.mnuToggle, &QAction::triggered, this, &ListCommands::ToggleSelectedMarks);
    connect(d.cmdFetch, &QToolButton::clicked, this, &ListCommands::MarkSelectedForFetch);
    connect(d.mnuFetch, &QAction::triggered, this, &ListCommands::MarkSelectedForFetch);
    connect(d.cmdDelete, &QToolButton::clicked, this, &ListCommands::MarkSelectedForDelete);
    connect(d.mnuDelete, &QAction::triggered, this, &ListCommands::MarkSelectedForDelete);
    connect(d.mnuSelectAll, &QAction::triggered, this, &ListCommands::selectAll);
    connect(d.cmdFind, &QToolButton::clicked, this, &ListCommands::find);
    connect(d.mnuFind, &QAction::triggered, this, &ListCommands::find);

    const std::pair<QAction *, int> orders[] = {
        {d.mnuOrderbySender, MessageListModel::SenderColumn},
        {d.mnuOrderbySubject, MessageListModel::SubjectColumn},
        {d.mnuOrderbyDate, MessageListModel::ReceivedColumn},
        {d.mnuOrderbyPriority, MessageListModel::PriorityColumn},
        {d.mnuOrderbySize, MessageListModel::SizeColumn},
    };
    for (const auto &[action, column] : orders)
        connect(action, &QAction::triggered, this, [this, column = column] { sortBy(column); });
    // sectionClicked gives the logical index: the column's own number,
    // which stays the same when the user drags the columns around.
    connect(d.ListView1->header(), &QHeaderView::sectionClicked, this, &ListCommands::sortBy);

    // A double-click toggles the rows selected at that moment; the press
    // before it has already made a plainly clicked row the selection.
    connect(d.ListView1, &QAbstractItemView::doubleClicked, this,
            &ListCommands::ToggleSelectedMarks);
    d.ListView1->installEventFilter(this);
}

ListCommands::~ListCommands() = default;

bool ListCommands::eventFilter(QObject *watched, QEvent *event)
{
    // The space bar toggles; the list's own selection by Space is not
    // wanted on top of it. Every other key keeps its usual meaning.
    // The type is tested first: the list also sends events while the main
    // window is being taken down, when its members must not be read.
    if (event->type() == QEvent::KeyPress && watched == m_desktop.ListView1 &&
        static_cast<QKeyEvent *>(event)->text() == QLatin1String(" ")) {
        ToggleSelectedMarks();
        return true;
    }
    return QObject::eventFilter(watched, event);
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

void ListCommands::sortBy(int column)
{
    if (CommandState::sessionRunning(m_desktop))
        return; // the session fills and reads the rows where they stand
    m_desktop.messages->sortByColumn(column);
}

void ListCommands::find()
{
    frmSearch dialog(*m_desktop.messages, *m_desktop.ListView1->selectionModel(), &m_desktop);
    dialog.exec();
}
