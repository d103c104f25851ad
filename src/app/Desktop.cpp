#include "Desktop.h"

#include "AppServices.h"
#include "CommandState.h"
#include "FilterCommands.h"
#include "HelpWindow.h"
#include "ListCommands.h"
#include "MessageBox.h"
#include "MessageListModel.h"
#include "ProfileCommands.h"
#include "ProfileContext.h"
#include "SessionCommands.h"
#include "Twips.h"
#include "frmAbout.h"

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
#include <QToolButton>
#include <QTreeView>

namespace {
struct ButtonSpec {
    const char *name;
    const char *caption;
    const char *toolTip;
    const char *themeIcon;
    int left;
};

const ButtonSpec kButtons[] = {
    {"cmdHeader", "Header", "Fetch Mail Header", "mail-receive", 0},
    {"cmdConfirm", "Confirm", "Delete/Fetch Mail", "mail-send-receive", 735},
    {"cmdToggle", "Toggle", "Toggle Fetch/Delete", "view-refresh", 1590},
    {"cmdFetch", "Fetch", "Tag Mail for Download", "go-down", 2325},
    {"cmdDelete", "Delete", "Tag Mail for Deletion", "edit-delete", 3060},
    {"cmdSender", "Sender", "Apply Sender List", "system-users", 3915},
    {"cmdSubject", "Subject", "Apply Subject List", "text-x-generic", 4650},
    {"cmdFind", "Find", "Find Sender/Subject", "edit-find", 5385},
    {"cmdClient", "Client", "Exit from Trawlet and Start Email Client", "internet-mail", 6240},
    {"cmdExit", "Exit", "End Program", "application-exit", 6975},
};

QAction *addItem(QMenu *menu, const char *name, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

QMenu *addMenu(QMenuBar *bar, const char *name, const QString &caption)
{
    QMenu *menu = bar->addMenu(caption);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    return menu;
}

QLabel *statusLabel(QWidget *parent, const char *name, const QString &caption, int left, int width)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setAccessibleName(caption.section(QLatin1Char(' '), 0, 0));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(twipsRect(left, 5805, width, 255));
    return label;
}
} // namespace

Desktop::Desktop(AppServices &services, QWidget *parent) : QMainWindow(parent), m_services(services)
{
    setObjectName(QStringLiteral("Desktop"));
    setWindowTitle(QStringLiteral("Trawlet 3.1"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/trawlet.svg")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    central->setFixedSize(twips(9510), twips(6120));
    setCentralWidget(central);
    buildMenus();
    buildToolbar(central);
    buildList(central);
    buildStatusBar(central);
    buildStop(central);
    setFixedSize(sizeHint());

    // Centred across, a little above the middle in height.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->geometry();
        move((avail.width() - width()) / 2, (avail.height() - height()) / 2 - twips(200));
    }

    m_list = new ListCommands(*this, services);
    m_session = new SessionCommands(*this, services);
    m_filters = new FilterCommands(*this, services);
    m_profile = new ProfileCommands(*this, services);
    CommandState::ResetDesktop(*this);
    refreshClientButton();
}

Desktop::~Desktop() = default;

void Desktop::buildToolbar(QWidget *central)
{
    auto *picture1 = new QWidget(central);
    picture1->setObjectName(QStringLiteral("Picture1"));
    picture1->setGeometry(0, 0, twips(9510), twips(910));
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
        button->setGeometry(twipsRect(def.left, 30, 735, 855));
        made[i] = button;
    }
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
}

void Desktop::buildList(QWidget *central)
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
    cboProfile->setGeometry(twipsRect(0, 990, 2775, 315));
    // The combo box hands its keys straight to its line edit, so both
    // are watched.
    cboProfile->installEventFilter(this);
    cboProfile->lineEdit()->installEventFilter(this);
    connect(cboProfile, &QComboBox::activated, this, &Desktop::onProfileClicked);

    messages = new MessageListModel(this);
    ListView1 = new QTreeView(central);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("Messages"));
    ListView1->setModel(messages);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setGeometry(twipsRect(0, 1380, 9500, 4350));
    QHeaderView *header = ListView1->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(8);
    // The mark image is the only sign of what will be deleted, so its
    // column starts wide enough to show it.
    const int widths[] = {26, twips(2300), twips(3000), twips(1500), twips(400), twips(500)};
    for (int c = 0; c < MessageListModel::ColumnCount; ++c)
        header->resizeSection(c, c == 0 ? widths[0] : std::max(widths[c], 40));
    // A size of up to five digits stays readable in the font in use.
    const int sizeWidth = ListView1->fontMetrics().horizontalAdvance(QStringLiteral("99999K")) + 12;
    header->resizeSection(MessageListModel::SizeColumn,
                          std::max(header->sectionSize(MessageListModel::SizeColumn), sizeWidth));
}

void Desktop::buildStatusBar(QWidget *central)
{
    lblDelete = statusLabel(central, "lblDelete", QStringLiteral("Delete 0"), 0, 1215);
    lblFetch = statusLabel(central, "lblFetch", QStringLiteral("Fetch 0"), 1320, 1215);
    lblTotal = statusLabel(central, "lblTotal", QStringLiteral("Total 0"), 2640, 1335);
    lblConnectStatus =
        statusLabel(central, "lblConnectStatus", QStringLiteral("Offline"), 4080, 2415);
    lblConnectStatus->setAccessibleName(QStringLiteral("Connection status"));
    Progress = new QProgressBar(central);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setAccessibleName(QStringLiteral("Progress"));
    Progress->setMinimum(0);
    Progress->setMaximum(100);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    Progress->setGeometry(twipsRect(6600, 5805, 2895, 255));
}

void Desktop::buildMenus()
{
    QMenuBar *bar = menuBar();
    mnuFile = addMenu(bar, "mnuFile", QStringLiteral("&File"));
    mnuRetrieveHeader = addItem(mnuFile, "mnuRetrieveHeader", QStringLiteral("Retrieve &Header"));
    mnuConfirm = addItem(mnuFile, "mnuConfirm", QStringLiteral("&Confirm"));
    mnuFile->addSeparator();
    mnuExit = addItem(mnuFile, "mnuExit", QStringLiteral("E&xit"));

    mnuEdit = addMenu(bar, "mnuEdit", QStringLiteral("&Edit"));
    mnuToggle = addItem(mnuEdit, "mnuToggle", QStringLiteral("&Toggle"));
    mnuFetch = addItem(mnuEdit, "mnuFetch", QStringLiteral("Fetc&h"));
    mnuDelete = addItem(mnuEdit, "mnuDelete", QStringLiteral("&Delete"));
    mnuEdit->addSeparator();
    mnuSelectAll = addItem(mnuEdit, "mnuSelectAll", QStringLiteral("Select &All"));
    mnuApplySenderList =
        addItem(mnuEdit, "mnuApplySenderList", QStringLiteral("Apply Se&nder List"));
    mnuApplySubjectList =
        addItem(mnuEdit, "mnuApplySubjectList", QStringLiteral("Apply &Subject List"));
    mnuFind = addItem(mnuEdit, "mnuFind", QStringLiteral("&Find"));

    mnuSort = addMenu(bar, "mnuSort", QStringLiteral("S&ort"));
    mnuOrderbySender = addItem(mnuSort, "mnuOrderbySender", QStringLiteral("Order by S&ender"));
    mnuOrderbySubject = addItem(mnuSort, "mnuOrderbySubject", QStringLiteral("Order by S&ubject"));
    mnuOrderbyDate = addItem(mnuSort, "mnuOrderbyDate", QStringLiteral("Order by &Date"));
    mnuOrderbyPriority =
        addItem(mnuSort, "mnuOrderbyPriority", QStringLiteral("Order by Priority"));
    mnuOrderbySize = addItem(mnuSort, "mnuOrderbySize", QStringLiteral("Order by Size"));

    mnuSetting = addMenu(bar, "mnuSetting", QStringLiteral("&Setting"));
    mnuSenderList = addItem(mnuSetting, "mnuSenderList", QStringLiteral("&Sender List"));
    mnuSubjectList = addItem(mnuSetting, "mnuSubjectList", QStringLiteral("S&ubject List"));
    mnuSetting->addSeparator();
    mnuProfile = addItem(mnuSetting, "mnuProfile", QStringLiteral("&Profile"));

    mnuHelp = addMenu(bar, "mnuHelp", QStringLiteral("&Help"));
    mnuHelpContent = addItem(mnuHelp, "mnuHelpContent", QStringLiteral("Help &Content"));
    mnuAbout = addItem(mnuHelp, "mnuAbout", QStringLiteral("&About..."));

    connect(mnuExit, &QAction::triggered, this, &Desktop::closeNow);
    connect(mnuHelpContent, &QAction::triggered, this, [] { HelpWindow::showContents(); });
    connect(mnuAbout, &QAction::triggered, this, &Desktop::showAbout);
}

void Desktop::buildStop(QWidget *central)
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
    cmdStop->setGeometry(twipsRect(8700, 5805, 795, 255));
    connect(cmdStop, &QPushButton::clicked, mnuStop, &QAction::trigger);
    showStop(false);
}

void Desktop::showStop(bool shown)
{
    mnuStop->setEnabled(shown);
    cmdStop->setVisible(shown);
    // The button takes the right end of the progress bar's place.
    Progress->setGeometry(twipsRect(6600, 5805, shown ? 2055 : 2895, 255));
}

void Desktop::refreshClientButton()
{
    CommandState::setEnabled(*this, cmdClient, !m_services.profiles.settings.EmailClient.isEmpty());
}

void Desktop::changeEvent(QEvent *event)
{
    // Activation: the first show, and every return from a modal dialog.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshClientButton();
    QMainWindow::changeEvent(event);
}

bool Desktop::confirmExit()
{
    return messages->rowCount() == 0 ||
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
    close();
}

void Desktop::closeEvent(QCloseEvent *event)
{
    m_closing = true;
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
    refreshClientButton();
}

bool Desktop::eventFilter(QObject *watched, QEvent *event)
{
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
