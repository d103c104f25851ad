/*
 * Wires the Sender and Subject buttons and their Edit menu items to one routine that applies the
 * current profile's list to the view's selection, and the Setting menu items to modal list
 * editors. applyList passes the list's file suffix and column to ApplyFilterList, then reports the
 * outcome in the status bar.
 */
#include "FilterCommands.h"

#include "AppServices.h"
#include "CommandState.h"
#include "Desktop.h"
#include "FilterListApplier.h"
#include "FilterListEditor.h"
#include "FilterListPath.h"
#include "ListCommands.h"
#include "ProfileContext.h"

#include <QAction>
#include <QToolButton>
#include <QTreeView>

FilterCommands::FilterCommands(Desktop &desktop, AppServices &services)
    : QObject(&desktop), m_desktop(desktop), m_services(services)
{
    // The button and its menu item share one lambda, so both run the same applyList call.
    const auto applySenders = [this] {
        applyList(kSenderListSuffix, MessageListModel::SenderColumn);
    };
    const auto applySubjects = [this] {
        applyList(kSubjectListSuffix, MessageListModel::SubjectColumn);
    };
    connect(desktop.cmdSender, &QToolButton::clicked, this, applySenders);
    connect(desktop.mnuApplySenderList, &QAction::triggered, this, applySenders);
    connect(desktop.cmdSubject, &QToolButton::clicked, this, applySubjects);
    connect(desktop.mnuApplySubjectList, &QAction::triggered, this, applySubjects);

    connect(desktop.mnuSenderList, &QAction::triggered, this,
            [this] { editList(FilterListKind::senderList()); });
    connect(desktop.mnuSubjectList, &QAction::triggered, this,
            [this] { editList(FilterListKind::subjectList()); });
}

void FilterCommands::applyList(const QString &suffix, MessageListModel::Column column)
{
    // The name is used only in the status texts below.
    const QString name = column == MessageListModel::SenderColumn ? QStringLiteral("Sender List")
                                                                  : QStringLiteral("Subject List");
    // ApplyFilterList works on the view's selection model itself, so the rows are selected by the
    // time it returns.
    const FilterListOutcome outcome =
        ApplyFilterList(&m_desktop, m_services.profiles.CurrentProfile, suffix, column,
                        *m_desktop.ListView1->selectionModel());
    switch (outcome.kind) {
    case FilterListOutcome::Kind::NoFile:
        CommandState::showStatus(
            m_desktop,
            QStringLiteral("No %1 for profile %2").arg(name, m_services.profiles.CurrentProfile));
        break;
    case FilterListOutcome::Kind::Failed:
        break; // its box has said so
    case FilterListOutcome::Kind::Applied:
        // An items count of zero is reported as an empty list; otherwise the status gives the
        // number of rows selected.
        CommandState::showStatus(m_desktop,
                                 outcome.items == 0
                                     ? QStringLiteral("%1 is empty").arg(name)
                                     : name + QStringLiteral(": ") +
                                           ListCommands::rowsSelectedText(outcome.selectedRows));
        // Runs only after Applied, once the new selection is in place.
        ListCommands::showFirstSelected(m_desktop);
        break;
    }
}

void FilterCommands::editList(const FilterListKind &kind)
{
    // exec blocks until the editor closes, and the editor is destroyed as this method returns.
    FilterListEditor editor(kind, m_services.profiles.CurrentProfile, &m_desktop);
    editor.exec();
}
