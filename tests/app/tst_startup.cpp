// The way from start-up to the main window: profile selection, deleting
// profiles, the main window's profile box, Exit, help and about.

#include "CommandState.h"
#include "Desktop.h"
#include "HelpWindow.h"
#include "MessageListModel.h"
#include "ModalDialogs.h"
#include "ProfileContext.h"
#include "ProtocolLog.h"
#include "ScriptedPrompts.h"
#include "SingleInstance.h"
#include "Startup.h"
#include "TempHome.h"
#include "frmSelectProfile.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <sys/stat.h>

namespace {
// The question before a profile is deleted.
QString deleteQuestion(const QString &name)
{
    // The text must match the prompt character for character; the caller passes the name as the
    // code under test should show it, already trimmed, as in deleteProfileWithFiles, where " My* "
    // is typed and "My*" is expected.
    return QStringLiteral("Confirm Delete ") + name +
           QStringLiteral("\r\nIts password and its sender and subject lists are deleted with it.");
}
// A registry export with two profiles, Home and Work, and "Last Profile" set to Work. Home's
// EmailClient is empty and Work's is a command, so the client button is on for Work only. Work's
// EmailClient sits on the twelfth line of this text, the number badValueLeftOutAndNamed expects in
// its message.
const QByteArray kTwoProfiles = "Windows Registry Editor Version 5.00\r\n\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Trawlet]\r\n"
                                "\"Last Profile\"=\"Work\"\r\n\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Trawlet\\Home]\r\n"
                                "\"EmailHost\"=\"pop.home.example\"\r\n"
                                "\"EmailClient\"=\"\"\r\n\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Trawlet\\Work]\r\n"
                                "\"EmailHost\"=\"pop.work.example\"\r\n"
                                "\"EmailClient\"=\"mailer --inbox\"\r\n";

// A file that cannot be opened gives an empty array, so a later contains() or QCOMPARE fails as a
// test failure rather than a crash.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parent folders are made first, since the data folder need not exist yet in a fresh temporary
// home.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // QVERIFY returns only from this helper; the failure is still recorded against the running
    // test.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("item\r\n");
}

// qFatal stops the whole run when the name is not found, so callers can use the pointer without a
// null check.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *found = w->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Joins the item texts with commas in list order, for example "Home,Work", so one QCOMPARE checks
// both the contents and the order.
QString comboItems(QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items.join(QLatin1Char(','));
}
} // namespace

// Each private slot is one QTest test, run in declaration order; a slot ending in _data supplies
// the rows for the slot of the same name, and the running test reads them with QFETCH.
class tst_Startup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartLeadsToTheFirstProfile();
    void firstStartOffersTheImport();
    void listsProfilesAndPreselectsLast();
    void okOpensMainWindowInNoListState();
    void okRefusesNames_data();
    void okRefusesNames();
    void deleteProfileWithFiles();
    void deleteAnsweredNo();
    void cancelEndsProgram();
    void corruptStoreKeptAsideAndReported();
    void badValueLeftOutAndNamed();
    void laterStartRaisesTheWindow();
    void backgroundWatching_data();
    void backgroundWatching();
    void protocolLogAskedFor();
    void mainProfileBoxSwitchesAndRefusesTyping();
    void mainProfileBoxRefusesEditing();
    void exitAsksOnlyWithRows_data();
    void exitAsksOnlyWithRows();
    void exitMenuNeverAsks();
    void programEndsWhenTheMainWindowCloses_data();
    void programEndsWhenTheMainWindowCloses();
    void closingUnderABoxOrDialog_data();
    void closingUnderABoxOrDialog();
    void helpAndAbout();
    void controlsHaveAccessibleNames();
    void helpOverModalDialogCanBeUsed();

private:
    // Starts the program on the store text given; null on failure.
    std::unique_ptr<Startup> start(const QByteArray &store = QByteArray());
    // Fills in the selection window's name box and clicks OK, as a user would.
    void chooseInDialog(Startup &app, const QString &name);
    // The temporary home of the current test. Reassigning it releases the previous test's home, so
    // each test starts from its own store.
    std::unique_ptr<TempHome> m_home;
};

// The home is made before the Startup, so the program reads the store written here. An empty store
// argument writes no file, which is the first-start case.
std::unique_ptr<Startup> tst_Startup::start(const QByteArray &store)
{
    m_home = std::make_unique<TempHome>();
    if (!store.isEmpty())
        m_home->writeStore(store);
    auto app = std::make_unique<Startup>();
    // A failed start gives null; every caller that checks does QVERIFY(app) before using it.
    if (!app->start())
        return nullptr;
    return app;
}

void tst_Startup::chooseInDialog(Startup &app, const QString &name)
{
    // setEditText puts the text in as typed rather than picking an index, so untrimmed,
    // differently cased or unlisted names reach OK's own check.
    auto *combo = child<QComboBox>(app.selection(), "cboProfile");
    combo->setEditText(name);
    child<QPushButton>(app.selection(), "cmdOK")->click();
}

// An empty store, as after installing: the selection window says what a
// profile is, asks nothing before a name is typed, and leads by keyboard
// alone through the first profile's settings to the main window.
void tst_Startup::firstStartLeadsToTheFirstProfile()
{
    // No expectations are set yet, so any box shown before an expect() call fails the script.
    ScriptedPrompts prompts;
    auto app = start();
    QVERIFY(app);
    frmSelectProfile *selection = app->selection();
    QVERIFY(selection->isVisible());
    QVERIFY(!app->desktop()->isVisible());
    // Even with no profiles, the start writes the store with its root key and an empty "Last
    // Profile".
    const QByteArray store = readFile(m_home->storeFile());
    QVERIFY(store.contains("[HKEY_CURRENT_USER\\Software\\Trawlet]\r\n"));
    QVERIFY(store.contains("\"Last Profile\"=\"\"\r\n"));
    // The store holds passwords, so it is checked to be readable and writable by its owner only;
    // the 07777 mask drops the file-type bits from st_mode.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(m_home->storeFile()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    auto *combo = child<QComboBox>(selection, "cboProfile");
    QCOMPARE(combo->count(), 0);
    QCOMPARE(combo->currentText(), QString());
    auto *note = child<QLabel>(selection, "lblFirstStart");
    QVERIFY(note->isVisible());
    QVERIFY(note->text().contains(QLatin1String("profile")));
    // The focus check below only means something once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(selection));
    QCOMPARE(QApplication::focusWidget(), combo);

    // Nothing typed: neither OK, New nor Enter shows a box; the focus
    // stays in the name box (the script fails on any box).
    child<QPushButton>(selection, "cmdOK")->click();
    // New with an empty name must show nothing either.
    child<QPushButton>(selection, "cmdNew")->click();
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    // Focus has to stay in the name box after all three tries.
    QCOMPARE(QApplication::focusWidget(), combo);
    VERIFY_PROMPTS(prompts);
    // A name typed and OK: it is no profile, and OK says so.
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("Hom"));
    prompts.expect(QStringLiteral("Invalid Profile"), BoxIcon::Information, BoxButtons::Ok,
                   QStringLiteral("Select Profile"));
    child<QPushButton>(selection, "cmdOK")->click();
    VERIFY_PROMPTS(prompts);

    // Enter in the name box makes the profile; Enter in its settings
    // saves them; Enter again opens it.
    QTest::keyClick(combo->lineEdit(), Qt::Key_E);
    bool filled = false;
    // The handler runs when the settings dialog opens modally from the Enter below; the checks
    // inside it run while that dialog is up.
    whenModalOpens<QDialog>([&](QDialog *settings) {
        QCOMPARE(settings->objectName(), QStringLiteral("frmSetting"));
        // The server last: Enter saves it from within the field, as
        // leaving the field would have made it.
        for (const auto &[field, text] :
             {std::pair{"txtEmailUserId", "joe"}, std::pair{"txtEmailPassword", "secret"},
              std::pair{"txtEmailHost", " POP.Example.ORG"}}) {
            auto *box = child<QLineEdit>(settings, field);
            // Each field gets the focus before typing, so the previous field loses it as it would
            // under a user.
            box->setFocus();
            QTest::keyClicks(box, QLatin1String(text));
        }
        filled = true;
        QTest::keyClick(child<QLineEdit>(settings, "txtEmailHost"), Qt::Key_Return);
        // Closes the dialog if Enter did not, so the test cannot hang on an open modal dialog.
        if (settings->isVisible())
            settings->reject();
    });
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    // Fails if the settings dialog never opened.
    QVERIFY(filled);
    VERIFY_PROMPTS(prompts);
    // QTRY because the note may be hidden only after the event loop has run.
    QTRY_VERIFY(!note->isVisible());
    QCOMPARE(comboItems(combo), QStringLiteral("Home"));
    QCOMPARE(app->services().profiles.store().profileNames(), QStringList{"Home"});
    QVERIFY(readFile(m_home->storeFile()).contains("\"EmailHost\"=\"pop.example.org\""));
    auto *ok = child<QPushButton>(selection, "cmdOK");
    // After the profile is made, the focus moves to OK, so a second Enter opens the profile.
    QCOMPARE(selection->focusWidget(), ok);
    QTest::keyClick(ok, Qt::Key_Return);
    QTRY_VERIFY(app->desktop()->isVisible());
    QCOMPARE(app->services().profiles.CurrentProfile, QStringLiteral("Home"));
}

// At a first start the accounts another mail program knows can be brought
// over from the selection window, by keyboard; the first one made is the
// one to open.
void tst_Startup::firstStartOffersTheImport()
{
    ScriptedPrompts prompts;
    auto app = start();
    QVERIFY(app);
    // HOME is pointed at the temporary home so the import reads the .mpoprc written here; the
    // scope guard restores it on every exit, including a failed check.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_home->path()));
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", oldHome); });
    QFile mpoprc(m_home->path() + QStringLiteral("/.mpoprc"));
    QVERIFY(mpoprc.open(QIODevice::WriteOnly));
    // One account named "home" on pop.home.example, which the import should list and then make as
    // a profile.
    mpoprc.write("account home\nhost pop.home.example\nuser ann\ntls on\n");
    mpoprc.close();

    frmSelectProfile *selection = app->selection();
    QVERIFY(QTest::qWaitForWindowActive(selection));
    auto *note = child<QLabel>(selection, "lblFirstStart");
    auto *import = child<QPushButton>(selection, "cmdImport");
    QVERIFY(note->isVisible() && import->isVisible());
    // On a first start the note also mentions the import from another mail program.
    QVERIFY(note->text().contains(QLatin1String("Thunderbird")));
    prompts.expect(QStringLiteral("Made 1 profile: home.\r\nType each one's password in Setting "
                                  "\u203a Profile before you use it: passwords are not brought "
                                  "over."),
                   BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Import Accounts"));
    bool listed = false;
    // Checks the import window's list, then presses Enter on whatever has the focus, which should
    // be Import, the default button.
    whenModalOpens<QDialog>([&](QDialog *window) {
        QCOMPARE(window->objectName(), QStringLiteral("frmImportAccounts"));
        auto *accounts = child<QTreeWidget>(window, "lstAccounts");
        QCOMPARE(accounts->topLevelItemCount(), 1);
        QCOMPARE(accounts->topLevelItem(0)->text(1), QStringLiteral("pop.home.example"));
        QVERIFY(QTest::qWaitForWindowActive(window));
        listed = true;
        QWidget *focus = window->focusWidget();
        QTest::keyClick(focus ? focus : window, Qt::Key_Return); // Import, the default
        // Closed by its Import, else the test would wait for ever.
        if (!QTest::qWaitFor([&] { return !window->isVisible(); }, 5000)) {
            window->reject();
        }
    });
    // Keys go where the focus is, as a person's do: the name box.
    QCOMPARE(QApplication::focusWidget(), child<QComboBox>(selection, "cboProfile"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::AltModifier);
    // QTRY because the access key clicks the button only after the event loop runs.
    QTRY_VERIFY(listed); // an access key clicks a moment later
    QTRY_VERIFY(!note->isVisible());
    VERIFY_PROMPTS(prompts);
    auto *combo = child<QComboBox>(selection, "cboProfile");
    // The imported profile is entered in the name box, and OK takes the focus, ready to open it.
    QCOMPARE(combo->currentText(), QStringLiteral("home"));
    QCOMPARE(selection->focusWidget(), child<QPushButton>(selection, "cmdOK"));
    QCOMPARE(app->services().profiles.store().profileNames(), QStringList{"home"});
}

void tst_Startup::listsProfilesAndPreselectsLast()
{
    // Both windows are built at start, so the main window's profile box is already filled before
    // it is shown.
    auto app = start(kTwoProfiles);
    QVERIFY(app);
    auto *combo = child<QComboBox>(app->selection(), "cboProfile");
    QCOMPARE(comboItems(combo), QStringLiteral("Home,Work"));
    QCOMPARE(combo->currentText(), QStringLiteral("Work"));
    QCOMPARE(comboItems(app->desktop()->cboProfile), QStringLiteral("Home,Work"));
    // Nothing is loaded before a profile is chosen.
    QCOMPARE(app->services().profiles.settings, ProfileSettings());
}

void tst_Startup::okOpensMainWindowInNoListState()
{
    ScriptedPrompts prompts;
    auto app = start(kTwoProfiles);
    QVERIFY(app);
    QPointer<frmSelectProfile> dialog = app->selection();
    // The name is typed with spaces around it; OK trims it and opens Work.
    chooseInDialog(*app, QStringLiteral("  Work "));
    Desktop *d = app->desktop();
    QVERIFY(d->isVisible());
    // The selection window is deleted after OK; QPointer turns null when that happens.
    QTRY_VERIFY(!dialog);
    QCOMPARE(d->windowTitle(), QStringLiteral("Trawlet 3.1"));
    QCOMPARE(d->cboProfile->currentText(), QStringLiteral("Work"));
    QCOMPARE(app->services().profiles.CurrentProfile, QStringLiteral("Work"));
    QCOMPARE(app->services().profiles.settings.EmailHost, QStringLiteral("pop.work.example"));
    // OK records the chosen profile as "Last Profile" in the store.
    QVERIFY(readFile(m_home->storeFile()).contains("\"Last Profile\"=\"Work\""));

    // The expected enabled state of each control with no list loaded. Widgets and QActions both
    // expose an "enabled" property, so one loop checks both; menus are checked through their
    // menuAction().
    const QList<QPair<QObject *, bool>> expected = {
        {d->cmdHeader, true},
        {d->cmdConfirm, false},
        {d->cmdToggle, false},
        {d->cmdFetch, false},
        {d->cmdDelete, false},
        {d->cmdSender, false},
        {d->cmdSubject, false},
        {d->cmdFind, false},
        {d->cmdClient, true},
        {d->cmdExit, true},
        {d->mnuRetrieveHeader, true},
        {d->mnuConfirm, false},
        {d->mnuExit, true},
        {d->mnuEdit->menuAction(), false},
        {d->mnuSort->menuAction(), false},
        {d->mnuSetting->menuAction(), true},
        {d->mnuSenderList, true},
        {d->mnuSubjectList, true},
        {d->mnuProfile, true},
        {d->mnuHelp->menuAction(), true},
        {d->cboProfile, true},
    };
    for (const auto &[control, enabled] : expected) {
        const bool actual = control->property("enabled").toBool();
        // QVERIFY2 names the control whose state differs.
        QVERIFY2(actual == enabled, qPrintable(control->objectName()));
    }
    QCOMPARE(d->lblDelete->text(), QStringLiteral("Delete 0"));
    QCOMPARE(d->lblFetch->text(), QStringLiteral("Fetch 0"));
    QCOMPARE(d->lblTotal->text(), QStringLiteral("Total 0"));
    QCOMPARE(d->lblConnectStatus->text(), QStringLiteral("Offline"));
    QCOMPARE(d->Progress->value(), 0);
    // The message list has seven columns even when empty.
    QCOMPARE(d->ListView1->model()->columnCount(), 7);
    // The mark column is wide enough for its 16-pixel image.
    QVERIFY(d->ListView1->header()->sectionSize(0) >= 20);
    VERIFY_PROMPTS(prompts);
}

void tst_Startup::okRefusesNames_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // Names are compared exactly after trimming. Empty and all-space names, "work" against the
    // listed "Work", and an unlisted name all give the same message.
    QTest::newRow("empty") << kTwoProfiles << QString() << QStringLiteral("Invalid Profile");
    QTest::newRow("spaces only") << kTwoProfiles << QStringLiteral("   ")
                                 << QStringLiteral("Invalid Profile");
    QTest::newRow("other case") << kTwoProfiles << QStringLiteral("work")
                                << QStringLiteral("Invalid Profile");
    QTest::newRow("not listed") << kTwoProfiles << QStringLiteral("Gone")
                                << QStringLiteral("Invalid Profile");
    // Adds a section named "..", so the name is listed in the store yet is refused with its own
    // message.
    QByteArray escaping = kTwoProfiles;
    escaping += "\r\n[HKEY_CURRENT_USER\\Software\\Trawlet\\..]\r\n";
    QTest::newRow("leaves the folder")
        << escaping << QStringLiteral("..") << QStringLiteral("A profile cannot be named \"..\".");
}

void tst_Startup::okRefusesNames()
{
    QFETCH(QByteArray, store);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    ScriptedPrompts prompts;
    auto app = start(store);
    prompts.expect(message, BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Select Profile"));
    chooseInDialog(*app, typed);
    VERIFY_PROMPTS(prompts);
    // After a refusal the selection window stays open, the main window stays hidden and no profile
    // is current.
    QVERIFY(app->selection() && app->selection()->isVisible());
    QVERIFY(!app->desktop()->isVisible());
    QCOMPARE(app->services().profiles.CurrentProfile, QString());
}

void tst_Startup::deleteProfileWithFiles()
{
    QByteArray store = kTwoProfiles;
    // A profile whose name holds "*" tests that the name is used literally when its files are
    // deleted.
    store += "\r\n[HKEY_CURRENT_USER\\Software\\Trawlet\\My*]\r\n\"EmailHost\"=\"x\"\r\n";
    ScriptedPrompts prompts;
    auto app = start(store);
    const QString data = m_home->dataDir();
    // Only My*-Sender.dat and My*-Subject.dat belong to "My*". Myx-Sender.dat and My-Subject.dat
    // would match if "*" were read as a wildcard, and Home-Sender.dat belongs to another profile;
    // all three must survive.
    for (const char *f : {"My*-Sender.dat", "My*-Subject.dat", "Myx-Sender.dat", "My-Subject.dat",
                          "Home-Sender.dat"})
        touch(data + QLatin1Char('/') + QLatin1String(f));
    auto *combo = child<QComboBox>(app->selection(), "cboProfile");
    QCOMPARE(comboItems(combo), QStringLiteral("Home,My*,Work"));
    // The spaces around the name are trimmed before the question, which names "My*".
    combo->setEditText(QStringLiteral(" My* "));
    prompts
        .expect(deleteQuestion(QStringLiteral("My*")), BoxIcon::None, BoxButtons::YesNoDefaultNo,
                QStringLiteral("Delete Profile"), BoxAnswer::Yes)
        .expect(QStringLiteral("Profile deleted"), BoxIcon::Information, BoxButtons::Ok,
                QStringLiteral("Delete Profile"));
    // Yes to the question, then the confirmation box, in that order.
    child<QPushButton>(app->selection(), "cmdDelete")->click();
    VERIFY_PROMPTS(prompts);
    QCOMPARE(comboItems(combo), QStringLiteral("Home,Work"));
    // The main window's profile box loses the profile too, and the name box is left empty.
    QCOMPARE(comboItems(app->desktop()->cboProfile), QStringLiteral("Home,Work"));
    QCOMPARE(combo->currentText(), QString());
    QVERIFY(!readFile(m_home->storeFile()).contains("My*"));
    // "Last Profile" is left as it was.
    QVERIFY(readFile(m_home->storeFile()).contains("\"Last Profile\"=\"Work\""));
    QCOMPARE(QDir(data).entryList(QDir::Files, QDir::Name),
             QStringList({"Home-Sender.dat", "My-Subject.dat", "Myx-Sender.dat"}));
}

void tst_Startup::deleteAnsweredNo()
{
    ScriptedPrompts prompts;
    auto app = start(kTwoProfiles);
    // A byte-for-byte copy of the store, to prove that No writes nothing.
    const QByteArray before = readFile(m_home->storeFile());
    auto *combo = child<QComboBox>(app->selection(), "cboProfile");
    combo->setEditText(QStringLiteral("Home"));
    prompts.expect(deleteQuestion(QStringLiteral("Home")), BoxIcon::None,
                   BoxButtons::YesNoDefaultNo, QStringLiteral("Delete Profile"), BoxAnswer::No);
    child<QPushButton>(app->selection(), "cmdDelete")->click();
    VERIFY_PROMPTS(prompts);
    QCOMPARE(comboItems(combo), QStringLiteral("Home,Work"));
    QCOMPARE(readFile(m_home->storeFile()), before);

    // A name that is not listed is refused after the question.
    combo->setEditText(QStringLiteral("home"));
    prompts
        .expect(deleteQuestion(QStringLiteral("home")), BoxIcon::None, BoxButtons::YesNoDefaultNo,
                QStringLiteral("Delete Profile"), BoxAnswer::Yes)
        .expect(QStringLiteral("Invalid Profile"), BoxIcon::Information, BoxButtons::Ok,
                QStringLiteral("Delete Profile"));
    child<QPushButton>(app->selection(), "cmdDelete")->click();
    VERIFY_PROMPTS(prompts);
    // The refused delete leaves the store unchanged too.
    QCOMPARE(readFile(m_home->storeFile()), before);
}

void tst_Startup::cancelEndsProgram()
{
    auto app = start(kTwoProfiles);
    // The spies are connected before the close so that each signal is counted exactly once.
    QSignalSpy cancelled(app->selection(), &frmSelectProfile::cancelled);
    QSignalSpy ended(app.get(), &Startup::programEnded);
    // The close box does what Cancel does.
    app->selection()->close();
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(ended.count(), 1);
    // QTRY because the windows go away after the event loop runs; the accessors then give null.
    QTRY_VERIFY(!app->selection());
    QTRY_VERIFY(!app->desktop());
}

void tst_Startup::corruptStoreKeptAsideAndReported()
{
    ScriptedPrompts prompts;
    // The home is set up by hand instead of through start(), because the expectation has to be in
    // place before the program starts and shows its box.
    m_home = std::make_unique<TempHome>();
    m_home->writeStore("this is not a registry file\n");
    const QString folder = QFileInfo(m_home->storeFile()).absolutePath();
    // The exact text is not given here; it is checked below through prompts.shown().
    prompts.expect(QString(), BoxIcon::Critical, BoxButtons::Ok, QStringLiteral("Trawlet 3.1"));
    Startup app;
    QVERIFY(app.start());
    // The text names the file kept aside; check its shape, then the file.
    QCOMPARE(prompts.shown().size(), 1);
    QVERIFY(prompts.shown().first().contains(QStringLiteral("could not be read")));
    // The unreadable file is kept under a name beginning "registry.reg.corrupt-"; exactly one such
    // file must exist.
    const QStringList aside = QDir(folder).entryList({QStringLiteral("registry.reg.corrupt-*")});
    QCOMPARE(aside.size(), 1);
    QVERIFY(prompts.shown().first().contains(aside.first()));
    // The kept file holds the bad text unchanged.
    QCOMPARE(readFile(folder + QLatin1Char('/') + aside.first()),
             QByteArray("this is not a registry file\n"));
    // A fresh store is written in place of the bad one, with an empty "Last Profile".
    QVERIFY(readFile(m_home->storeFile()).contains("\"Last Profile\"=\"\""));
}

// One value that does not parse costs that value only: the profiles are
// all there, the user is told which profile lost which value, and the file
// as it was is kept beside the store.
void tst_Startup::badValueLeftOutAndNamed()
{
    ScriptedPrompts prompts;
    m_home = std::make_unique<TempHome>();
    QByteArray store = kTwoProfiles;
    // Only Work's EmailClient is replaced, with a hex(1) value the reader rejects; the rest of the
    // file stays readable.
    store.replace("\"EmailClient\"=\"mailer --inbox\"", "\"EmailClient\"=hex(1):41,00,42");
    m_home->writeStore(store);
    const QString folder = QFileInfo(m_home->storeFile()).absolutePath();
    prompts.expect(QString(), BoxIcon::Critical, BoxButtons::Ok, QStringLiteral("Trawlet 3.1"));
    Startup app;
    QVERIFY(app.start());
    QCOMPARE(prompts.shown().size(), 1);
    const QString text = prompts.shown().first();
    QVERIFY2(text.contains(QStringLiteral("Profile \"Work\": the value \"EmailClient\" (line 12: "
                                          "bad string value)")),
             qPrintable(text));
    const QStringList aside = QDir(folder).entryList({QStringLiteral("registry.reg.corrupt-*")});
    QCOMPARE(aside.size(), 1);
    QVERIFY(text.contains(aside.first()));
    // The kept file is the whole store as it was written, not just the bad value.
    QCOMPARE(readFile(folder + QLatin1Char('/') + aside.first()), store);
    auto *combo = child<QComboBox>(app.selection(), "cboProfile");
    QCOMPARE(comboItems(combo), QStringLiteral("Home,Work"));
    // "Last Profile" was read, so Work is still preselected.
    QCOMPARE(combo->currentText(), QStringLiteral("Work"));
    // The rest of the profile is there.
    chooseInDialog(app, QStringLiteral("Work"));
    QCOMPARE(app.services().profiles.settings.EmailHost, QStringLiteral("pop.work.example"));
    // The lost value comes back empty while the rest of Work's settings load.
    QCOMPARE(app.services().profiles.settings.EmailClient, QString());
}

// What a later start of the program asks of this one: the window the user
// works in comes forward, not minimised; other commands are not taken.
void tst_Startup::laterStartRaisesTheWindow()
{
    ScriptedPrompts prompts;
    auto app = start(kTwoProfiles);
    QVERIFY(app);
    const InstanceCommand raise{QStringLiteral("raise"), {}};
    // An unknown command is refused with false.
    QVERIFY(!app->handleInstanceCommand({QStringLiteral("quit"), {}}));
    // A later start to watch in the background finds this one running.
    QVERIFY(app->handleInstanceCommand({QStringLiteral("background"), {}}));
    QVERIFY(app->handleInstanceCommand(raise));
    // With no profile chosen yet, raise brings the selection window forward.
    QTRY_VERIFY(app->selection()->isActiveWindow());

    chooseInDialog(*app, QStringLiteral("Work"));
    Desktop *desktop = app->desktop();
    QVERIFY(desktop->isVisible());
    // Once the main window is shown, raise must restore it from minimised as well as activate it.
    desktop->showMinimized();
    QVERIFY(desktop->isMinimized());
    QVERIFY(app->handleInstanceCommand(raise));
    QVERIFY(!desktop->isMinimized());
    QVERIFY(desktop->isVisible());
    QTRY_VERIFY(desktop->isActiveWindow());
}

// A protocol log that can be written is handed to the sessions; one that
// cannot is reported, and the program runs without it.
void tst_Startup::protocolLogAskedFor()
{
    m_home = std::make_unique<TempHome>();
    QTemporaryDir logs;
    const QString folder = logs.path();
    {
        ScriptedPrompts prompts;
        Startup app;
        app.setProtocolLogPath(folder + QStringLiteral("/pop3.log"));
        QVERIFY(app.start());
        QVERIFY(app.services().protocolLog);
        QCOMPARE(app.services().protocolLog->path(), folder + QStringLiteral("/pop3.log"));
        VERIFY_PROMPTS(prompts);
    }
    ScriptedPrompts prompts;
    const QString missing = folder + QStringLiteral("/no such folder/pop3.log");
    // The reason in the message is the system's error text for a missing folder.
    prompts.expect(QStringLiteral("The protocol log %1 cannot be written: No such file or "
                                  "directory.\r\nTrawlet runs without it.")
                       .arg(missing),
                   BoxIcon::Critical, BoxButtons::Ok, QStringLiteral("Trawlet 3.1"));
    Startup app;
    app.setProtocolLogPath(missing);
    QVERIFY(app.start());
    // With the log unusable, services carry no log, and the start goes on to the selection window.
    QVERIFY(!app.services().protocolLog);
    QVERIFY(app.selection()->isVisible());
    VERIFY_PROMPTS(prompts);
}

void tst_Startup::mainProfileBoxSwitchesAndRefusesTyping()
{
    ScriptedPrompts prompts;
    auto app = start(kTwoProfiles);
    chooseInDialog(*app, QStringLiteral("Work"));
    Desktop *d = app->desktop();
    QVERIFY(d->cmdClient->isEnabled());
    const int home = d->cboProfile->findText(QStringLiteral("Home"));
    // setCurrentIndex does not emit activated, which QComboBox sends only for a user's choice, so
    // the test emits it to act like one.
    d->cboProfile->setCurrentIndex(home);
    Q_EMIT d->cboProfile->activated(home);
    QCOMPARE(app->services().profiles.CurrentProfile, QStringLiteral("Home"));
    QCOMPARE(app->services().profiles.settings.EmailHost, QStringLiteral("pop.home.example"));
    // Home has an empty EmailClient, so switching to it turns the client button off.
    QVERIFY(!d->cmdClient->isEnabled());
    // Switching in the main window also records the profile as "Last Profile".
    QVERIFY(readFile(m_home->storeFile()).contains("\"Last Profile\"=\"Home\""));

    d->activateWindow();
    d->cboProfile->setFocus();
    // Typing and Backspace change nothing; the current name stays whole and selected.
    QTest::keyClicks(d->cboProfile, QStringLiteral("xyz"));
    QTest::keyClick(d->cboProfile, Qt::Key_Backspace);
    QCOMPARE(d->cboProfile->currentText(), QStringLiteral("Home"));
    QCOMPARE(d->cboProfile->lineEdit()->selectedText(), QStringLiteral("Home"));
    VERIFY_PROMPTS(prompts);
}

void tst_Startup::mainProfileBoxRefusesEditing()
{
    ScriptedPrompts prompts;
    auto app = start(kTwoProfiles);
    chooseInDialog(*app, QStringLiteral("Work"));
    Desktop *d = app->desktop();
    d->activateWindow();
    d->cboProfile->setFocus();
    // "Home" is a listed name, so a paste that got through would change the current text to it.
    QApplication::clipboard()->setText(QStringLiteral("Home"));
    // As the keyboard sends them: a control character as the text, so that
    // no filter of printable keys catches them.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    } edits[] = {{Qt::Key_X, Qt::ControlModifier, QStringLiteral("\x18")},
                 {Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16")},
                 {Qt::Key_Insert, Qt::ShiftModifier, QString()},
                 {Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a")}};
    for (const auto &edit : edits) {
        d->cboProfile->lineEdit()->selectAll();
        QKeyEvent press(QEvent::KeyPress, edit.key, edit.modifiers, edit.text);
        // sendEvent delivers the key to the combo box directly, as if from the keyboard.
        QApplication::sendEvent(d->cboProfile, &press);
        QCOMPARE(d->cboProfile->currentText(), QStringLiteral("Work"));
    }
    // A middle click is the paste from the selection on X11; it must not change the text either.
    QTest::mouseClick(d->cboProfile->lineEdit(), Qt::MiddleButton);
    QCOMPARE(d->cboProfile->currentText(), QStringLiteral("Work"));
    // The context menu offers nothing that would change the text.
    std::unique_ptr<QMenu> menu(d->cboProfile->lineEdit()->createStandardContextMenu());
    for (QAction *action : menu->actions()) {
        // The "&" marks an access key, so it is removed before the texts are compared.
        const QString text = action->text().remove(QLatin1Char('&'));
        // Text-changing entries must be off or hidden; the other entries, such as Copy and Select
        // All, are not checked.
        if (text.startsWith(QLatin1String("Cut")) || text.startsWith(QLatin1String("Paste")) ||
            text.startsWith(QLatin1String("Undo")) || text.startsWith(QLatin1String("Delete")))
            QVERIFY2(!action->isEnabled() || !action->isVisible(), qPrintable(text));
    }
    QCOMPARE(app->services().profiles.CurrentProfile, QStringLiteral("Work"));
    VERIFY_PROMPTS(prompts);
}

void tst_Startup::exitAsksOnlyWithRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<BoxAnswer>("answer");
    QTest::addColumn<bool>("closes");
    // With no rows nothing is asked and the window closes; the Ok answer is never used.
    QTest::newRow("empty list") << 0 << BoxAnswer::Ok << true;
    QTest::newRow("rows, No") << 2 << BoxAnswer::No << false;
    QTest::newRow("rows, Yes") << 2 << BoxAnswer::Yes << true;
}

void tst_Startup::exitAsksOnlyWithRows()
{
    QFETCH(int, rows);
    QFETCH(BoxAnswer, answer);
    QFETCH(bool, closes);
    ScriptedPrompts prompts;
    auto app = start(kTwoProfiles);
    chooseInDialog(*app, QStringLiteral("Work"));
    QPointer<Desktop> d = app->desktop();
    // Rows with keys S1, S2 and so on stand for items not yet updated on the server.
    for (int i = 1; i <= rows; ++i) {
        MessageRow row;
        row.key = QStringLiteral("S%1").arg(i);
        d->messages->appendRow(row);
    }
    if (rows > 0)
        prompts.expect(
            QStringLiteral(
                "Items in the List have not been updated to the server.\r\nOK to Exit Program?"),
            BoxIcon::Question, BoxButtons::YesNo, QStringLiteral("Exit"), answer);
    QSignalSpy ended(app.get(), &Startup::programEnded);
    d->cmdExit->click();
    VERIFY_PROMPTS(prompts);
    // The program ends only when it closes; after No the window stays with all its rows.
    QCOMPARE(ended.count(), closes ? 1 : 0);
    if (closes) {
        QVERIFY(!d->isVisible());
    } else {
        QVERIFY(d->isVisible());
        QCOMPARE(d->messages->rowCount(), rows);
    }
}

void tst_Startup::exitMenuNeverAsks()
{
    ScriptedPrompts prompts; // any box fails
    auto app = start(kTwoProfiles);
    chooseInDialog(*app, QStringLiteral("Work"));
    QPointer<Desktop> d = app->desktop();
    MessageRow row;
    row.key = QStringLiteral("S1");
    // One row would make cmdExit ask; the Exit menu must end the program without a box.
    d->messages->appendRow(row);
    QSignalSpy ended(app.get(), &Startup::programEnded);
    d->mnuExit->trigger();
    QCOMPARE(ended.count(), 1);
    QVERIFY(!d->isVisible());
    VERIFY_PROMPTS(prompts);
}

// Every way of closing the main window ends the program, also while the
// help window (which has no owner) is open; the help window goes with it.
void tst_Startup::programEndsWhenTheMainWindowCloses_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Exit") << "cmdExit";
    QTest::newRow("Exit menu") << "mnuExit";
    QTest::newRow("close box") << "close";
    QTest::newRow("Client") << "cmdClient";
}

void tst_Startup::programEndsWhenTheMainWindowCloses()
{
    QFETCH(QString, way);
    ScriptedPrompts prompts; // any box fails
    auto app = start(kTwoProfiles);
    chooseInDialog(*app, QStringLiteral("Work"));
    Desktop *d = app->desktop();
    // A non-empty client turns the client button on; refreshProfileControls is called because the
    // settings were changed directly, not through a profile switch.
    app->services().profiles.settings.EmailClient = QStringLiteral("true");
    d->refreshProfileControls();
    // The help window is opened first, so each way of closing must also take it down.
    d->mnuHelpContent->trigger();
    QVERIFY(HelpWindow::instance() && HelpWindow::instance()->isVisible());
    QSignalSpy ended(app.get(), &Startup::programEnded);
    if (way == QLatin1String("cmdExit"))
        d->cmdExit->click();
    else if (way == QLatin1String("mnuExit"))
        d->mnuExit->trigger();
    else if (way == QLatin1String("close"))
        d->close();
    else
        d->cmdClient->click();
    QCOMPARE(ended.count(), 1);
    QVERIFY(!d->isVisible());
    // QTRY because the help window goes away only after the event loop runs.
    QTRY_VERIFY(!HelpWindow::instance());
    VERIFY_PROMPTS(prompts);
}

// A box or dialog over the main window when it is closed (assistive
// technology and scripted input can do that): the box ends as cancelled,
// the command under it unwinds, and the program ends without a crash.
void tst_Startup::closingUnderABoxOrDialog_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("window");
    QTest::newRow("Exit question") << "cmdExit"
                                   << "QMessageBox";
    QTest::newRow("About") << "mnuAbout"
                           << "frmAbout";
    QTest::newRow("Find") << "cmdFind"
                          << "frmSearch";
}

void tst_Startup::closingUnderABoxOrDialog()
{
    QFETCH(QString, command);
    QFETCH(QString, window);
    auto app = start(kTwoProfiles);
    chooseInDialog(*app, QStringLiteral("Work"));
    QPointer<Desktop> d = app->desktop();
    // Two rows make cmdExit ask its question, giving the message box case.
    for (int i = 1; i <= 2; ++i) {
        MessageRow row;
        row.key = QStringLiteral("S%1").arg(i);
        d->messages->appendRow(row);
    }
    // Puts the commands into the list-loaded state, so Find, which is off with no list, can be
    // used.
    CommandState::showListLoaded(*d);
    QSignalSpy ended(app.get(), &Startup::programEnded);
    QString seen;
    // The handler closes the main window while the box or dialog is still open over it.
    whenModalOpens<QDialog>([&](QDialog *dialog) {
        seen = QString::fromLatin1(dialog->metaObject()->className());
        d->close();
    });
    // Each command is a tool button or an action, so the button is tried first and the action
    // otherwise.
    if (auto *button = d->findChild<QToolButton *>(command))
        button->click();
    else
        d->findChild<QAction *>(command)->trigger();
    // The class name shows which kind of modal window opened: a plain QMessageBox for the Exit
    // question.
    QCOMPARE(seen, window);
    QCOMPARE(ended.count(), 1);
    // The main window still exists after the close, though it is hidden.
    QVERIFY(d);
    QVERIFY(!d->isVisible());
    // No modal window is left open after the program ends.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void tst_Startup::helpAndAbout()
{
    auto app = start(kTwoProfiles);
    // Help from the selection window opens the page on profiles, not the contents.
    child<QPushButton>(app->selection(), "cmdHelp")->click();
    QVERIFY(HelpWindow::instance());
    QCOMPARE(HelpWindow::instance()->currentPage().fileName(), QStringLiteral("profiles.html"));
    chooseInDialog(*app, QStringLiteral("Work"));
    Desktop *d = app->desktop();
    d->mnuHelpContent->trigger();
    // The main window's help opens the contents page in the same single help window.
    QCOMPARE(HelpWindow::instance()->currentPage().fileName(), QStringLiteral("index.html"));
    HelpWindow::instance()->close();

    QString title;
    QRect aboutRect;
    // About runs modally and blocks the trigger below, so a 10 ms timer finds the dialog once it
    // is shown, reads it and clicks OK.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *about = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!about || about->objectName() != QLatin1String("frmAbout") || !about->isVisible())
            return;
        title = about->findChild<QLabel *>(QStringLiteral("lblPrgNam"))->text();
        aboutRect = about->frameGeometry();
        about->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    });
    poll.start(10);
    d->mnuAbout->trigger();
    QCOMPARE(title, QStringLiteral("Trawlet 3.1"));
    // The About box is centred on the main window, give or take two pixels either way.
    QVERIFY(qAbs(aboutRect.center().x() - d->frameGeometry().center().x()) <= 2);
    QVERIFY(qAbs(aboutRect.center().y() - d->frameGeometry().center().y()) <= 2);
}

void tst_Startup::controlsHaveAccessibleNames()
{
    auto app = start(kTwoProfiles);
    QList<QWidget *> widgets = app->desktop()->findChildren<QWidget *>();
    widgets += app->selection()->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // Only buttons, combo boxes, labels, tree views and progress bars are checked.
        if (!(qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) ||
              qobject_cast<QLabel *>(w) || qobject_cast<QTreeView *>(w) ||
              qobject_cast<QProgressBar *>(w)))
            continue;
        // Unnamed widgets and Qt's own "qt_" children are skipped; labels are let off, since they
        // show their text.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QVERIFY2(!w->accessibleName().isEmpty() || qobject_cast<QLabel *>(w),
                 qPrintable(w->objectName() + QStringLiteral(" has no accessible name")));
    }
}

void tst_Startup::helpOverModalDialogCanBeUsed()
{
    // The help window is given a temporary home for the length of this test.
    TempHome home;
    HelpWindow::showContents();
    QCOMPARE(HelpWindow::instance()->windowModality(), Qt::NonModal);
    QDialog dialog;
    Qt::WindowModality seen = Qt::NonModal;
    // The single shot runs inside dialog.exec(), so the help is shown while a modal dialog is
    // open.
    QTimer::singleShot(0, &dialog, [&] {
        HelpWindow::showTopic(HelpWindow::FilterLists);
        seen = HelpWindow::instance()->windowModality();
        HelpWindow::instance()->close();
        dialog.accept();
    });
    dialog.exec();
    // Above a modal dialog the help is modal itself, so it takes input.
    QCOMPARE(seen, Qt::ApplicationModal);
    // Shown again with no modal dialog open, the help is back to non-modal.
    HelpWindow::showContents();
    QCOMPARE(HelpWindow::instance()->windowModality(), Qt::NonModal);
    // The help instance is deleted, so the next test starts without one.
    delete HelpWindow::instance();
}

// Generates main() for this test class; the member functions defined below it are part of the same
// class.
QTEST_MAIN(tst_Startup)
// Started to watch in the background: no window opens until a later
// start asks; closing the main window then leaves the program watching,
// and Exit ends it. With nothing to watch it ends at once.
void tst_Startup::backgroundWatching_data()
{
    QTest::addColumn<bool>("watched");
    QTest::newRow("a profile watched") << true;
    QTest::newRow("nothing watched") << false;
}

void tst_Startup::backgroundWatching()
{
    // The store is written for each row, so the row decides whether Home is watched.
    QFETCH(bool, watched);
    ScriptedPrompts prompts;
    m_home = std::make_unique<TempHome>();
    // Its settings lack a password: its checks wait quietly for the user.
    m_home->writeStore(QByteArray(kTwoProfiles)
                           .replace("\"EmailHost\"=\"pop.home.example\"",
                                    watched
                                        ? "\"EmailHost\"=\"127.0.0.1\"\r\n\"Port\"=\"1\"\r\n"
                                          "\"EmailUserId\"=\"joe\"\r\n\"EmailPassword\"=\"\"\r\n"
                                          "\"Watch\"=\"1\""
                                        : "\"EmailHost\"=\"127.0.0.1\""));
    Startup app;
    // setBackground is called before start so that no window opens at start.
    app.setBackground(true);
    QSignalSpy ended(&app, &Startup::programEnded);
    QVERIFY(app.start());
    // With nothing to watch, programEnded comes during start, and the row ends there.
    QCOMPARE(ended.count(), watched ? 0 : 1);
    if (!watched)
        return;
    QVERIFY(!app.selection()->isVisible());
    QVERIFY(!app.desktop()->isVisible());
    // raise shows the selection window first, since no profile has been chosen yet.
    QVERIFY(app.handleInstanceCommand({QStringLiteral("raise"), {}}));
    QTRY_VERIFY(app.selection()->isVisible());
    chooseInDialog(app, QStringLiteral("Work"));
    QTRY_VERIFY(app.desktop()->isVisible());
    app.desktop()->close();
    QVERIFY(!app.desktop()->isVisible());
    // Closing the main window only hides it: closing() stays false and the program keeps watching.
    QVERIFY(!app.desktop()->closing());
    QCOMPARE(ended.count(), 0);
    // A later raise shows the hidden main window again.
    QVERIFY(app.handleInstanceCommand({QStringLiteral("raise"), {}}));
    QTRY_VERIFY(app.desktop()->isVisible());
    app.desktop()->mnuExit->trigger();
    QCOMPARE(ended.count(), 1);
    // The tray's Quit ends the program while the window is hidden too.
    Startup hidden;
    hidden.setBackground(true);
    QSignalSpy hiddenEnded(&hidden, &Startup::programEnded);
    QVERIFY(hidden.start());
    QVERIFY(hidden.handleInstanceCommand({QStringLiteral("raise"), {}}));
    chooseInDialog(hidden, QStringLiteral("Work"));
    QTRY_VERIFY(hidden.desktop()->isVisible());
    hidden.desktop()->close();
    QVERIFY(!hidden.desktop()->isVisible());
    // closeNow ends the program while the window is hidden, and closing() then reports true.
    hidden.desktop()->closeNow();
    QCOMPARE(hiddenEnded.count(), 1);
    QVERIFY(hidden.desktop()->closing());
    VERIFY_PROMPTS(prompts);
}

#include "tst_startup.moc"
