#include "JunkCommands.h"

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
#include <QItemSelectionModel>
#include <QLabel>
#include <QTimer>
#include <QTreeView>

JunkCommands::JunkCommands(Desktop &desktop, AppServices &services)
    : QObject(&desktop), m_desktop(desktop), m_services(services), m_junk(services.profiles)
{
    Desktop &d = desktop;
    // Each row is scored from memory as it is listed or updated: a few
    // microseconds a row, so the list fills as fast as before.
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
    // Rows that moved while they were scored again are all scored again.
    const auto restartRescore = [this] {
        if (m_rescoreNext > 0)
            m_rescoreNext = 0;
    };
    connect(d.messages, &QAbstractItemModel::modelReset, this, restartRescore);
    connect(d.messages, &QAbstractItemModel::layoutChanged, this, restartRescore);
    showReasons();
}

JunkCommands::~JunkCommands() = default;

void JunkCommands::prepare()
{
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
    const bool running = m_rescoreNext >= 0;
    m_rescoreNext = 0;
    if (!running)
        rescoreSlice();
}

void JunkCommands::rescoreSlice()
{
    // A few hundred rows take a few milliseconds; the window gets its turn
    // between slices.
    constexpr int kSlice = 500;
    MessageListModel &messages = *m_desktop.messages;
    if (m_rescoreNext < 0)
        return;
    const int first = m_rescoreNext;
    const int last = first + kSlice - 1;
    messages.rescoreRows(first, last);
    if (last + 1 >= messages.rows().size()) {
        m_rescoreNext = -1;
        return;
    }
    m_rescoreNext = last + 1;
    QTimer::singleShot(0, this, &JunkCommands::rescoreSlice);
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
    QLabel *line = m_desktop.lblJunkReasons;
    if (line->text() != text)
        line->setText(text);
    line->setVisible(!text.isEmpty());
}
