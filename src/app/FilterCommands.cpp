#include "FilterCommands.h"

#include "AppServices.h"
#include "Desktop.h"
#include "FilterListApplier.h"
#include "FilterListEditor.h"
#include "FilterListPath.h"
#include "ProfileContext.h"

#include <QAction>
#include <QToolButton>
#include <QTreeView>

FilterCommands::FilterCommands(Desktop &desktop, AppServices &services)
    : QObject(&desktop), m_desktop(desktop), m_services(services)
{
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
    ApplyFilterList(&m_desktop, m_services.profiles.CurrentProfile, suffix, column,
                    *m_desktop.ListView1->selectionModel());
}

void FilterCommands::editList(const FilterListKind &kind)
{
    FilterListEditor editor(kind, m_services.profiles.CurrentProfile, &m_desktop);
    editor.exec();
}
