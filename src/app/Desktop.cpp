#include "Desktop.h"

#include "AppServices.h"
#include "CommandState.h"
#include "CutOffCellToolTip.h"
#include "FilterCommands.h"
#include "FormControls.h"
#include "HelpWindow.h"
#include "JunkCommands.h"
#include "ListCommands.h"
#include "ListTexts.h"
#include "MessageBox.h"
#include "MessageListModel.h"
#include "PreviewPane.h"
#include "ProfileCommands.h"
#include "ProfileContext.h"
#include "SessionCommands.h"
#include "SharedColumnStretch.h"
#include "StatusPanel.h"
#include "TrustCommands.h"
#include "Twips.h"
#include "WatchCommands.h"
#include "WindowMemory.h"
#include "frmAbout.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
struct ButtonSpec {
    const char *name;
    const char *caption;
    const char *toolTip;
    const char *themeIcon;
    bool groupEnd; // a gap follows it
};

const ButtonSpec kButtons[] = {
    {"cmdHeader", "Header", "Fetch Mail Header", "mail-receive", false},
    {"cmdConfirm", "Confirm", "Delete/Fetch Mail", "mail-send-receive", true},
    {"cmdToggle", "Toggle", "Toggle Fetch/Delete", "view-refresh", false},
    {"cmdFetch", "Fetch", "Tag Mail for Download", "go-down", false},
    {"cmdDelete", "Delete", "Tag Mail for Deletion", "edit-delete", true},
    {"cmdSender", "Sender", "Apply Sender List", "system-users", false},
    {"cmdSubject", "Subject", "Apply Subject List", "text-x-generic", false},
    {"cmdFind", "Find", "Find Sender/Subject", "edit-find", true},
    {"cmdClient", "Client", "Exit from Trawlet and Start Email Client", "internet-mail", false},
    {"cmdExit", "Exit", "End Program", "application-exit", false},
};

// The designed client area; the window opens at this size the first time.
constexpr int kClientWidth = 9510;
constexpr int kClientHeight = 6120;
// Designed column widths in twips, "Toggle" to "Junk".
constexpr int kColumnWidths[] = {10, 2300, 3000, 1500, 400, 500, 900};

QAction *addItem(QMenu *menu, const char *name, const QString &caption,
                 const QKeySequence &shortcut = {})
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    action->setShortcutVisibleInContextMenu(true);
    return action;
}

QMenu *addMenu(QMenuBar *bar, const char *name, const QString &caption)
{
    QMenu *menu = bar->addMenu(caption);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    return menu;
}

// A status bar panel: at least its designed width, wider when its text
// needs it. Its text is what a screen reader reads.
QLabel *statusLabel(QWidget *parent, const char *name, const QString &caption, int width)
{
    auto *label = new StatusPanel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    setLeastSize(label, QSize(twips(width), twips(255)));
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return label;
}
} // namespace

Desktop::Desktop(AppServices &services, QWidget *parent) : QMainWindow(parent), m_services(services)
{
    setObjectName(QStringLiteral("Desktop"));
    setWindowTitle(QStringLiteral("Trawlet 3.1"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/trawlet.svg")));

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, twips(60));
    column->setSpacing(twips(75));
    setCentralWidget(central);
    buildMenus();
    column->addWidget(buildToolbar(central));
    buildList(central, column);
    column->addLayout(buildStatusBar(central));

    m_list = new ListCommands(*this, services);
    m_session = new SessionCommands(*this, services);
    m_filters = new FilterCommands(*this, services);
    m_profile = new ProfileCommands(*this, services);
    m_junk = new JunkCommands(*this, services);
    m_trust = new TrustCommands(*this, services);
    m_watch = new WatchCommands(*this, services);
    CommandState::ResetDesktop(*this);
    refreshProfileControls();
    m_junk->showProgress();

    restoreWindowState();
}

Desktop::~Desktop() = default;

QWidget *Desktop::buildToolbar(QWidget *central)
{
    auto *picture1 = new QWidget(central);
    picture1->setObjectName(QStringLiteral("Picture1"));
    auto *row = new QHBoxLayout(picture1);
    row->setContentsMargins(0, twips(30), 0, twips(25));
    row->setSpacing(0);
    QToolButton *made[std::size(kButtons)] = {};
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const ButtonSpec &def = kButtons[i];
        auto *button = new QToolButton(picture1);
        button->setObjectName(QLatin1String(def.name));
        button->setText(QString::fromLatin1(def.caption));
        button->setAccessibleName(QString::fromLatin1(def.caption));
        button->setToolTip(QString::fromLatin1(def.toolTip));
        button->setAccessibleDescription(QString::fromLatin1(def.toolTip));
        const QString fallback = QStringLiteral(":/icons/%1.svg").arg(QLatin1String(def.name));
        button->setIcon(QIcon::fromTheme(QLatin1String(def.themeIcon), QIcon(fallback)));
        button->setIconSize(QSize(24, 24));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        // As in any toolbar: reached by the mouse, or by its menu item and
        // key, not by Tab.
        button->setFocusPolicy(Qt::NoFocus);
        // The designed size is the least; a larger font widens the button.
        setLeastSize(button, QSize(twips(735), twips(855)));
        row->addWidget(button);
        if (def.groupEnd)
            row->addSpacing(twips(120));
        made[i] = button;
    }
    row->addStretch(1);
    cmdHeader = made[0];
    cmdConfirm = made[1];
    cmdToggle = made[2];
    cmdFetch = made[3];
    cmdDelete = made[4];
    cmdSender = made[5];
    cmdSubject = made[6];
    cmdFind = made[7];
    cmdClient = made[8];
    cmdExit = made[9];
    connect(cmdExit, &QToolButton::clicked, this, &Desktop::onExit);
    // The toolbar takes no focus: File › Start E-mail Client is the
    // button's way by keyboard, on and off with it whoever switches it.
    connect(mnuStartClient, &QAction::triggered, cmdClient, &QToolButton::click);
    cmdClient->installEventFilter(this);
    mnuStartClient->setEnabled(cmdClient->isEnabled());
    return picture1;
}

void Desktop::buildList(QWidget *central, QBoxLayout *column)
{
    cboProfile = new QComboBox(central);
    cboProfile->setObjectName(QStringLiteral("cboProfile"));
    cboProfile->setAccessibleName(QStringLiteral("Profile"));
    cboProfile->setEditable(true);
    cboProfile->setInsertPolicy(QComboBox::NoInsert);
    cboProfile->setModel(&m_services.profiles.names());
    // Its text names the profile in use and changes only by choosing from
    // the list: no cut, paste, undo or drop into it.
    cboProfile->lineEdit()->setReadOnly(true);
    cboProfile->setMinimumWidth(twips(2775));
    // The combo box hands its keys straight to its line edit, so both
    // are watched.
    cboProfile->installEventFilter(this);
    cboProfile->lineEdit()->installEventFilter(this);
    connect(cboProfile, &QComboBox::activated, this, &Desktop::onProfileClicked);
    auto *profileRow = new QHBoxLayout;
    profileRow->addWidget(cboProfile);
    profileRow->addStretch(1);
    column->addLayout(profileRow);

    messages = new MessageListModel(this);
    ListView1 = new QTreeView(central);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("Messages"));
    ListView1->setModel(messages);
    ListView1->setItemDelegate(new CutOffCellToolTip(ListView1));
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setIconSize(QSize(16, 16));
    // The list takes whatever room the window has beyond its other parts.
    ListView1->setMinimumHeight(twips(1500));
    // The list over the preview pane, their heights shared by a splitter.
    splPreview = new QSplitter(Qt::Vertical, central);
    splPreview->setObjectName(QStringLiteral("splPreview"));
    splPreview->setChildrenCollapsible(false);
    splPreview->addWidget(ListView1);
    // The reasons line and the pane share the splitter's lower part.
    auto *previewArea = new QWidget(splPreview);
    previewArea->setObjectName(QStringLiteral("fraPreview"));
    auto *previewColumn = new QVBoxLayout(previewArea);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(twips(30));
    lblJunkReasons = new QLabel(previewArea);
    lblJunkReasons->setObjectName(QStringLiteral("lblJunkReasons"));
    lblJunkReasons->setAccessibleName(QStringLiteral("Junk score reasons"));
    lblJunkReasons->setTextFormat(Qt::PlainText);
    // Its text is cut to the width it gets, never the other way round.
    lblJunkReasons->setMinimumWidth(1);
    lblJunkReasons->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblJunkReasons->setTextInteractionFlags(Qt::TextSelectableByMouse);
    previewColumn->addWidget(lblJunkReasons);
    txtPreview = new PreviewPane(*ListView1, *messages, previewArea);
    txtPreview->setObjectName(QStringLiteral("txtPreview"));
    txtPreview->setMinimumHeight(twips(600));
    previewColumn->addWidget(txtPreview, 1);
    splPreview->addWidget(previewArea);
    splPreview->setStretchFactor(0, 3);
    splPreview->setStretchFactor(1, 1);
    column->addWidget(splPreview, 1);
    QHeaderView *header = ListView1->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(8);
    header->setSectionResizeMode(QHeaderView::Interactive);
    setDesignedColumnWidths();
    m_designedColumns = header->saveState();
    // The sender and the subject share the room the other columns leave,
    // as the window grows or shrinks; the others keep the widths the user
    // gives them.
    m_columnStretch = new SharedColumnStretch(
        *ListView1, {MessageListModel::SenderColumn, MessageListModel::SubjectColumn});
}

void Desktop::setDesignedColumnWidths()
{
    QHeaderView *header = ListView1->header();
    for (int c = 0; c < MessageListModel::ColumnCount; ++c)
        header->resizeSection(c, twips(kColumnWidths[c]));
    // Every caption reads whole, with room for the sort arrow.
    for (int c = 0; c < MessageListModel::ColumnCount; ++c)
        header->resizeSection(c, std::max(header->sectionSize(c), header->sectionSizeHint(c)));
    // The marks column is never sorted: its caption needs no room for the
    // arrow. The mark image is the only sign of what will be deleted, so
    // the column shows it whole.
    QStyleOptionHeader option;
    option.initFrom(header);
    option.text = messages->headerData(MessageListModel::ToggleColumn, Qt::Horizontal).toString();
    option.section = MessageListModel::ToggleColumn;
    const int captionWidth =
        header->style()
            ->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header)
            .width();
    header->resizeSection(MessageListModel::ToggleColumn,
                          std::max(captionWidth, leastColumnWidth()));
    // A size of up to five digits stays readable in the font in use.
    const int sizeWidth = ListView1->fontMetrics().horizontalAdvance(QStringLiteral("99999K")) + 12;
    header->resizeSection(MessageListModel::SizeColumn,
                          std::max(header->sectionSize(MessageListModel::SizeColumn), sizeWidth));
    // The widest junk score reads whole, its word included.
    const int junkWidth =
        ListView1->fontMetrics().horizontalAdvance(ListTexts::junkText(100, true)) + 12;
    header->resizeSection(MessageListModel::JunkColumn,
                          std::max(header->sectionSize(MessageListModel::JunkColumn), junkWidth));
}

QBoxLayout *Desktop::buildStatusBar(QWidget *central)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(twips(105));
    lblDelete = statusLabel(central, "lblDelete", QStringLiteral("Delete 0"), 1215);
    lblFetch = statusLabel(central, "lblFetch", QStringLiteral("Fetch 0"), 1215);
    lblTotal = statusLabel(central, "lblTotal", QStringLiteral("Total 0"), 1335);
    lblConnectStatus = statusLabel(central, "lblConnectStatus", QStringLiteral("Offline"), 2415);
    lblConnectStatus->setAccessibleDescription(QStringLiteral("Connection status"));
    lblJunkLearning = statusLabel(central, "lblJunkLearning", QString(), 1335);
    lblJunkLearning->setAccessibleDescription(QStringLiteral("Junk filter learning"));
    lblJunkLearning->hide();
    // When the watched mailboxes were checked last and will be next; shown
    // while any profile is watched.
    lblWatch = statusLabel(central, "lblWatch", QString(), 1335);
    lblWatch->setAccessibleDescription(QStringLiteral("Watched mailboxes"));
    lblWatch->hide();
    Progress = new QProgressBar(central);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setAccessibleName(QStringLiteral("Progress"));
    Progress->setMinimum(0);
    Progress->setMaximum(100);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    // It takes the room the panels leave; while a session runs, Stop
    // takes the right end of it.
    setLeastSize(Progress, QSize(twips(1995), twips(255)));
    for (QWidget *w : std::initializer_list<QWidget *>{lblDelete, lblFetch, lblTotal,
                                                       lblConnectStatus, lblJunkLearning})
        row->addWidget(w);
    // Its text is as long as the watch has to say: it shares the room left
    // with the progress bar and is cut to the width it gets.
    lblWatch->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(lblWatch, 2);
    row->addWidget(Progress, 1);
    buildStop(central, row);
    return row;
}

int Desktop::leastColumnWidth() const
{
    return ListView1->iconSize().width() + 10;
}

void Desktop::restoreWindowState()
{
    const WindowMemory state = WindowMemory::load();
    QHeaderView *header = ListView1->header();
    // A column hidden or too narrow to see would leave the list blank with
    // no way back: such a state is not used, nor saved again.
    if (restoreColumns(state.listColumns))
        m_columnStretch->keepFirstWidths();
    else
        header->restoreState(m_designedColumns);
    // A saved state brings its resize modes along; every column is one
    // the user resizes.
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Nothing is listed yet, so nothing is sorted.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    mnuPreviewPane->setChecked(state.previewShown);
    splPreview->restoreState(state.previewSplitter);
    refreshProfileControls();
    if (restoreGeometry(state.geometry))
        fitToScreen();
    else
        placeAsDesigned();
}

bool Desktop::restoreColumns(const QByteArray &saved)
{
    QHeaderView *header = ListView1->header();
    if (saved.isEmpty() || !header->restoreState(saved))
        return false;
    if (header->count() != MessageListModel::ColumnCount)
        return false;
    for (int c = 0; c < MessageListModel::ColumnCount; ++c)
        if (header->isSectionHidden(c) || header->sectionSize(c) < leastColumnWidth())
            return false;
    return true;
}

void Desktop::placeAsDesigned()
{
    // About 60 % of the screen, never below the designed size or what the
    // font needs; centred across, a little above the middle in height.
    const QSize designed(twips(kClientWidth),
                         twips(kClientHeight) + menuBar()->sizeHint().height());
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect();
    resize(WindowMemory::firstStartSize(designed.expandedTo(minimumSizeHint()), avail));
    if (!screen)
        return;
    move(avail.left() + (avail.width() - width()) / 2,
         avail.top() + (avail.height() - height()) / 2 - twips(200));
    fitToScreen();
}

void Desktop::fitToScreen()
{
    // A maximised or full-screen window is sized by the desktop.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QRect frame = frameGeometry();
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect fit = WindowMemory::fitted(frame, screen->availableGeometry());
    if (fit == frame)
        return;
    resize(size() - (frame.size() - fit.size()));
    move(fit.topLeft());
}

void Desktop::resetWindowLayout()
{
    QHeaderView *header = ListView1->header();
    // The order in force stays, and so does its arrow.
    const int sorted = header->sortIndicatorSection();
    const Qt::SortOrder order = header->sortIndicatorOrder();
    header->restoreState(m_designedColumns);
    m_columnStretch->fill();
    header->setSortIndicator(sorted, order);
    const int height = splPreview->height();
    splPreview->setSizes({height - height / 4, height / 4});
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        showNormal();
    placeAsDesigned();
}

void Desktop::saveWindowState() const
{
    WindowMemory state;
    state.geometry = saveGeometry();
    state.listColumns = ListView1->header()->saveState();
    state.previewShown = mnuPreviewPane->isChecked();
    state.previewSplitter = splPreview->saveState();
    state.save();
}

void Desktop::buildMenus()
{
    QMenuBar *bar = menuBar();
    mnuFile = addMenu(bar, "mnuFile", QStringLiteral("&File"));
    mnuRetrieveHeader = addItem(mnuFile, "mnuRetrieveHeader", QStringLiteral("Retrieve &Header"),
                                QKeySequence(Qt::Key_F5));
    mnuConfirm = addItem(mnuFile, "mnuConfirm", QStringLiteral("&Confirm"));
    mnuDeletedMessages =
        addItem(mnuFile, "mnuDeletedMessages", QStringLiteral("&Deleted Messages..."));
    mnuCheckAllNow = addItem(mnuFile, "mnuCheckAllNow", QStringLiteral("Check &All Now"),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
    mnuFile->addSeparator();
    mnuStartClient =
        addItem(mnuFile, "mnuStartClient", QStringLiteral("Start &E-mail Client and Exit"),
                QKeySequence(Qt::CTRL | Qt::Key_E));
    mnuExit =
        addItem(mnuFile, "mnuExit", QStringLiteral("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_Q));

    mnuEdit = addMenu(bar, "mnuEdit", QStringLiteral("&Edit"));
    // Space and Del are the list's own keys for these two; the menus show
    // them, the context menu too.
    mnuToggle =
        addItem(mnuEdit, "mnuToggle", QStringLiteral("&Toggle"), QKeySequence(Qt::Key_Space));
    mnuFetch = addItem(mnuEdit, "mnuFetch", QStringLiteral("Fetc&h"));
    mnuDelete =
        addItem(mnuEdit, "mnuDelete", QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete));
    mnuMarkSuggested = addItem(mnuEdit, "mnuMarkSuggested", QStringLiteral("&Mark Suggested"),
                               QKeySequence(Qt::CTRL | Qt::Key_J));
    mnuTrustSender = addItem(mnuEdit, "mnuTrustSender", QStringLiteral("T&rust Sender"));
    mnuEdit->addSeparator();
    mnuSelectAll = addItem(mnuEdit, "mnuSelectAll", QStringLiteral("Select &All"),
                           QKeySequence(Qt::CTRL | Qt::Key_A));
    mnuApplySenderList =
        addItem(mnuEdit, "mnuApplySenderList", QStringLiteral("Apply Se&nder List"));
    mnuApplySubjectList =
        addItem(mnuEdit, "mnuApplySubjectList", QStringLiteral("Apply &Subject List"));
    mnuFind =
        addItem(mnuEdit, "mnuFind", QStringLiteral("&Find"), QKeySequence(Qt::CTRL | Qt::Key_F));

    mnuSort = addMenu(bar, "mnuSort", QStringLiteral("S&ort"));
    mnuOrderbySender = addItem(mnuSort, "mnuOrderbySender", QStringLiteral("Order by S&ender"));
    mnuOrderbySubject = addItem(mnuSort, "mnuOrderbySubject", QStringLiteral("Order by S&ubject"));
    mnuOrderbyDate = addItem(mnuSort, "mnuOrderbyDate", QStringLiteral("Order by &Date"));
    mnuOrderbyPriority =
        addItem(mnuSort, "mnuOrderbyPriority", QStringLiteral("Order by &Priority"));
    mnuOrderbySize = addItem(mnuSort, "mnuOrderbySize", QStringLiteral("Order by &Size"));
    mnuOrderbyJunk = addItem(mnuSort, "mnuOrderbyJunk", QStringLiteral("Order by &Junk"));
    mnuSort->addSeparator();
    mnuSortAscending = addItem(mnuSort, "mnuSortAscending", QStringLiteral("&Ascending"));
    mnuSortDescending = addItem(mnuSort, "mnuSortDescending", QStringLiteral("Descendi&ng"));
    // Checked: the column and the direction in force.
    auto *columns = new QActionGroup(mnuSort);
    for (QAction *item : {mnuOrderbySender, mnuOrderbySubject, mnuOrderbyDate, mnuOrderbyPriority,
                          mnuOrderbySize, mnuOrderbyJunk})
        columns->addAction(item)->setCheckable(true);
    auto *directions = new QActionGroup(mnuSort);
    for (QAction *item : {mnuSortAscending, mnuSortDescending})
        directions->addAction(item)->setCheckable(true);

    mnuView = addMenu(bar, "mnuView", QStringLiteral("&View"));
    mnuPreviewPane = addItem(mnuView, "mnuPreviewPane", QStringLiteral("&Preview Pane"));
    mnuPreviewPane->setCheckable(true);
    mnuPreviewPane->setChecked(true);
    connect(mnuPreviewPane, &QAction::toggled, this, &Desktop::refreshProfileControls);
    mnuView->addSeparator();
    mnuResetWindowLayout =
        addItem(mnuView, "mnuResetWindowLayout", QStringLiteral("Reset Window &Layout"));
    connect(mnuResetWindowLayout, &QAction::triggered, this, &Desktop::resetWindowLayout);

    mnuSetting = addMenu(bar, "mnuSetting", QStringLiteral("&Setting"));
    mnuSenderList = addItem(mnuSetting, "mnuSenderList", QStringLiteral("&Sender List"));
    mnuSubjectList = addItem(mnuSetting, "mnuSubjectList", QStringLiteral("S&ubject List"));
    mnuTrustedSenders =
        addItem(mnuSetting, "mnuTrustedSenders", QStringLiteral("&Trusted Senders..."));
    mnuSetting->addSeparator();
    mnuProfile = addItem(mnuSetting, "mnuProfile", QStringLiteral("&Profile"));
    mnuImportAccounts =
        addItem(mnuSetting, "mnuImportAccounts", QStringLiteral("&Import Accounts..."));
    mnuWatching = addItem(mnuSetting, "mnuWatching", QStringLiteral("&Watching..."));

    mnuHelp = addMenu(bar, "mnuHelp", QStringLiteral("&Help"));
    mnuHelpContent = addItem(mnuHelp, "mnuHelpContent", QStringLiteral("Help &Content"),
                             QKeySequence(Qt::Key_F1));
    mnuAbout = addItem(mnuHelp, "mnuAbout", QStringLiteral("&About..."));

    connect(mnuExit, &QAction::triggered, this, &Desktop::closeNow);
    connect(mnuHelpContent, &QAction::triggered, this, [] { HelpWindow::showContents(); });
    connect(mnuAbout, &QAction::triggered, this, &Desktop::showAbout);
}

void Desktop::buildStop(QWidget *central, QBoxLayout *statusRow)
{
    mnuStop = new QAction(QStringLiteral("&Stop"), this);
    mnuStop->setObjectName(QStringLiteral("mnuStop"));
    mnuStop->setShortcut(Qt::Key_Escape);
    // Right after Confirm, before the separator above Exit.
    mnuFile->insertAction(mnuFile->actions().value(mnuFile->actions().indexOf(mnuConfirm) + 1),
                          mnuStop);
    // Esc works wherever the focus is in the window.
    addAction(mnuStop);

    cmdStop = new QPushButton(QStringLiteral("Stop"), central);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->setAccessibleName(QStringLiteral("Stop"));
    cmdStop->setToolTip(QStringLiteral("Stop the running session (Esc)"));
    cmdStop->setFocusPolicy(Qt::StrongFocus);
    setLeastSize(cmdStop, QSize(twips(795), twips(255)));
    cmdStop->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    statusRow->addWidget(cmdStop);
    connect(cmdStop, &QPushButton::clicked, mnuStop, &QAction::trigger);
    showStop(false);
}

void Desktop::showStop(bool shown)
{
    mnuStop->setEnabled(shown);
    cmdStop->setVisible(shown);
}

void Desktop::refreshProfileControls()
{
    CommandState::setEnabled(*this, cmdClient, !m_services.profiles.settings.EmailClient.isEmpty());
    // Without preview lines there is nothing to show; the menu item keeps
    // the choice for a profile that has them.
    txtPreview->parentWidget()->setVisible(mnuPreviewPane->isChecked() &&
                                           m_services.profiles.settings.PreviewLines > 0);
}

void Desktop::changeEvent(QEvent *event)
{
    // Activation: the first show, and every return from a modal dialog.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshProfileControls();
    QMainWindow::changeEvent(event);
}

void Desktop::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        fitToScreen();
    }
}

bool Desktop::confirmExit()
{
    // The rows a retrieval holds back for a moment count too.
    return messages->rows().isEmpty() ||
           showMessageBox(this,
                          QStringLiteral("Items in the List have not been updated to the server.") +
                              kCrLf + QStringLiteral("OK to Exit Program?"),
                          BoxIcon::Question, BoxButtons::YesNo,
                          QStringLiteral("Exit")) == BoxAnswer::Yes;
}

void Desktop::onExit()
{
    if (confirmExit())
        closeNow();
}

void Desktop::closeNow()
{
    m_exiting = true;
    close();
}

void Desktop::closeEvent(QCloseEvent *event)
{
    if (!m_exiting && m_keepRunning && m_keepRunning()) {
        // Into the background: a session that runs goes on, and so does
        // whatever is open over the window, hidden with it.
        saveWindowState();
        hide();
        event->ignore();
        Q_EMIT hiddenToBackground();
        return;
    }
    m_closing = true;
    saveWindowState();
    // Whatever runs over the window ends first, without questions: each
    // box or dialog returns as cancelled and the command that opened it
    // unwinds while the window is still there.
    for (QDialog *dialog : findChildren<QDialog *>())
        if (dialog->isVisible())
            dialog->done(QDialog::Rejected);
    if (HelpWindow *help = HelpWindow::instance())
        help->close();
    Q_EMIT closeRequested();
    event->accept();
}

void Desktop::onProfileClicked(int index)
{
    if (index < 0)
        return;
    const QString name = cboProfile->itemText(index).trimmed();
    m_services.profiles.choose(name);
    refreshProfileControls();
    m_junk->showProgress();
}

void Desktop::showProfile(const QString &name)
{
    const int index = cboProfile->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    cboProfile->setCurrentIndex(index);
    cboProfile->setEditText(name);
    m_services.profiles.choose(name);
    refreshProfileControls();
    m_junk->showProgress();
}

bool Desktop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cmdClient && event->type() == QEvent::EnabledChange)
        mnuStartClient->setEnabled(cmdClient->isEnabled());
    // Typing into the profile box changes nothing: it selects the text and
    // drops the key. Navigation keys still reach the drop-down list.
    if ((watched == cboProfile || watched == cboProfile->lineEdit()) &&
        event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!key->text().isEmpty() && key->text().at(0).isPrint()) {
            cboProfile->lineEdit()->selectAll();
            return true;
        }
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
            cboProfile->lineEdit()->selectAll();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Desktop::showAbout()
{
    frmAbout about(this);
    about.exec();
}
