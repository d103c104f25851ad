#pragma once
// Marking, selecting, sorting and finding rows of the message list: the
// main window's Toggle, Fetch, Delete, Find buttons, the Edit and Sort
// menus, the column headers, double-click and the space bar in the list.

#include <QObject>

#include <memory>

class Desktop;
class ListMarks;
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
    // "Size"), wherever the column stands on screen.
    void sortBy(int column);
    // Shows the find dialog modally over the main window.
    void find();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Desktop &m_desktop;
    AppServices &m_services;
    std::unique_ptr<ListMarks> m_marks;
};
