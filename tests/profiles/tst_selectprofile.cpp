// The profile selection dialog, run offscreen with scripted message boxes
// and real key events: typing, Enter, Esc, Delete and its failures.

#include "FilterListPath.h"
#include "InstallSettings.h"
#include "JunkDatabaseFile.h"
#include "ProfileContext.h"
#include "ProfileStore.h"
#include "RegistryTree.h"
#include "ScriptedKeyring.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"
#include "TrustedSenders.h"
#include "frmSelectProfile.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {
// The question before a profile is deleted.
QString deleteQuestion(const QString &name)
{
    // The dialog's question must match this text exactly, including the CR LF pair, because each
    // scripted prompt is compared with what the dialog shows. For example, deleteQuestion("Al")
    // yields "Confirm Delete Al" followed by the line about the password and lists.
    return QStringLiteral("Confirm Delete ") + name +
           QStringLiteral("\r\nIts password and its sender and subject lists are deleted with it.");
}
// These are the titles expected on the boxes the dialog raises: kSelectTitle for the OK and Enter
// checks, kDeleteTitle for every box in the delete flow.
const QString kSelectTitle = QStringLiteral("Select Profile");
const QString kDeleteTitle = QStringLiteral("Delete Profile");

// Creates an empty file at path, making any missing parent folders first, so a test can plant
// filter lists, databases or a blocking folder before the dialog deletes a profile.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}
} // namespace

// Each test gets a fresh temporary home and store from init, opens the dialog with open(), drives
// it by keyboard and mouse, and checks the scripted message boxes, the emitted signals and what is
// left in the store.
class TestSelectProfile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void typedNameIsTakenAsTyped_data();
    void typedNameIsTakenAsTyped();
    void listOpensOnTheShownProfile_data();
    void listOpensOnTheShownProfile();
    void enterRunsOK();
    void escapeDoesNothing();
    void typedNamesTakeAtMost255Characters();
    void failedDeleteKeepsTheName_data();
    void failedDeleteKeepsTheName();
    void nameWithPathCharactersCanBeDeleted();
    void deletingAProfileRemovesItsKeyringEntry_data();
    void deletingAProfileRemovesItsKeyringEntry();

private:
    frmSelectProfile *open();
    void type(const QString &text);
    // Looks up the profile combo box by its object name, so renaming cboProfile in the form breaks
    // every test here.
    QComboBox *box() const
    {
        return m_dialog->findChild<QComboBox *>(QStringLiteral("cboProfile"));
    }
    // Finds a command button by object name, such as "cmdOK", "cmdNew", "cmdDelete" or
    // "cmdCancel"; the data rows pass these names as strings.
    QPushButton *button(const char *name) const
    {
        return m_dialog->findChild<QPushButton *>(QLatin1String(name));
    }

    // Init builds these in this order, and each later object takes a reference to an earlier one,
    // which is why cleanup tears them down in reverse.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<RegistryTree> m_tree;
    std::unique_ptr<ProfileStore> m_store;
    std::unique_ptr<ProfileContext> m_context;
    // QPointer drops to null if the dialog is destroyed, and cleanup's delete of a null pointer
    // then does nothing.
    QPointer<frmSelectProfile> m_dialog;
    // Holds the current profile name each time the dialog asks to open the settings window, so
    // tests can tell whether New was run and for which name.
    QStringList m_settingsOpenedFor;
};

void TestSelectProfile::init()
{
    m_home = std::make_unique<TempHome>();
    m_tree = std::make_unique<RegistryTree>();
    // The store scrambles saved values with the installation's key, so profiles saved here read
    // back the way the dialog would read them.
    m_store = std::make_unique<ProfileStore>(
        *m_tree, ProfileScrambler(InstallSettings::current().scramblerKey));
    // The product key is opened before any profile is saved under it.
    m_store->openProductKey();
    for (const char *name : {"Alpha", "Beta", "Gamma"}) {
        ProfileSettings s;
        // The host is built from the lower-cased name, for example "Beta" gives
        // "pop.beta.example", which enterRunsOK checks after Beta is chosen.
        s.EmailHost = QStringLiteral("pop.%1.example").arg(QString::fromLatin1(name).toLower());
        m_store->saveProfile(QLatin1String(name), s);
    }
    // Alpha is the last profile, so the box opens on Alpha unless a test writes another.
    m_store->writeLastProfile(QStringLiteral("Alpha"));
    m_context = std::make_unique<ProfileContext>(*m_store);
    m_settingsOpenedFor.clear();
}

void TestSelectProfile::cleanup()
{
    // The dialog goes first because it holds a reference to m_context, which in turn holds the
    // store.
    delete m_dialog.data();
    m_context.reset();
    m_store.reset();
    m_tree.reset();
    m_home.reset();
}

frmSelectProfile *TestSelectProfile::open()
{
    // Constructing the dialog reads the context, so a test that changes the store or replaces
    // m_context must do it before calling open().
    m_dialog = new frmSelectProfile(*m_context);
    // Instead of opening the settings window, this records which profile was current at that
    // moment.
    m_dialog->setSettingsOpener(
        [this](QWidget *) { m_settingsOpenedFor += m_context->CurrentProfile; });
    m_dialog->show();
    // Key clicks go to the focused widget, so the window must be active; a timeout only warns, and
    // the key checks that follow show any effect.
    if (!QTest::qWaitForWindowActive(m_dialog))
        qWarning("the dialog did not become active");
    return m_dialog;
}

void TestSelectProfile::listOpensOnTheShownProfile_data()
{
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("row");
    QTest::newRow("the third profile") << "Gamma" << 2;
    QTest::newRow("the first profile") << "Alpha" << 0;
    // A last profile that is gone is shown, and no listed one is current.
    QTest::newRow("a deleted profile") << "Delta" << -1;
}

void TestSelectProfile::listOpensOnTheShownProfile()
{
    QFETCH(QString, last);
    QFETCH(int, row);
    m_store->writeLastProfile(last);
    ScriptedPrompts prompts;
    open();
    QCOMPARE(box()->currentText(), last);
    QCOMPARE(box()->currentIndex(), row);
    // With no current row, the popup has no row to check, so the popup step runs only for listed
    // names.
    if (row >= 0) {
        box()->showPopup();
        QCOMPARE(box()->view()->currentIndex().row(), row);
        box()->hidePopup();
    }
    // Opening and closing the popup must not replace the shown text with a listed name.
    QCOMPARE(box()->currentText(), last);
    VERIFY_PROMPTS(prompts);
}

// Types into the name box as the user does: focus, select all, keys.
void TestSelectProfile::type(const QString &text)
{
    box()->setFocus();
    // Selecting all first makes the typed keys replace the shown name instead of adding to it.
    box()->lineEdit()->selectAll();
    QTest::keyClicks(box(), text);
}

void TestSelectProfile::typedNameIsTakenAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("boxTitle");
    QTest::addColumn<QString>("boxText");
    // An empty settingsFor means the settings window must not be opened; an empty boxText means no
    // box is scripted.
    QTest::addColumn<QString>("settingsFor");
    // No case folding when the box loses the focus.
    QTest::newRow("OK with another case") << "gamma"
                                          << "cmdOK" << kSelectTitle << "Invalid Profile"
                                          << "";
    // No completion to a listed name.
    QTest::newRow("New with the start of a name") << "Gam"
                                                  << "cmdNew"
                                                  << ""
                                                  << ""
                                                  << "Gam";
    // The question must name "Al" as typed, not Alpha; the answer No leaves all three profiles in
    // place.
    QTest::newRow("Delete with the start of a name")
        << "Al"
        << "cmdDelete" << kDeleteTitle << deleteQuestion(QStringLiteral("Al")) << "";
}

void TestSelectProfile::typedNameIsTakenAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, command);
    QFETCH(QString, boxTitle);
    QFETCH(QString, boxText);
    QFETCH(QString, settingsFor);
    ScriptedPrompts prompts;
    if (!boxText.isEmpty()) {
        // Delete asks a Yes/No question with no icon, defaulting to No; OK with an unknown name
        // shows an information box with a single OK button.
        const bool question = command == QLatin1String("cmdDelete");
        prompts.expect(boxText, question ? BoxIcon::None : BoxIcon::Information,
                       question ? BoxButtons::YesNoDefaultNo : BoxButtons::Ok, boxTitle,
                       BoxAnswer::No);
    }
    // open() returns the dialog, so the spy watches the same instance the test then drives.
    QSignalSpy chosen(open(), &frmSelectProfile::profileChosen);
    type(typed);
    QCOMPARE(box()->currentText(), typed);
    // The focus leaves the box, by Tab, before the command.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(!box()->hasFocus());
    QCOMPARE(box()->currentText(), typed);
    // The button name comes from the data row as a QString and is converted to Latin-1 for the
    // lookup.
    QTest::mouseClick(button(command.toLatin1().constData()), Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QCOMPARE(chosen.count(), 0);
    QCOMPARE(m_settingsOpenedFor, settingsFor.isEmpty() ? QStringList() : QStringList{settingsFor});
    QCOMPARE(m_context->names().stringList(), QStringList({"Alpha", "Beta", "Gamma"}));
}

void TestSelectProfile::enterRunsOK()
{
    ScriptedPrompts prompts;
    prompts.expect(QStringLiteral("Invalid Profile"), BoxIcon::Information, BoxButtons::Ok,
                   kSelectTitle);
    QSignalSpy chosen(open(), &frmSelectProfile::profileChosen);
    type(QStringLiteral("Nobody"));
    // Return on an unknown name shows the box and chooses nothing.
    QTest::keyClick(box(), Qt::Key_Return);
    QCOMPARE(chosen.count(), 0);
    // The spaces around Beta are dropped: the signal carries "Beta" and that profile is loaded.
    type(QStringLiteral(" Beta "));
    // Enter on the keypad has the same effect as Return.
    QTest::keyClick(box(), Qt::Key_Enter);
    VERIFY_PROMPTS(prompts);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.first().first().toString(), QStringLiteral("Beta"));
    QCOMPARE(m_context->CurrentProfile, QStringLiteral("Beta"));
    // The settings come from the store, matching the host saved in init.
    QCOMPARE(m_context->settings.EmailHost, QStringLiteral("pop.beta.example"));
}

void TestSelectProfile::escapeDoesNothing()
{
    ScriptedPrompts prompts;
    QSignalSpy cancelled(open(), &frmSelectProfile::cancelled);
    // Escape is sent both to the dialog and to the box after typing; neither may cancel, close the
    // dialog or undo the typed text.
    QTest::keyClick(m_dialog, Qt::Key_Escape);
    type(QStringLiteral("Beta"));
    QTest::keyClick(box(), Qt::Key_Escape);
    QCOMPARE(cancelled.count(), 0);
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(box()->currentText(), QStringLiteral("Beta"));
    // Cancel still ends the program.
    QTest::mouseClick(button("cmdCancel"), Qt::LeftButton);
    QCOMPARE(cancelled.count(), 1);
    VERIFY_PROMPTS(prompts);
}

void TestSelectProfile::typedNamesTakeAtMost255Characters()
{
    ScriptedPrompts prompts;
    open();
    type(QString(300, QLatin1Char('n')));
    // Of the 300 typed characters, only 255 reach the box, and New passes exactly those 255 to the
    // settings opener.
    QCOMPARE(box()->currentText(), QString(255, QLatin1Char('n')));
    QTest::mouseClick(button("cmdNew"), Qt::LeftButton);
    QCOMPARE(m_settingsOpenedFor, QStringList{QString(255, QLatin1Char('n'))});
    VERIFY_PROMPTS(prompts);
}

void TestSelectProfile::failedDeleteKeepsTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("failure");
    // keyDeleted tells whether the profile's key is gone after the failed delete.
    QTest::addColumn<bool>("keyDeleted");
    // The key cannot go: the profile stays, listed and in the box.
    QTest::newRow("key with a subkey") << "Alpha"
                                       << "Profile cannot be deleted" << false;
    // The key is gone, a filter list is not: the name stays in the box.
    QTest::newRow("filter list cannot be removed")
        << "Beta"
        << QStringLiteral("%1: %2").arg(EISDIR).arg(QString::fromLocal8Bit(std::strerror(EISDIR)))
        << true;
}

void TestSelectProfile::failedDeleteKeepsTheName()
{
    QFETCH(QString, name);
    QFETCH(QString, failure);
    QFETCH(bool, keyDeleted);
    // Both failures are planted in every row: Alpha gets a subkey and Beta's sender list is a
    // folder. Each row deletes only one of the two names.
    m_tree->createKey(ProfileStore::profileKey(QStringLiteral("Alpha\\Sub")), QString(), true);
    // A folder in the place of Beta's sender list cannot be removed as a file.
    touch(FilterListPath(QStringLiteral("Beta"), kSenderListSuffix) + QStringLiteral("/inside"));
    ScriptedPrompts prompts;
    prompts
        .expect(deleteQuestion(name), BoxIcon::None, BoxButtons::YesNoDefaultNo, kDeleteTitle,
                BoxAnswer::Yes)
        .expect(failure, BoxIcon::Critical, BoxButtons::Ok, kDeleteTitle);
    QSignalSpy chosen(open(), &frmSelectProfile::profileChosen);
    type(name);
    QTest::mouseClick(button("cmdDelete"), Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QCOMPARE(box()->currentText(), name);
    // With a subkey, Alpha's key survives; in the Beta row the key itself was deleted before the
    // list failed.
    QCOMPARE(m_tree->openKey(ProfileStore::profileKey(name)),
             keyDeleted ? RegResult::NotFound : RegResult::Success);
    QStringList listed = {"Alpha", "Beta", "Gamma"};
    // A deleted key also takes the name out of the dropdown list, even though the box still shows
    // it.
    if (keyDeleted)
        listed.removeOne(name);
    QCOMPARE(m_context->names().stringList(), listed);

    // A second Delete names the same profile.
    ScriptedPrompts again;
    // Answering No here leaves the profile as the first delete left it.
    again.expect(deleteQuestion(name), BoxIcon::None, BoxButtons::YesNoDefaultNo, kDeleteTitle,
                 BoxAnswer::No);
    QTest::mouseClick(button("cmdDelete"), Qt::LeftButton);
    VERIFY_PROMPTS(again);
    // OK is tried only while the profile still exists, checking that the kept text, not a row
    // beside it, is what gets opened.
    if (!keyDeleted) {
        // OK opens the profile named, not a neighbour.
        QTest::mouseClick(button("cmdOK"), Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toString(), name);
    }
}

void TestSelectProfile::nameWithPathCharactersCanBeDeleted()
{
    // Imported from another store: a name this program would not create.
    const QString name = QStringLiteral("sub/list");
    // The key is made directly in the tree, since the dialog offers no way to create such a name.
    m_tree->createKey(ProfileStore::profileKey(name), QString(), true);
    // For a name with a slash, this path resolves outside the data folder, and the delete must
    // leave it alone.
    const QString unsafe = FilterListPath(name, kSenderListSuffix);
    touch(unsafe);
    // Its junk filter's database has a file name of its own in the folder,
    // and goes with the profile.
    const QString junk = JunkDatabaseFile::path(name);
    touch(junk);
    // The "-wal" file next to the database must be removed as well.
    touch(junk + QStringLiteral("-wal"));
    // So do its trusted senders.
    const QString trusted = TrustedSenders::path(name);
    touch(trusted);
    ScriptedPrompts prompts;
    prompts
        .expect(deleteQuestion(name), BoxIcon::None, BoxButtons::YesNoDefaultNo, kDeleteTitle,
                BoxAnswer::Yes)
        .expect(QStringLiteral("Profile deleted"), BoxIcon::Information, BoxButtons::Ok,
                kDeleteTitle);
    open();
    QCOMPARE(m_context->names().stringList(), QStringList({"Alpha", "Beta", "Gamma", name}));
    type(name);
    QTest::mouseClick(button("cmdDelete"), Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QCOMPARE(m_tree->openKey(ProfileStore::profileKey(name)), RegResult::NotFound);
    QCOMPARE(m_context->names().stringList(), QStringList({"Alpha", "Beta", "Gamma"}));
    // Its path leaves the data folder: the file there is not its to delete.
    QVERIFY(QFile::exists(unsafe));
    QVERIFY(!QFile::exists(junk));
    QVERIFY(!QFile::exists(junk + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(trusted));
    // After a successful delete, the box is emptied.
    QCOMPARE(box()->currentText(), QString());
}

void TestSelectProfile::deletingAProfileRemovesItsKeyringEntry_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("removed") << false;
    // When the keyring is locked, the delete still goes ahead, and an extra box tells the user
    // where the password stays.
    QTest::newRow("locked keyring: the user is told") << true;
}

void TestSelectProfile::deletingAProfileRemovesItsKeyringEntry()
{
    QFETCH(bool, locked);
    ScriptedKeyring keyring;
    ProfileSettings beta;
    beta.EmailHost = QStringLiteral("pop.beta.example");
    beta.EmailUserId = QStringLiteral("bob");
    beta.PasswordStore = QStringLiteral("keyring");
    // PasswordStore "keyring" makes Beta keep its password in the keyring, so the delete has an
    // entry to remove.
    m_store->saveProfile(QStringLiteral("Beta"), beta);
    const KeyringEntry entry = PasswordKeeper::entryFor(QStringLiteral("Beta"), beta);
    keyring.entries.append({entry, QStringLiteral("pw")});
    // Gamma's entry is built from Beta's settings but differs by profile name, so a delete that
    // matched only on user and host would remove it too.
    keyring.entries.append({PasswordKeeper::entryFor(QStringLiteral("Gamma"), beta), "other"});
    keyring.state = locked ? KeyringResult::Status::Locked : KeyringResult::Status::Ok;
    // The context is rebuilt with the keyring before open(), because the dialog takes the context
    // when it is built.
    m_context = std::make_unique<ProfileContext>(*m_store, &keyring);
    ScriptedPrompts prompts;
    prompts.expect(deleteQuestion(QStringLiteral("Beta")), BoxIcon::None,
                   BoxButtons::YesNoDefaultNo, kDeleteTitle, BoxAnswer::Yes);
    // The locked-keyring box comes between the question and "Profile deleted", naming the entry so
    // the user can remove it by hand.
    if (locked)
        prompts.expect(QStringLiteral("The profile's password stays in the desktop keyring: The "
                                      "desktop keyring is locked.\r\nIts entry is named "
                                      "\"Trawlet: Beta (bob on pop.beta.example)\"."),
                       BoxIcon::Information, BoxButtons::Ok, kDeleteTitle);
    prompts.expect(QStringLiteral("Profile deleted"), BoxIcon::Information, BoxButtons::Ok,
                   kDeleteTitle);
    open();
    type(QStringLiteral("Beta"));
    QTest::mouseClick(button("cmdDelete"), Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QCOMPARE(m_tree->openKey(ProfileStore::profileKey(QStringLiteral("Beta"))),
             RegResult::NotFound);
    // Beta's entry is gone only when the keyring was unlocked.
    QCOMPARE(keyring.find(entry) != nullptr, locked);
    QCOMPARE(keyring.entries.size(), locked ? 2 : 1); // another profile's entry stays
}

QTEST_MAIN(TestSelectProfile)
#include "tst_selectprofile.moc"
