// New profiles from the first start, the Setting menu's Profile item and
// the Client button, through the real windows offscreen.

#include "AppServices.h"
#include "CommandState.h"
#include "Desktop.h"
#include "InstallSettings.h"
#include "MessageListModel.h"
#include "ModalDialogs.h"
#include "ProfileContext.h"
#include "ProfileStore.h"
#include "ProgramStarter.h"
#include "RegistryFile.h"
#include "RegistryTree.h"
#include "ScriptedPrompts.h"
#include "Startup.h"
#include "TempHome.h"
#include "frmSelectProfile.h"
#include "frmSetting.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
// Points PATH at an empty folder for as long as it lives: no nmcli.
class NoNetworkManager {
public:
    // The old PATH is saved before it is replaced; the empty temporary folder means no program can
    // be found by name.
    NoNetworkManager() : m_oldPath(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(m_empty.path()));
    }
    // The destructor body runs before the members are destroyed, so PATH is restored while the
    // empty folder still exists.
    ~NoNetworkManager() { qputenv("PATH", m_oldPath); }

private:
    QTemporaryDir m_empty;
    QByteArray m_oldPath;
};

// The main window on an in-memory store, as the start-up routine makes it.
struct MainWindowFixture {
    // The members are initialised in declaration order, each from the one declared before it, so
    // reordering tree, store, context or services would hand over an object that is not yet
    // constructed.
    MainWindowFixture()
        : store(tree, ProfileScrambler(InstallSettings::current().scramblerKey)),
          context(store), services{context}
    {
        // WA_DeleteOnClose makes closing the window delete it, and the QPointer then turns null;
        // the tests use that to see that the window closed.
        desktop = new Desktop(services);
        desktop->setAttribute(Qt::WA_DeleteOnClose);
        context.CurrentProfile = QStringLiteral("Home");
        desktop->show();
    }
    // delete on a null QPointer does nothing, so this is harmless once the window has already
    // closed itself.
    ~MainWindowFixture() { delete desktop.data(); }
    // The controls are refreshed after the setting changes, because the Client button's state is
    // read from the profile's client at refresh time.
    void setClient(const QString &commandLine)
    {
        context.settings.EmailClient = commandLine;
        desktop->refreshProfileControls();
    }

    RegistryTree tree;
    ProfileStore store;
    ProfileContext context;
    AppServices services;
    QPointer<Desktop> desktop;
};
} // namespace

class TestProfileCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstStartNewProfileOpensTheMainWindow();
    void profileMenuOpensTheSettingsOverTheMainWindow();
    void clientStartsTheProgramAndClosesTheMainWindow_data();
    void clientStartsTheProgramAndClosesTheMainWindow();
    void clientMenuItemFollowsTheButton();
    void clientWithRowsAsksFirst();
    void clientNotSet();
    void clientThatCannotStart_data();
    void clientThatCannotStart();

private:
    // Held by pointer so that init can make a fresh home and folder for each test and cleanup can
    // remove them.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProfileCommands::init()
{
    m_home = std::make_unique<TempHome>();
    m_dir = std::make_unique<QTemporaryDir>();
    // The system data folders are pointed at an empty temporary folder for the length of each
    // test.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dir->path()));
}

void TestProfileCommands::cleanup()
{
    m_dir.reset();
    m_home.reset();
}

void TestProfileCommands::firstStartNewProfileOpensTheMainWindow()
{
    NoNetworkManager noNmcli;
    const QString password = QStringLiteral("Secret-Pw1");
    ScriptedPrompts prompts;
    // Without NetworkManager there is no dial-up: the dialog says so itself.
    Startup startup;
    QVERIFY(startup.start());
    frmSelectProfile *selection = startup.selection();
    QVERIFY(selection);
    auto *name = selection->findChild<QComboBox *>(QStringLiteral("cboProfile"));
    // On a first start there are no profiles to list.
    QCOMPARE(name->count(), 0);
    // The name is typed with blanks on both sides, and is later expected back as "Home", so it
    // must be trimmed.
    name->setEditText(QStringLiteral("  Home "));

    QWidget *owner = nullptr;
    bool modal = false;
    // The handler is registered before the click, because the click opens the dialog modally and
    // does not return until the handler has pressed OK.
    whenModalOpens<frmSetting>([&](frmSetting *d) {
        owner = d->parentWidget();
        modal = d->isModal();
        d->txtEmailHost->setText(QStringLiteral("pop.example.org"));
        d->txtEmailUserId->setText(QStringLiteral("jo"));
        d->txtEmailPassword->setText(password);
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(selection->findChild<QPushButton *>(QStringLiteral("cmdNew")),
                      Qt::LeftButton);
    // The settings dialog must be a modal child of the selection dialog, not of the main window.
    QCOMPARE(owner, selection);
    QVERIFY(modal);
    QCOMPARE(name->count(), 1);
    // The new profile is listed in the main window's box as well, before that window is shown.
    QCOMPARE(startup.desktop()->cboProfile->count(), 1);
    QCOMPARE(name->currentText(), QStringLiteral("Home"));

    QTest::mouseClick(selection->findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    Desktop *desktop = startup.desktop();
    QVERIFY(desktop->isVisible());
    QCOMPARE(desktop->cboProfile->currentText(), QStringLiteral("Home"));
    QCOMPARE(startup.services().profiles.settings.EmailPassword, password);

    // The store file holds the password scrambled, never as typed.
    QFile file(m_home->storeFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.contains("[HKEY_CURRENT_USER\\Software\\Trawlet\\Home]"));
    QVERIFY(bytes.contains("\"EmailHost\"=\"pop.example.org\""));
    QVERIFY(!bytes.contains(password.toUtf8()));
    RegistryFile reread(m_home->storeFile());
    QVERIFY(!reread.load().corrupt);
    QString scrambled;
    QCOMPARE(reread.queryValue(ProfileStore::profileKey(QStringLiteral("Home")),
                               QStringLiteral("EmailPassword"), &scrambled, 256),
             0L);
    // Scrambling the typed password with the same install key gives the expected stored value, so
    // no unscrambling is needed to compare.
    QCOMPARE(scrambled,
             ProfileScrambler(InstallSettings::current().scramblerKey).Scramble(password));
    QVERIFY(scrambled != password);
}

void TestProfileCommands::profileMenuOpensTheSettingsOverTheMainWindow()
{
    MainWindowFixture f;
    f.context.settings.EmailHost = QStringLiteral("pop.example.org");
    f.context.settings.EmailUserId = QStringLiteral("jo");
    f.context.settings.EmailPassword = QStringLiteral("pw");
    // An empty client is what leaves the Client button off at the start.
    f.setClient(QString());
    QVERIFY(!f.desktop->cmdClient->isEnabled());
    ScriptedPrompts prompts;
    // The fixture has no dial-up service: no box for that.
    QWidget *owner = nullptr;
    QString title;
    whenModalOpens<frmSetting>([&](frmSetting *d) {
        owner = d->parentWidget();
        title = d->windowTitle();
        d->txtEmailClient->setText(QStringLiteral("thunderbird"));
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    });
    // The menu action is triggered directly, without going through the menu.
    f.desktop->mnuProfile->trigger();
    VERIFY_PROMPTS(prompts);
    QCOMPARE(owner, f.desktop.data());
    QCOMPARE(title, QStringLiteral("Profile Setting - Home"));
    QCOMPARE(f.context.settings.EmailClient, QStringLiteral("thunderbird"));
    // A client entered in the dialog must switch the button on as soon as the dialog closes.
    QVERIFY(f.desktop->cmdClient->isEnabled());
    // A profile already listed is not listed twice.
    QCOMPARE(f.context.names().rowCount(), 0);
}

// The button, or by keyboard File › Start E-mail Client and Exit (Ctrl+E),
// wherever the focus is in the window.
void TestProfileCommands::clientStartsTheProgramAndClosesTheMainWindow_data()
{
    QTest::addColumn<QString>("how");
    // Each row is either the button's name or the object name of the widget that holds the focus
    // when Ctrl+E is sent.
    QTest::newRow("the Client button") << "cmdClient";
    QTest::newRow("Ctrl+E in the list") << "ListView1";
    QTest::newRow("Ctrl+E in the profile box") << "cboProfile";
    QTest::newRow("Ctrl+E in the preview pane") << "txtPreview";
}

void TestProfileCommands::clientStartsTheProgramAndClosesTheMainWindow()
{
    QFETCH(QString, how);
    // A blank in the path: the command line must keep it one argument.
    const QString folder = m_dir->filePath(QStringLiteral("mail client"));
    QVERIFY(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/start-mail");
    // The marker's name contains shell command substitution text; it is only created by its
    // literal name if it reaches the script as one plain argument.
    const QString marker = m_dir->filePath(QStringLiteral("started; $(touch pwned)"));
    {
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script creates an empty file at the path given as its first argument.
        script.write("#!/bin/sh\n: > \"$1\"\n");
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    MainWindowFixture f;
    // joinCommandLine must quote both the blank in the folder and the marker's characters, so that
    // the program sees exactly two words.
    f.setClient(ProgramStarter::joinCommandLine({program, marker}));
    QVERIFY(f.desktop->cmdClient->isEnabled());
    ScriptedPrompts prompts; // an empty list: no question
    if (how == QLatin1String("cmdClient")) {
        QTest::mouseClick(f.desktop->cmdClient, Qt::LeftButton);
    } else {
        // The shortcut only reaches a window that is active, so the keyboard rows wait for that
        // first.
        QVERIFY(QTest::qWaitForWindowActive(f.desktop));
        auto *focus = f.desktop->findChild<QWidget *>(how);
        QVERIFY(focus && focus->isVisible());
        focus->setFocus();
        QVERIFY(focus->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
    }
    VERIFY_PROMPTS(prompts);
    // Starting the client closes the main window, which WA_DeleteOnClose then deletes.
    QTRY_VERIFY(f.desktop.isNull());
    // The client runs apart from the test, so the marker may appear some time later; up to ten
    // seconds are allowed.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    // No file named "pwned" means the substitution in the marker's name was never run by a shell.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("pwned"))));
}

// The menu item is on exactly when the button is, whoever switches it: the
// profile's client, a running session.
void TestProfileCommands::clientMenuItemFollowsTheButton()
{
    MainWindowFixture f;
    QAction *item = f.desktop->findChild<QAction *>(QStringLiteral("mnuStartClient"));
    QVERIFY(item);
    QVERIFY(f.desktop->mnuFile->actions().contains(item));
    QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    // Checks that the menu item and the button agree, whichever of them is on.
    const auto same = [&] { return item->isEnabled() == f.desktop->cmdClient->isEnabled(); };
    f.setClient(QString());
    QVERIFY(!item->isEnabled());
    QVERIFY(same());
    f.setClient(QStringLiteral("mailer"));
    QVERIFY(item->isEnabled());
    {
        // While the guard lives the item is off, and it comes back on when the guard goes out of
        // scope.
        CommandState::SessionGuard session(*f.desktop);
        QVERIFY(!item->isEnabled());
        QVERIFY(same());
    }
    QVERIFY(item->isEnabled());
    f.setClient(QString());
    QVERIFY(same());
}

void TestProfileCommands::clientWithRowsAsksFirst()
{
    const QString question = QStringLiteral(
        "Items in the List have not been updated to the server.\r\nOK to Exit Program?");
    MainWindowFixture f;
    // A path to nothing, so that the start fails once the question is answered Yes.
    const QString missing = m_dir->filePath(QStringLiteral("no-such-client"));
    f.setClient(missing);
    MessageRow row;
    row.key = QStringLiteral("S1");
    // One row in the list is enough for the program to ask before it exits.
    f.desktop->messages->appendRow(row);

    ScriptedPrompts no;
    no.expect(question, BoxIcon::Question, BoxButtons::YesNo, QStringLiteral("Exit"),
              BoxAnswer::No);
    QTest::mouseClick(f.desktop->cmdClient, Qt::LeftButton);
    VERIFY_PROMPTS(no);
    // Gives any delayed close a chance to run before checking that the window stayed.
    QTest::qWait(10);
    QVERIFY(f.desktop && f.desktop->isVisible());

    ScriptedPrompts yes;
    // After Yes the failed start shows the error number with its text, titled with the command
    // line, and the window still closes.
    yes.expect(question, BoxIcon::Question, BoxButtons::YesNo, QStringLiteral("Exit"),
               BoxAnswer::Yes)
        .expect(QStringLiteral("2: No such file or directory"), BoxIcon::Critical, BoxButtons::Ok,
                missing);
    QTest::mouseClick(f.desktop->cmdClient, Qt::LeftButton);
    VERIFY_PROMPTS(yes);
    QTRY_VERIFY(f.desktop.isNull());
}

void TestProfileCommands::clientNotSet()
{
    MainWindowFixture f;
    f.setClient(QString());
    // The button is off without a client; the handler still guards itself.
    QVERIFY(!f.desktop->cmdClient->isEnabled());
    // The button is switched on by hand only to reach the handler's own check.
    f.desktop->cmdClient->setEnabled(true);
    ScriptedPrompts prompts;
    prompts.expect(QStringLiteral("Please select Email Client in Settings"), BoxIcon::Critical,
                   BoxButtons::Ok, QStringLiteral("Email Client not found"));
    QTest::mouseClick(f.desktop->cmdClient, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QTest::qWait(10);
    QVERIFY(f.desktop && f.desktop->isVisible());
}

void TestProfileCommands::clientThatCannotStart_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("text");
    // %1 is replaced by the test's temporary folder before use, in the command line and in the
    // expected box title alike.
    QTest::newRow("missing program path")
        << QStringLiteral("/nonexistent/mailer --compose") << "2: No such file or directory";
    QTest::newRow("not on the search path")
        << QStringLiteral("no-such-mailer-program") << "2: No such file or directory";
    QTest::newRow("no execute permission")
        << QStringLiteral("%1/notes.txt") << "13: Permission denied";
    // The file may be executed but holds no program the system can run, which gives error 8 rather
    // than 13.
    QTest::newRow("executable but no program")
        << QStringLiteral("%1/mailer.bat") << "8: Exec format error";
}

void TestProfileCommands::clientThatCannotStart()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, text);
    commandLine.replace(QStringLiteral("%1"), m_dir->path());
    // Both files are made in every row, whichever one the command line names.
    for (const auto &[name, mode] :
         {std::pair{"notes.txt", QFile::ReadOwner | QFile::WriteOwner},
          std::pair{"mailer.bat", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner}}) {
        QFile file(m_dir->filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("start mailer\r\n");
        file.close();
        // Permissions are set after close, so the write itself needs no particular mode.
        QVERIFY(file.setPermissions(mode));
    }
    MainWindowFixture f;
    f.setClient(commandLine);
    ScriptedPrompts prompts;
    // The box is titled with the command line exactly as it was set, after the %1 replacement.
    prompts.expect(text, BoxIcon::Critical, BoxButtons::Ok, commandLine);
    QTest::mouseClick(f.desktop->cmdClient, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    // The main window closes even when the client cannot start.
    QTRY_VERIFY(f.desktop.isNull());
}

QTEST_MAIN(TestProfileCommands)
#include "tst_profilecommands.moc"
