#pragma once
// The main window: toolbar, profile box, message list, status bar and
// menus. It owns the controls; the command groups (list, session, filters,
// profile) connect to them and do the work.

#include <QMainWindow>

#include <functional>

class FilterCommands;
class JunkCommands;
class TrustCommands;
class WatchCommands;
class QBoxLayout;
class ListCommands;
class MessageListModel;
class ProfileCommands;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class QSplitter;
class QTreeView;
class PreviewPane;
class SessionCommands;
class SharedColumnStretch;
struct AppServices;

class Desktop : public QMainWindow {
    Q_OBJECT
public:
    explicit Desktop(AppServices &services, QWidget *parent = nullptr);
    ~Desktop() override;

    // Toolbar
    QToolButton *cmdHeader, *cmdConfirm, *cmdToggle, *cmdFetch, *cmdDelete, *cmdSender, *cmdSubject,
        *cmdFind, *cmdClient, *cmdExit;
    QComboBox *cboProfile;
    QTreeView *ListView1;
    // Below the list: the selected message's first lines.
    QSplitter *splPreview;
    PreviewPane *txtPreview;
    // Above the preview pane: why the shown message scores as it does.
    QLabel *lblJunkReasons;
    MessageListModel *messages;
    QLabel *lblDelete, *lblFetch, *lblTotal, *lblConnectStatus;
    // How far the profile's junk filter has learned, shown until its
    // scores show.
    QLabel *lblJunkLearning;
    // When the watched mailboxes were checked last and will be next.
    QLabel *lblWatch;
    QProgressBar *Progress;

    // Menus: whole menus as QMenu, items as QAction (same names).
    QMenu *mnuFile, *mnuEdit, *mnuSort, *mnuView, *mnuSetting, *mnuHelp;
    QAction *mnuPreviewPane; // checkable: show the preview pane
    // Size, place, columns and the preview pane's height as on a first start.
    QAction *mnuResetWindowLayout;
    QAction *mnuRetrieveHeader, *mnuConfirm, *mnuExit;
    // The deleted-message history of the profile.
    QAction *mnuDeletedMessages;
    // Checks every watched mailbox now.
    QAction *mnuCheckAllNow;
    // The Client button's command, enabled exactly when the button is.
    QAction *mnuStartClient;
    // Marks the rows in the junk band for deletion.
    QAction *mnuMarkSuggested;
    // Trusts the senders of the selected rows.
    QAction *mnuTrustSender;
    QAction *mnuToggle, *mnuFetch, *mnuDelete, *mnuSelectAll, *mnuApplySenderList,
        *mnuApplySubjectList, *mnuFind;
    QAction *mnuOrderbySender, *mnuOrderbySubject, *mnuOrderbyDate, *mnuOrderbyPriority,
        *mnuOrderbySize, *mnuOrderbyJunk;
    // The direction of the order in force (checked), and the way to turn it.
    QAction *mnuSortAscending, *mnuSortDescending;
    QAction *mnuSenderList, *mnuSubjectList, *mnuProfile;
    // The profile's trusted senders; accounts brought over from other programs.
    QAction *mnuTrustedSenders, *mnuImportAccounts;
    // The program's own watching settings: notices, the tray, starting at
    // login.
    QAction *mnuWatching;
    QAction *mnuHelpContent, *mnuAbout;
    // Stop: ends the running session (File menu, Esc, and the button that
    // shows in the status bar while a session runs).
    QAction *mnuStop;
    QPushButton *cmdStop;

    AppServices &services() { return m_services; }
    SessionCommands *sessionCommands() const { return m_session; }
    JunkCommands *junkCommands() const { return m_junk; }
    // Setting › Profile and Setting › Watching (watchOptionsChanged).
    ProfileCommands *profileCommands() const { return m_profile; }

    // Enables the Client button when the profile has an e-mail client, and
    // shows the preview pane when it is chosen and the profile fetches
    // previews.
    void refreshProfileControls();
    // The Exit question, asked only when rows are listed: true when the
    // list is empty or the user agreed to leave it.
    bool confirmExit();
    // Ends the program without the Exit question (Exit menu, Client
    // button, the tray's Quit). A running session is cancelled first.
    void closeNow();
    // Whether the close box only hides the window, the program going on
    // in the background (watching from the tray, or started to watch);
    // asked at each close. None: the close box ends the program.
    void setKeepRunningOnClose(std::function<bool()> keepRunning)
    {
        m_keepRunning = std::move(keepRunning);
    }
    // Makes name the profile in use, as choosing it in the profile box
    // does. Only with no list loaded.
    void showProfile(const QString &name);
    // True once the window has been closed: the program is ending.
    bool closing() const { return m_closing; }
    // Shows or hides Stop in the status bar and enables its menu item.
    void showStop(bool shown);

Q_SIGNALS:
    // The close box hid the window; the program goes on.
    void hiddenToBackground();
    // The window is closing: a running session ends its wait, the boxes
    // and dialogs over the window have been ended, and the program ends
    // once the stack has unwound. The window itself stays until then.
    void closeRequested();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildToolbar(QWidget *central);
    void buildList(QWidget *central, QBoxLayout *column);
    QBoxLayout *buildStatusBar(QWidget *central);
    void buildMenus();
    void buildStop(QWidget *central, QBoxLayout *statusRow);
    void setDesignedColumnWidths();
    // Geometry and column widths as the user left them, or as designed.
    void restoreWindowState();
    // The saved columns when every one shows at least its least width;
    // false (and the columns as they were) otherwise.
    bool restoreColumns(const QByteArray &saved);
    // The narrowest a column may be saved: as wide as the mark image needs.
    int leastColumnWidth() const;
    // The first start's size and place, on the primary screen.
    void placeAsDesigned();
    // Moves and shrinks the window onto the screen it stands on.
    void fitToScreen();
    void resetWindowLayout();
    void saveWindowState() const;
    void onExit();
    void onProfileClicked(int index);
    void showAbout();

    AppServices &m_services;
    ListCommands *m_list = nullptr;
    SessionCommands *m_session = nullptr;
    FilterCommands *m_filters = nullptr;
    ProfileCommands *m_profile = nullptr;
    JunkCommands *m_junk = nullptr;
    TrustCommands *m_trust = nullptr;
    WatchCommands *m_watch = nullptr;
    SharedColumnStretch *m_columnStretch = nullptr;
    bool m_closing = false;
    bool m_exiting = false; // the program is to end, whatever m_keepRunning says
    std::function<bool()> m_keepRunning;
    // Its frame is known once it shows: it is fitted to the screen again then.
    bool m_shown = false;
    // The columns as designed, for a saved state that cannot be used.
    QByteArray m_designedColumns;
};
