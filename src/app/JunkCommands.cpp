#include "JunkCommands.h"

#include "ElidedLabelText.h"

#include "AppServices.h"
#include "DeletionRun.h"
#include "Desktop.h"
#include "JunkConstants.h"
#include "JunkRows.h"
#include "ListCommands.h"
#include "MessageBox.h"
#include "MessageListModel.h"
#include "PreviewPane.h"
#include "ProfileContext.h"
#include "frmDeletedMessages.h"

#include <QAction>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTreeView>

JunkCommands::JunkCommands(Desktop &desktop, AppServices &services)
    : QObject(&desktop), m_desktop(desktop), m_services(services), m_junk(services.profiles)
{
    Desktop &d = desktop;
    // Each row is scored from memory once it is listed or updated, a few
    // milliseconds' worth at a time whenever the window has time.
    d.messages->setScorer([this](MessageRow &row) { m_junk.scoreRow(row); });
    connect(d.mnuMarkSuggested, &QAction::triggered, this, [this] {
        if (ListCommands::available(m_desktop.mnuMarkSuggested))
            markSuggested();
    });
    connect(d.mnuDeletedMessages, &QAction::triggered, this, [this] {
        if (ListCommands::available(m_desktop.mnuDeletedMessages))
            showDeletedMessages();
    });

    // The reasons line follows the row the preview pane shows.
    QItemSelectionModel *selection = d.ListView1->selectionModel();
    connect(selection, &QItemSelectionModel::currentChanged, this, &JunkCommands::showReasons);
    connect(selection, &QItemSelectionModel::selectionChanged, this, &JunkCommands::showReasons);
    connect(d.messages, &QAbstractItemModel::modelReset, this, &JunkCommands::showReasons);
    connect(d.messages, &QAbstractItemModel::layoutChanged, this, &JunkCommands::showReasons);
    connect(d.messages, &QAbstractItemModel::dataChanged, this, &JunkCommands::showReasons);
    m_reasonsLine = new ElidedLabelText(d.lblJunkReasons);
    showReasons();
}

JunkCommands::~JunkCommands() = default;

void JunkCommands::prepare()
{
    m_junk.retryWhenBusy();
    m_junk.database();
    tellProblems();
}

void JunkCommands::markSuggested()
{
    MessageListModel &messages = *m_desktop.messages;
    messages.changeMarks(messages.suggestedRows(), MessageListModel::MarkChange::Delete);
}

void JunkCommands::showDeletedMessages()
{
    bool changed = false;
    {
        frmDeletedMessages window(m_junk, &m_desktop);
        window.exec();
        changed = window.learningChanged();
    }
    if (m_desktop.closing())
        return;
    if (changed)
        rescore();
    tellProblems();
}

void JunkCommands::learnFromRun(const QList<MessageRow> &listed, const DeletionResult &result)
{
    // Only a run the server committed says what the user decided: a
    // stopped or failed run, or one whose QUIT went unanswered, teaches
    // nothing.
    if (!result.committed)
        return;
    m_junk.learnRun(JunkRows::completedRun(listed, result, QDateTime::currentDateTimeUtc()));
    rescore();
    showProgress();
}

void JunkCommands::showProgress()
{
    // Before a profile is chosen there is nothing to say.
    const QString text = m_services.profiles.CurrentProfile.isEmpty()
                             ? QString()
                             : JunkRows::progressText(m_junk.progress());
    QLabel *panel = m_desktop.lblJunkLearning;
    panel->setText(text);
    // As wide as its text needs, in the font in use.
    panel->setMinimumWidth(panel->sizeHint().width());
    panel->setToolTip(text.isEmpty()
                          ? QString()
                          : QStringLiteral("Junk scores show once the profile has learned from "
                                           "%1 junk and %2 good messages")
                                .arg(JunkConstants::kMinimumJunkLearned)
                                .arg(JunkConstants::kMinimumGoodLearned));
    panel->setVisible(!text.isEmpty());
}

void JunkCommands::tellProblems()
{
    const QStringList notices = m_junk.takeNotices();
    if (notices.isEmpty() || m_desktop.closing())
        return;
    showMessageBox(&m_desktop,
                   notices.join(kCrLf) + kCrLf +
                       QStringLiteral("Sessions and deletions go on as usual."),
                   BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Junk Filter"));
}

bool JunkCommands::forgetLearning()
{
    return m_junk.forget();
}

void JunkCommands::rescore()
{
    m_desktop.messages->rescoreRows();
}

void JunkCommands::showReasons()
{
    const int shown = m_desktop.txtPreview->shownRow();
    QString text;
    if (shown >= 0 && shown < m_desktop.messages->rowCount()) {
        const MessageRow &row = m_desktop.messages->row(shown);
        if (row.junkPercent >= 0)
            text = QStringLiteral("Junk score %1. ")
                       .arg(ListTexts::junkText(row.junkPercent, row.junkSuggested)) +
                   QString(row.junkReasons).replace(QLatin1Char('\n'), QStringLiteral(". "));
    }
    // One line, cut to the pane's width; the whole text is its tooltip.
    m_reasonsLine->setText(text);
    m_desktop.lblJunkReasons->setVisible(!text.isEmpty());
}
