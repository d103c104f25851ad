#pragma once
// Applying a filter list: selects exactly the message rows whose sender (or
// subject) contains an item of the list, and nothing else. Marks and
// counters are left alone; the user marks the selection afterwards.

#include "MessageListModel.h"

#include <QItemSelection>
#include <QStringList>

class QItemSelectionModel;
class QWidget;

class FilterListApplier {
public:
    FilterListApplier(const QStringList &items, MessageListModel::Column column);

    // The matching rows of model in their current order, as whole-row ranges.
    QItemSelection matchingRows(const MessageListModel &model) const;
    // Replaces the selection of selection.model() (a MessageListModel) by the
    // matching rows, in one step.
    void apply(QItemSelectionModel &selection) const;

private:
    QStringList m_items;
    MessageListModel::Column m_column;
};

// How applying a list went, for the caller to say.
struct FilterListOutcome {
    enum class Kind {
        NoFile,  // the profile has no such list: nothing changed
        Failed,  // the file could not be read (reported): nothing changed
        Applied, // the selection is the matching rows
    };
    Kind kind = Kind::NoFile;
    qsizetype items = 0;     // Applied: the items of the list
    qint64 selectedRows = 0; // Applied: the rows selected
};

// Reads the profile's list with the given suffix and applies it to the
// rows of selection.model(), a MessageListModel. No file: nothing changes.
// A file that cannot be read: the read-failure box, selection unchanged.
// The busy pointer shows while it works and is gone before any box.
FilterListOutcome ApplyFilterList(QWidget *parent, const QString &profile, const QString &suffix,
                                  MessageListModel::Column column, QItemSelectionModel &selection);
