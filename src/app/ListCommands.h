#pragma once
// Marking, selecting, sorting and finding rows of the message list: the
// main window's Toggle, Fetch, Delete, Find buttons, the Edit and Sort
// menus and their shortcuts, the column headers, the list's context menu,
// double-click, the space bar and the Delete key in the list.

#include <QObject>

#include <memory>

class Desktop;
class ListMarks;
class QAction;
class QContextMenuEvent;
struct AppServices;

class ListCommands : public QObject {
    Q_OBJECT
public:
    ListCommands(Desktop &desktop, AppServices &services);
    ~ListCommands() override;

    void ToggleSelectedMarks();
    void MarkSelectedForFetch();
    void MarkSelectedForDelete();
    void selectAll();
    // Orders the rows by the column with this number (0 "Toggle" to 5
    // "Size"), wherever the column stands on screen, and shows the order
    // in the column's header and the Sort menu.
    void sortBy(int column, Qt::SortOrder order = Qt::AscendingOrder);
    // A click on a column header or a column's Sort menu item: ascending,
    // or the other way round when the list is already sorted by that
    // column.
    void sortByHeader(int column);
    // Shows the find dialog modally over the main window.
    void find();

    // True when a menu item can be used: it is enabled, and so is every
    // menu it stands in. Its shortcut and the context menu obey the same.
    static bool available(const QAction *action);
    // Makes the first selected row (in the list's order) the current row
    // and scrolls it into view, so that what a command selected is what
    // the user sees; nothing when no row is selected.
    static void showFirstSelected(Desktop &desktop);
    // "8 rows selected", "1 row selected", for the status line.
    static QString rowsSelectedText(qint64 rows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shows the list's order in the column header and the Sort menu.
    void showOrder();
    // The Edit menu's row commands over the row under the pointer (or the
    // current row, from the keyboard).
    void showContextMenu(QContextMenuEvent *event, QObject *receiver);

    Desktop &m_desktop;
    AppServices &m_services;
    std::unique_ptr<ListMarks> m_marks;
};
