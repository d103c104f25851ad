// The Watching window (Setting › Watching), offscreen with scripted boxes
// in a private home: what it shows, what OK keeps and where, Cancel, a
// desktop without a tray, and a write that fails.

#include "AppServices.h"
#include "AutostartEntry.h"
#include "Desktop.h"
#include "InstallSettings.h"
#include "ModalDialogs.h"
#include "ProfileCommands.h"
#include "ProfileContext.h"
#include "ProfileStore.h"
#include "RegistryTree.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"
#include "WatchOptions.h"
#include "frmWatching.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// Both the dialog's title and the title of its failure box.
const QString kTitle = QStringLiteral("Watching");

// With zero minutes the profile is not watched and WatchInterval keeps its default.
ProfileSettings watched(int minutes)
{
    ProfileSettings s;
    s.EmailHost = QStringLiteral("pop.example.org");
    s.Watch = minutes > 0;
    if (minutes > 0)
        s.WatchInterval = minutes;
    return s;
}

// The autostart folder as a plain file: no entry can be written in it.
void blockAutostartFolder()
{
    // Creates the parent of the autostart folder, then a plain file at the folder's own path, so
    // writing the entry fails with "Not a directory". Only the file's existence matters, so it is
    // left empty. A failed QVERIFY returns from this helper only.
    const QString folder = QFileInfo(AutostartEntry::filePath()).absolutePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile file(folder);
    QVERIFY(file.open(QIODevice::WriteOnly));
}
} // namespace

class TestWatching : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsAndKeepsTheChoices_data();
    void showsAndKeepsTheChoices();
    void cancelKeepsNothing();
    void withoutATrayTheChoiceStaysAsItIs();
    void failedWriteKeepsTheDialogOpen_data();
    void failedWriteKeepsTheDialogOpen();
    void watchedProfilesLine_data();
    void watchedProfilesLine();
    void menuOpensTheWindowOverTheMainWindow();

private:
    std::unique_ptr<frmWatching> open(bool tray = true, const QString &program = QString());
    static bool autostartEnabled()
    {
        return AutostartEntry(QCoreApplication::applicationFilePath()).enabled();
    }

    // These are built afresh for each test function. cleanup frees them in reverse order, because
    // the store holds a reference to the tree.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<RegistryTree> m_tree;
    std::unique_ptr<ProfileStore> m_store;
};

void TestWatching::init()
{
    m_home = std::make_unique<TempHome>();
    m_tree = std::make_unique<RegistryTree>();
    // The store sits on the fresh tree and uses the current install's scrambler key.
    m_store = std::make_unique<ProfileStore>(
        *m_tree, ProfileScrambler(InstallSettings::current().scramblerKey));
}

void TestWatching::cleanup()
{
    m_store.reset();
    m_tree.reset();
    m_home.reset();
}

std::unique_ptr<frmWatching> TestWatching::open(bool tray, const QString &program)
{
    // The dialog has no parent and uses the given store, tray availability and program path; an
    // empty path means the running program. If it never becomes active, only a warning is given
    // and the test goes on.
    auto dialog = std::make_unique<frmWatching>(*m_store, tray, nullptr, program);
    dialog->show();
    if (!QTest::qWaitForWindowActive(dialog.get()))
        qWarning("the dialog did not become active");
    return dialog;
}

void TestWatching::showsAndKeepsTheChoices_data()
{
    QTest::addColumn<bool>("stored"); // false: nothing kept yet
    QTest::addColumn<bool>("notices");
    QTest::addColumn<bool>("closeToTray");
    QTest::addColumn<bool>("autostart");
    // A first start: notices on, the tray and the autostart entry off.
    QTest::newRow("nothing kept yet") << false << true << false << false;
    QTest::newRow("all on") << true << true << true << true;
    QTest::newRow("all off") << true << false << false << false;
}

void TestWatching::showsAndKeepsTheChoices()
{
    QFETCH(bool, stored);
    QFETCH(bool, notices);
    QFETCH(bool, closeToTray);
    QFETCH(bool, autostart);
    // Without a stored row the dialog must show the defaults, with notices on and close-to-tray
    // off. save returns zero, as a long, on success.
    if (stored)
        QCOMPARE((WatchOptions{notices, closeToTray}.save(*m_store)), 0L);
    // enable returns zero on success, so the entry exists before the dialog opens.
    if (autostart)
        QVERIFY(!AutostartEntry(QCoreApplication::applicationFilePath()).enable());
    ScriptedPrompts prompts;
    auto d = open();
    QCOMPARE(d->windowTitle(), kTitle);
    QCOMPARE(d->chkWatchNotices->isChecked(), notices);
    QCOMPARE(d->chkCloseToTray->isChecked(), closeToTray);
    QVERIFY(d->chkCloseToTray->isEnabled());
    QVERIFY(!d->lblNoTray->isVisible());
    QCOMPARE(d->chkAutostart->isChecked(), autostart);

    QSignalSpy changed(d.get(), &frmWatching::watchOptionsChanged);
    // One click on each box inverts every choice before OK.
    for (QCheckBox *box : {d->chkWatchNotices, d->chkCloseToTray, d->chkAutostart})
        QTest::mouseClick(box, Qt::LeftButton);
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), int(QDialog::Accepted));
    const WatchOptions kept = WatchOptions::load(*m_store);
    // All three inverted choices are kept, and the entry's file exists exactly when autostart is
    // now on.
    QCOMPARE(kept, (WatchOptions{!notices, !closeToTray}));
    QCOMPARE(autostartEnabled(), !autostart);
    QCOMPARE(QFileInfo::exists(AutostartEntry::filePath()), !autostart);
    // OK emits exactly one signal, whose argument equals what the store now holds.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().value<WatchOptions>(), kept);
}

void TestWatching::cancelKeepsNothing()
{
    ScriptedPrompts prompts;
    // Both ways out are tried, each on a fresh dialog: first the Cancel button, then the Escape
    // key.
    for (const bool byEsc : {false, true}) {
        auto d = open();
        QSignalSpy changed(d.get(), &frmWatching::watchOptionsChanged);
        for (QCheckBox *box : {d->chkWatchNotices, d->chkCloseToTray, d->chkAutostart})
            QTest::mouseClick(box, Qt::LeftButton);
        if (byEsc)
            QTest::keyClick(d.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Rejected));
        QVERIFY(changed.isEmpty());
    }
    QString text;
    // Reading WatchNotices must fail, which shows that neither cancel wrote it.
    QVERIFY(m_store->readText(ProfileStore::kProductKey, QStringLiteral("WatchNotices"), &text) !=
            0);
    QVERIFY(!QFileInfo::exists(AutostartEntry::filePath()));

    // OK with nothing changed writes nothing, so a store that cannot be
    // written says nothing either.
    m_tree->setReadOnly(true);
    auto d = open();
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    QVERIFY(!d->isVisible());
    VERIFY_PROMPTS(prompts);
}

void TestWatching::withoutATrayTheChoiceStaysAsItIs()
{
    QCOMPARE((WatchOptions{true, true}.save(*m_store)), 0L);
    ScriptedPrompts prompts;
    // Without a tray the box is disabled but still shows the stored choice.
    auto d = open(false);
    QVERIFY(!d->chkCloseToTray->isEnabled());
    QVERIFY(d->chkCloseToTray->isChecked());
    QVERIFY(d->lblNoTray->isVisible());
    QCOMPARE(d->lblNoTray->text(), QStringLiteral("No system tray is available on this desktop."));
    // Just under its option.
    QVERIFY(d->lblNoTray->geometry().top() >= d->chkCloseToTray->geometry().bottom());
    QVERIFY(d->lblNoTray->geometry().bottom() <= d->chkAutostart->geometry().top());
    // Only notices change, and OK keeps close-to-tray on even though no tray is available.
    QTest::mouseClick(d->chkWatchNotices, Qt::LeftButton);
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QVERIFY(!d->isVisible());
    QCOMPARE(WatchOptions::load(*m_store), (WatchOptions{false, true}));
}

void TestWatching::failedWriteKeepsTheDialogOpen_data()
{
    QTest::addColumn<bool>("readOnlyStore");
    QTest::addColumn<bool>("blockedFolder");
    QTest::addColumn<QString>("program"); // empty: the running one
    QTest::addColumn<bool>("optionsKept");
    QTest::addColumn<bool>("entryKept");
    QTest::addColumn<QStringList>("reasons"); // %1: the entry's file, in the test's home
    const QString store = QStringLiteral(
        "The watching settings could not be saved: the settings file cannot be written.");
    const QString folder = QStringLiteral("Could not write %1: Not a directory");
    const QString unusable = QStringLiteral("/opt/a=b/trawlet");
    // With a read-only store the options are lost but the entry is written. A blocked folder or an
    // unusable path keeps the options but not the entry. With both failures, both reasons appear,
    // the store's first.
    QTest::newRow("read-only store")
        << true << false << QString() << false << true << QStringList{store};
    QTest::newRow("autostart folder is a file")
        << false << true << QString() << true << false << QStringList{folder};
    QTest::newRow("program path unfit for an Exec line")
        << false << false << unusable << true << false
        << QStringList{QStringLiteral("The program's path \"%1\" cannot be written into a "
                                      "desktop entry.")
                           .arg(unusable)};
    QTest::newRow("both") << true << true << QString() << false << false
                          << QStringList{store, folder};
}

void TestWatching::failedWriteKeepsTheDialogOpen()
{
    QFETCH(bool, readOnlyStore);
    QFETCH(bool, blockedFolder);
    QFETCH(QString, program);
    QFETCH(bool, optionsKept);
    QFETCH(bool, entryKept);
    QFETCH(QStringList, reasons);
    // Each %1 becomes the entry's path under the test's home before the text is compared.
    reasons.replaceInStrings(QStringLiteral("%1"), AutostartEntry::filePath());
    if (blockedFolder)
        blockAutostartFolder();
    m_tree->setReadOnly(readOnlyStore);
    ScriptedPrompts prompts;
    // One box, whatever failed.
    prompts.expect(reasons.join(QStringLiteral("\r\n")), BoxIcon::Critical, BoxButtons::Ok, kTitle);
    auto d = open(true, program);
    QSignalSpy changed(d.get(), &frmWatching::watchOptionsChanged);
    // This turns notices off from their default of on and turns autostart on.
    QTest::mouseClick(d->chkWatchNotices, Qt::LeftButton);
    QTest::mouseClick(d->chkAutostart, Qt::LeftButton);
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    // The dialog stays, with the choices as they were made; what could be
    // kept was.
    QVERIFY(d->isVisible());
    QVERIFY(!d->chkWatchNotices->isChecked());
    QVERIFY(d->chkAutostart->isChecked());
    // Notices read back as off only where the options were written.
    QCOMPARE(WatchOptions::load(*m_store).notices, !optionsKept);
    // The signal fires only when the options were kept, even if the entry failed.
    QCOMPARE(changed.size(), optionsKept ? 1 : 0);
    // The entry is checked for the program the dialog was given, or else the running one.
    QCOMPARE(AutostartEntry(program.isEmpty() ? QCoreApplication::applicationFilePath() : program)
                 .enabled(),
             entryKept);
    // After a failure, Cancel still closes the dialog.
    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    QVERIFY(!d->isVisible());
}

void TestWatching::watchedProfilesLine_data()
{
    QTest::addColumn<QList<int>>("intervals"); // Home, Mobile, Work; 0: not watched
    QTest::addColumn<QString>("line");
    const QString none =
        QStringLiteral("No profile is watched. Turn on \"Check for new mail every\" in a "
                       "profile's settings (Setting \u203a Profile).");
    QTest::newRow("no profile") << QList<int>{} << none;
    QTest::newRow("none watched") << QList<int>{0, 0, 0} << none;
    QTest::newRow("one") << QList<int>{0, 0, 30} << "Watched: Work (every 30 minutes)";
    QTest::newRow("some") << QList<int>{15, 0, 1440}
                          << "Watched: Home (every 15 minutes), Work (every 1440 minutes)";
}

void TestWatching::watchedProfilesLine()
{
    QFETCH(QList<int>, intervals);
    QFETCH(QString, line);
    const QStringList names{QStringLiteral("Home"), QStringLiteral("Mobile"),
                            QStringLiteral("Work")};
    // Only as many profiles are saved as there are intervals, so the empty row saves none.
    for (int i = 0; i < intervals.size(); ++i)
        QCOMPARE(m_store->saveProfile(names[i], watched(intervals[i])), 0L);
    ScriptedPrompts prompts;
    auto d = open();
    // Unwatched profiles are left out and the rest keep the given order. Intervals stay in
    // minutes, so 1440 is not turned into a day.
    QCOMPARE(d->lblWatched->text(), line);
    QVERIFY(d->lblWatched->wordWrap());
    VERIFY_PROMPTS(prompts);
}

void TestWatching::menuOpensTheWindowOverTheMainWindow()
{
    // The full main window runs over the same store with Home current. It is moved off the corner
    // so the centring check means something.
    ProfileContext context(*m_store);
    AppServices services{context};
    Desktop desktop(services);
    context.CurrentProfile = QStringLiteral("Home");
    desktop.move(200, 150);
    desktop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desktop));
    QSignalSpy changed(desktop.profileCommands(), &ProfileCommands::watchOptionsChanged);
    ScriptedPrompts prompts;
    QWidget *owner = nullptr;
    QPoint centre;
    // The handler runs once the modal dialog opens. It records the parent and centre before
    // clicking, because trigger returns only after the dialog closes.
    whenModalOpens<frmWatching>([&](frmWatching *d) {
        owner = d->parentWidget();
        centre = d->frameGeometry().center();
        QTest::mouseClick(d->chkWatchNotices, Qt::LeftButton);
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    });
    desktop.mnuWatching->trigger();
    VERIFY_PROMPTS(prompts);
    QCOMPARE(owner, &desktop);
    // The dialog was centred over the main window: its centre lies inside the window's frame.
    QVERIFY(desktop.frameGeometry().contains(centre));
    QCOMPARE(changed.size(), 1);
    // The main window passes the dialog's signal on. Notices went from on to off and close-to-tray
    // kept its default of off.
    QCOMPARE(changed.first().first().value<WatchOptions>(), (WatchOptions{false, false}));
}

QTEST_MAIN(TestWatching)
#include "tst_watching.moc"
