#pragma once
// The mark operations on the selected rows of the message list (toggle,
// keep, delete) and select-all. Works on the list's model and selection
// model only, so it runs and is tested without a window.

#include "MessageListModel.h"

#include <vector>

class QItemSelectionModel;

class ListMarks {
public:
    ListMarks(MessageListModel &model, QItemSelectionModel &selection)
        : m_model(model), m_selection(selection)
    {
    }

    // Each visits the selected rows first to last: Toggle swaps every
    // row's mark by itself, Fetch sets "Mark", Delete sets "Unmark".
    void ToggleSelectedMarks();
    void MarkSelectedForFetch();
    void MarkSelectedForDelete();
    // Selects every row; marks and counters stay.
    void selectAll();

    // One flag per row of the model: set when any column of the row is
    // selected. Built from the selection's ranges, not row by row.
    static std::vector<char> selectedRows(const QItemSelectionModel &selection, int rowCount);

private:
    void change(MessageListModel::MarkChange change);

    MessageListModel &m_model;
    QItemSelectionModel &m_selection;
};
