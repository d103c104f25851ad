// The profile settings dialog, run offscreen with scripted message boxes.

#include "ExecutableFilesProxy.h"
#include "FileSizeLimit.h"
#include "HelpWindow.h"
#include "InstallSettings.h"
#include "ModalDialogs.h"
#include "ProfileContext.h"
#include "ProfileStore.h"
#include "RegistryFile.h"
#include "RegistryTree.h"
#include "ScriptedKeyring.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"
#include "TrustedSenders.h"
#include "frmSetting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {
// The exact question the dialog asks when it is closed with unsaved changes. The tests hand it to
// ScriptedPrompts::expect together with the icon, the buttons and kSaveTitle, so any change to the
// dialog's wording breaks every test that scripts this question.
const QString kSaveQuestion = QStringLiteral("Changes not saved.\r\nSave now?");
// Title of the save question. It goes with kSaveQuestion in every expect call that scripts the
// Yes/No answer on closing.
const QString kSaveTitle = QStringLiteral("Save Setting");
// The box names the field as its label does.
QString emptyField(const char *label)
{
    // Builds the text of the empty-field box from a field's label. For example, emptyField("Email
    // User ID") gives "Field cannot be empty\r\nPlease fill in Email User ID.". The labels passed
    // in match the accessible names that layoutAndFields checks. The box titles in okRefuses_data
    // are spelled differently, with "POP3 mail Server" in lower case.
    return QStringLiteral("Field cannot be empty\r\nPlease fill in %1.").arg(QLatin1String(label));
}
// A fixed fingerprint string that trustHome gives to trustCertificate. The tests only compare it
// with what the dialog shows and what the store gives back, so any fixed value of the same form
// would serve.
const QString kFingerprint = QStringLiteral("0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:"
                                            "0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9");

// The baseline profile that init saves as Home before every test. Many tests compare both
// m_context->settings and the stored profile with a fresh call to this function, so it must keep
// returning exactly what init saved. Fields not set here keep the ProfileSettings defaults.
ProfileSettings homeSettings()
{
    ProfileSettings s;
    s.EmailHost = QStringLiteral("pop.example.org");
    s.EmailUserId = QStringLiteral("jo");
    // Mixed case, a digit and a hyphen. The keyring tests look for this exact text in the scripted
    // keyring, and newProfileIsListedOnSave checks that the raw stored value differs from it.
    s.EmailPassword = QStringLiteral("Secret-Pw1");
    s.EmailClient = QStringLiteral("thunderbird");
    // "Office" is also one of the names init puts in m_phonebook, so the dial-up box opens on a
    // listed entry. It is also the text phonebookOutcomes expects to see even when the list is
    // empty.
    s.DialupConnection = QStringLiteral("Office");
    return s;
}

// Writes a whole file, creating its parent folders first: clientDiscovery writes into
// applications/vendor/, which does not exist yet. On a failed open, QVERIFY records the failure
// and returns from this helper only, so the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The QFile closes when it leaves scope, so the bytes are on disk before the dialog or the
    // file dialog looks at the folder.
    f.write(bytes);
}
} // namespace

// Each private slot is one test. Qt Test runs init before each slot and cleanup after it, so every
// test starts with a fresh home, data folder, store and a Home profile saved from homeSettings and
// chosen in the context.
class TestFrmSetting : public QObject {
    Q_OBJECT
private slots:
    // init runs before every test slot. It builds the objects in the order they depend on each
    // other.
    void init();
    // cleanup runs after every test slot. It tears the objects down in the reverse order, so
    // nothing is left pointing at a destroyed store.
    void cleanup();
    void layoutAndFields();
    void openAndCloseWithoutChangesAsksNothing();
    void changeThenEscAndNoLeavesEverything();
    void yesWithAnEmptyServerStaysOpenWithTheEdits();
    void yesWithValidFieldsSavesAndCloses();
    void okRefuses_data();
    void okRefuses();
    void textBoxesTakeAtMost255Characters();
    void lostFocusTrims();
    void storedDialupEntryAbsentFromThePhonebookIsKept();
    void phonebookOutcomes_data();
    void phonebookOutcomes();
    void portShowsFiveDigitsAtEveryFontSize_data();
    void portShowsFiveDigitsAtEveryFontSize();
    void portIsSavedTrimmed_data();
    void portIsSavedTrimmed();
    void previewLinesBoundedAndSaved();
    void junkSettingsSaved();
    void authServIdSavedAndLearnedShown();
    void watchingOfAStoredProfile_data();
    void watchingOfAStoredProfile();
    void newProfileStartsUnwatched_data();
    void newProfileStartsUnwatched();
    void forgetWhatWasLearnedAsksFirst_data();
    void forgetWhatWasLearnedAsksFirst();
    void readOnlyStoreKeepsTheEnteredValues();
    void newProfileIsListedOnSave();
    void emptyClientAndDialupSaveAsEmpty();
    void clientDiscovery();
    void failedClientLookupEmptiesTheField();
    void browseQuotesAPathWithBlanks();
    void securityOfAStoredProfile();
    void newProfileStartsSecure_data();
    void newProfileStartsSecure();
    void storedProfileWithoutServerShowsWhatItKeeps();
    void securityChoiceShowsItsPortAndCountsAsAChange();
    void trustedCertificateShownAndForgotten();
    void changedServerDropsTheTrust();
    void authenticationChoiceIsSaved();
    void oauthProviderFillsTheServer();
    void oauthOtherNeedsSafeEndpoints_data();
    void oauthOtherNeedsSafeEndpoints();
    void passwordMovesToTheKeyringOnSave();
    void keyringEntryStaysWhileTheStoreRefusesTheSave();
    void keyringPasswordIsReadWhenTheDialogOpens_data();
    void keyringPasswordIsReadWhenTheDialogOpens();
    void lockedKeyringOnSave_data();
    void lockedKeyringOnSave();

private:
    // Creates and shows a dialog on m_context and waits until it is active. The focus checks in
    // the tests depend on the dialog being active.
    std::unique_ptr<frmSetting> open();
    // Stores Home again, now with kFingerprint trusted, and reloads it into the context.
    void trustHome();
    // Loads a profile freshly from m_store. This shows what was really written, apart from what
    // the context holds in memory.
    ProfileSettings stored(const QString &name);
    // The profile context with the scripted keyring; Home keeps its
    // password there when inKeyring.
    void useKeyring(bool inKeyring);
    // Reads one raw value under Home's key. It returns "(missing)" when the value is absent, so
    // tests can tell an absent value from an empty one.
    QString storedValue(const QString &name);

    // These are held in unique_ptr so init can make new ones for each test and cleanup can drop
    // them in order. The context refers to the store, and the store refers to the tree.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<QTemporaryDir> m_dataDirs;
    std::unique_ptr<RegistryTree> m_tree;
    std::unique_ptr<ProfileStore> m_store;
    std::unique_ptr<ProfileContext> m_context;
    // The names the phonebook callback in open hands to the dialog. Tests set this before calling
    // open.
    QStringList m_phonebook;
    // The result code the phonebook callback returns. 0 is the case where the names are listed.
    long m_phonebookResult = 0;
    // A single keyring object for the whole run. Contexts get its address only through useKeyring
    // or a direct construction, and cleanup resets its contents in place, so that address stays
    // valid.
    ScriptedKeyring m_keyring;
};

void TestFrmSetting::init()
{
    // A new TempHome for each test. keyringEntryStaysWhileTheStoreRefusesTheSave reads the store
    // file from it.
    m_home = std::make_unique<TempHome>();
    // The installed mail clients come from this folder alone.
    m_dataDirs = std::make_unique<QTemporaryDir>();
    // qputenv changes the environment of the whole process. Because init sets it again for every
    // test, each test sees only its own empty data folder, and desktop entries written by
    // clientDiscovery do not leak into later tests.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dataDirs->path()));
    m_tree = std::make_unique<RegistryTree>();
    // The store is keyed with the installation's scrambler key. The tests that reread the store
    // file build their ProfileStore with the same key.
    m_store = std::make_unique<ProfileStore>(
        *m_tree, ProfileScrambler(InstallSettings::current().scramblerKey));
    m_context = std::make_unique<ProfileContext>(*m_store);
    // This order is deliberately unsorted. storedDialupEntryAbsentFromThePhonebookIsKept expects
    // the box to list "backup line", "Mobile", "Office". That is the case-insensitive order, while
    // a plain case-sensitive sort would put "backup line" last.
    m_phonebook = {QStringLiteral("Office"), QStringLiteral("backup line"),
                   QStringLiteral("Mobile")};
    // phonebookOutcomes changes the result code, so it is set back to the listing case for the
    // next test.
    m_phonebookResult = 0;
    // saveProfile returns 0 on success. The following choose loads Home into m_context->settings,
    // which the dialog reads when it opens.
    QCOMPARE(m_store->saveProfile(QStringLiteral("Home"), homeSettings()), 0L);
    m_context->choose(QStringLiteral("Home"));
}

void TestFrmSetting::cleanup()
{
    // Assigning a fresh ScriptedKeyring empties its entries, its recorded calls and its scripted
    // states. The object itself stays where it is, so any pointer a context still holds remains
    // valid.
    m_keyring = ScriptedKeyring();
    // The context goes first because it was built on *m_store. The store goes before the tree it
    // was built on.
    m_context.reset();
    m_store.reset();
    m_tree.reset();
    // Dropping the QTemporaryDir removes the data folder together with any desktop entries a test
    // wrote into it.
    m_dataDirs.reset();
    m_home.reset();
}

std::unique_ptr<frmSetting> TestFrmSetting::open()
{
    // The callback reads m_phonebook and m_phonebookResult only when the dialog calls it. A test
    // must therefore set them before open, as phonebookOutcomes does. The callback fills the list
    // passed in and returns the code.
    auto dialog = std::make_unique<frmSetting>(*m_context, [this](QStringList *names) {
        *names = m_phonebook;
        return m_phonebookResult;
    });
    dialog->show();
    // On a timeout this only warns. A test that depends on focus then fails at its own focus check
    // instead of here.
    if (!QTest::qWaitForWindowActive(dialog.get()))
        qWarning("the dialog did not become active");
    // The caller owns the dialog. Assigning a new one with d = open() deletes the previous dialog.
    return dialog;
}

// Used by tests that need a trusted certificate on Home. The final check makes sure the reload
// through choose really brought the trust into the context before a test relies on it.
void TestFrmSetting::trustHome()
{
    ProfileSettings s = homeSettings();
    // The trust is bound to the server. The dialog's tooltip then names pop.example.org, and
    // changedServerDropsTheTrust shows that a different server name clears it.
    s.trustCertificate(kFingerprint);
    QCOMPARE(m_store->saveProfile(QStringLiteral("Home"), s), 0L);
    m_context->choose(QStringLiteral("Home"));
    QVERIFY(m_context->settings.hasTrustedCertificate());
}

// Replaces the context with one that uses m_keyring; the old context is deleted. The store is left
// as init saved it, unless inKeyring rewrites Home.
void TestFrmSetting::useKeyring(bool inKeyring)
{
    m_context = std::make_unique<ProfileContext>(*m_store, &m_keyring);
    if (inKeyring) {
        ProfileSettings s = homeSettings();
        // This marks the password as kept in the keyring. keyringPasswordIsReadWhenTheDialogOpens
        // then finds the context's EmailPassword empty after choose, and only the dialog reads it
        // from the keyring.
        s.PasswordStore = QStringLiteral("keyring");
        QCOMPARE(m_store->saveProfile(QStringLiteral("Home"), s), 0L);
        // The entry is keyed by PasswordKeeper::entryFor from the profile name and settings.
        // passwordMovesToTheKeyringOnSave builds the same key by hand from the profile, the server
        // and the user id.
        m_keyring.entries.append(
            {PasswordKeeper::entryFor(QStringLiteral("Home"), s), s.EmailPassword});
    }
    m_context->choose(QStringLiteral("Home"));
    // Calls made while the test is set up are dropped, so m_keyring.calls shows only what the
    // dialog does.
    m_keyring.calls.clear();
}

// For example, PasswordStore reads "(missing)" for a profile whose password never went to the
// keyring. EmailPassword reads "" once the password has moved: the value is there, but empty.
QString TestFrmSetting::storedValue(const QString &name)
{
    QString text;
    if (m_store->readText(ProfileStore::profileKey(QStringLiteral("Home")), name, &text) != 0)
        return QStringLiteral("(missing)");
    return text;
}

// The result of LoadProfile is not checked. A profile that is not in the store comes back as
// default-constructed settings, and the comparisons then fail on their own fields.
ProfileSettings TestFrmSetting::stored(const QString &name)
{
    ProfileSettings s;
    m_store->LoadProfile(name, &s);
    return s;
}

// Checks how the dialog opens on Home: the title, the fields filled from the profile, the
// accessible names, the client list hidden and no pending change. Then it checks the dial-up box
// and the Help button.
void TestFrmSetting::layoutAndFields()
{
    ScriptedPrompts prompts;
    auto d = open();
    QCOMPARE(d->windowTitle(), QStringLiteral("Profile Setting - Home"));
    QCOMPARE(d->txtEmailHost->text(), QStringLiteral("pop.example.org"));
    QCOMPARE(d->txtEmailPassword->text(), QStringLiteral("Secret-Pw1"));
    QCOMPARE(d->txtEmailPassword->echoMode(), QLineEdit::Password);
    // The accessible names match the labels that emptyField receives in okRefuses_data.
    QCOMPARE(d->txtEmailHost->accessibleName(), QStringLiteral("POP3 Mail Server"));
    QCOMPARE(d->txtEmailUserId->accessibleName(), QStringLiteral("Email User ID"));
    QCOMPARE(d->txtEmailPassword->accessibleName(), QStringLiteral("Email Password"));
    QCOMPARE(d->txtEmailClient->accessibleName(), QStringLiteral("Client Program"));
    QCOMPARE(d->cboConnection->accessibleName(), QStringLiteral("Dialup Connection"));
    QCOMPARE(d->txtPort->accessibleName(), QStringLiteral("Port"));
    QVERIFY(!d->lstEmailClient->isVisible());
    // listChanged is the dialog's unsaved-change flag. If opening set it, every close would ask
    // the save question.
    QVERIFY(!d->listChanged());
    // Nothing can be typed into the dial-up box.
    d->cboConnection->setFocus();
    // None of the listed names begins with x, y or z, so even a search by typed letters would
    // leave "Office" current. Because of that, the unchanged text together with the unset flag
    // shows that the keys changed nothing.
    QTest::keyClicks(d->cboConnection, QStringLiteral("xyz"));
    QCOMPARE(d->cboConnection->currentText(), QStringLiteral("Office"));
    QVERIFY(!d->listChanged());
    // Help opens the shared HelpWindow on the settings page. Only the file names of the pages are
    // compared.
    QTest::mouseClick(d->cmdHelp, Qt::LeftButton);
    QVERIFY(HelpWindow::instance());
    QCOMPARE(HelpWindow::instance()->currentPage().fileName(),
             QFileInfo(HelpWindow::pageFor(HelpWindow::Settings)).fileName());
    // The window is closed so it does not stay open into later tests.
    HelpWindow::instance()->close();
    VERIFY_PROMPTS(prompts);
}

// Three ways to close a dialog with no changes: Cancel, Esc on the dialog, and close(). No prompt
// is scripted, so a save question on any of them would not match the script.
void TestFrmSetting::openAndCloseWithoutChangesAsksNothing()
{
    ScriptedPrompts prompts;
    auto d = open();
    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    QVERIFY(!d->isVisible());
    // Reassigning d deletes the dialog that was just hidden before a new one opens.
    d = open();
    QTest::keyClick(d.get(), Qt::Key_Escape);
    QVERIFY(!d->isVisible());
    d = open();
    d->close();
    QVERIFY(!d->isVisible());
    VERIFY_PROMPTS(prompts);
}

// One typed character sets the change flag. Esc then asks, and the answer No must close the dialog
// while leaving both the context and the stored profile as they were.
void TestFrmSetting::changeThenEscAndNoLeavesEverything()
{
    ScriptedPrompts prompts;
    prompts.expect(kSaveQuestion, BoxIcon::Question, BoxButtons::YesNo, kSaveTitle, BoxAnswer::No);
    const ProfileSettings before = m_context->settings;
    auto d = open();
    d->txtEmailHost->setFocus();
    QTest::keyClicks(d->txtEmailHost, QStringLiteral("x"));
    QVERIFY(d->listChanged());
    QTest::keyClick(d.get(), Qt::Key_Escape);
    QVERIFY(!d->isVisible());
    VERIFY_PROMPTS(prompts);
    QCOMPARE(m_context->settings, before);
    QCOMPARE(stored(QStringLiteral("Home")), homeSettings());
}

// Yes runs the field checks before anything is saved. With the server emptied, the empty-field box
// comes, the dialog stays open with both edits, and the focus goes to the server box. Neither the
// context nor the store changes.
void TestFrmSetting::yesWithAnEmptyServerStaysOpenWithTheEdits()
{
    ScriptedPrompts prompts;
    prompts.expect(kSaveQuestion, BoxIcon::Question, BoxButtons::YesNo, kSaveTitle, BoxAnswer::Yes)
        .expect(emptyField("POP3 Mail Server"), BoxIcon::Information, BoxButtons::Ok,
                QStringLiteral("POP3 mail Server"));
    auto d = open();
    // Both edits are made in code, not typed. The save question still comes, so the change flag
    // also follows text set in code.
    d->txtEmailHost->clear();
    d->txtEmailUserId->setText(QStringLiteral("someone.else"));
    QTest::keyClick(d.get(), Qt::Key_Escape);
    VERIFY_PROMPTS(prompts);
    QVERIFY(d->isVisible());
    QCOMPARE(d->txtEmailUserId->text(), QStringLiteral("someone.else"));
    QCOMPARE(d->txtEmailHost->text(), QString());
    QVERIFY(d->txtEmailHost->hasFocus());
    QCOMPARE(m_context->settings, homeSettings());
    QCOMPARE(stored(QStringLiteral("Home")), homeSettings());

    // Closing again and answering No leaves it all as it was.
    ScriptedPrompts again;
    // The earlier script has already been used up, so a second ScriptedPrompts scripts the
    // question asked on the next close.
    again.expect(kSaveQuestion, BoxIcon::Question, BoxButtons::YesNo, kSaveTitle, BoxAnswer::No);
    d->close();
    VERIFY_PROMPTS(again);
    QVERIFY(!d->isVisible());
    QCOMPARE(stored(QStringLiteral("Home")), homeSettings());
}

// close() with changes asks the same question as Esc and Cancel. Yes saves both edits, with the
// port kept as typed, and closes the dialog.
void TestFrmSetting::yesWithValidFieldsSavesAndCloses()
{
    ScriptedPrompts prompts;
    prompts.expect(kSaveQuestion, BoxIcon::Question, BoxButtons::YesNo, kSaveTitle, BoxAnswer::Yes);
    auto d = open();
    d->txtEmailUserId->setText(QStringLiteral("jo.smith"));
    d->txtPort->setText(QStringLiteral("995"));
    d->close();
    VERIFY_PROMPTS(prompts);
    QVERIFY(!d->isVisible());
    ProfileSettings expected = homeSettings();
    expected.EmailUserId = QStringLiteral("jo.smith");
    expected.Port = QStringLiteral("995");
    QCOMPARE(m_context->settings, expected);
    QCOMPARE(stored(QStringLiteral("Home")), expected);
}

// Each row fills the six fields of a new profile, clicks OK and names the box that must come: its
// title and text. The last column is the objectName of the widget that must have the focus
// afterwards.
void TestFrmSetting::okRefuses_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("dialup");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("focus");
    // "x" passes every check, and an empty string fails the required fields. A row passes "x" for
    // each field that is checked before the one it tests.
    const QString ok = QStringLiteral("x");
    const QString none;
    const QString noBreak = QStringLiteral("cannot contain a line break or a NUL character.");
    const QString badPort = QStringLiteral(
        "The port must be a number from 1 to 65535, or empty for the standard port.");
    // The rows leave every field after the one they test empty, which fixes the order of the
    // checks. For example, "empty user id" also has an empty password, so it gets the user-id box
    // only if the user id is checked before the password.
    QTest::newRow("empty server") << none << none << none << none << none << none
                                  << "POP3 mail Server" << emptyField("POP3 Mail Server")
                                  << "txtEmailHost";
    QTest::newRow("empty user id") << ok << none << none << none << none << none << "Email User ID"
                                   << emptyField("Email User ID") << "txtEmailUserId";
    QTest::newRow("empty password") << ok << ok << none << none << none << none << "Email Password"
                                    << emptyField("Email Password") << "txtEmailPassword";
    // A CR LF in the user id is refused with the shared line-break text, and the focus goes back
    // to the user-id box.
    QTest::newRow("user id with CR LF")
        << ok << "jo\r\nDELE 1" << ok << none << none << none << "Email User ID"
        << QStringLiteral("The user ID ") + noBreak << "txtEmailUserId";
    QTest::newRow("password with LF")
        << ok << ok << "pw\nQUIT" << none << none << none << "Email Password"
        << QStringLiteral("The password ") + noBreak << "txtEmailPassword";
    // The NUL is built with QChar(0), because a string literal would stop at it.
    QTest::newRow("password with NUL")
        << ok << ok << QStringLiteral("pw") + QChar(0) + QStringLiteral("x") << none << none << none
        << "Email Password" << QStringLiteral("The password ") + noBreak << "txtEmailPassword";
    // é and € fall outside what the store can keep. The box names the kinds of characters that are
    // allowed.
    QTest::newRow("password the store cannot keep")
        << ok << ok << QStringLiteral("caf\u00e9\u20ac") << none << none << none << "Email Password"
        << QStringLiteral("The password contains a character that cannot be stored.\r\n"
                          "Please use letters, digits and punctuation marks only.")
        << "txtEmailPassword";
    // The two sides of the 1 to 65535 range: 0 is one below it and 70000 lies above it. An empty
    // port is allowed and means the standard port.
    QTest::newRow("port 0") << ok << ok << ok << "0" << none << none << "Port" << badPort
                            << "txtPort";
    QTest::newRow("port 70000") << ok << ok << ok << "70000" << none << none << "Port" << badPort
                                << "txtPort";
    // 256 characters, one more than the 255 the store keeps, so it fails the character limit.
    QTest::newRow("dial-up name the store cannot keep")
        << ok << ok << ok << none << QString(256, QLatin1Char('d')) << none << "Dialup Connection"
        << QStringLiteral("The dial-up connection name is longer than 255 characters and "
                          "cannot be stored.")
        << "cboConnection";
    // Every field refuses a line break, in a box that names it.
    QTest::newRow("server with LF")
        << "pop.example.org\nx" << ok << ok << none << none << none << "POP3 mail Server"
        << QStringLiteral("The server name ") + noBreak << "txtEmailHost";
    // A server name that no host or address can have.
    const QString notAHost =
        QStringLiteral("The POP3 mail Server must be a host name or an address: letters, digits, "
                       "dots and hyphens, without blanks, parentheses or control characters.");
    // A blank, a parenthesis and a control character each give the same notAHost text. The plain
    // line-break row before them keeps its own text.
    QTest::newRow("server with a blank") << "pop example.org" << ok << ok << none << none << none
                                         << "POP3 mail Server" << notAHost << "txtEmailHost";
    QTest::newRow("server with parentheses") << "x (u on y" << ok << ok << none << none << none
                                             << "POP3 mail Server" << notAHost << "txtEmailHost";
    QTest::newRow("server with a control character")
        << QStringLiteral("pop\u0007.example.org") << ok << ok << none << none << none
        << "POP3 mail Server" << notAHost << "txtEmailHost";
    QTest::newRow("client with CR")
        << ok << ok << ok << none << none << "mail-client --x\rsecond line"
        << "Client Program" << QStringLiteral("The client program ") + noBreak << "txtEmailClient";
    QTest::newRow("dial-up name with LF")
        << ok << ok << ok << none << "Office\nx" << none << "Dialup Connection"
        << QStringLiteral("The dial-up connection name ") + noBreak << "cboConnection";
    // Whatever a number parser would make of "+110", the port must be digits only. The same goes
    // for an inner blank as in "1 10", while outer blanks are trimmed, as portIsSavedTrimmed
    // shows.
    QTest::newRow("port with a sign")
        << ok << ok << ok << "+110" << none << none << "Port" << badPort << "txtPort";
    QTest::newRow("port with a blank inside")
        << ok << ok << ok << "1 10" << none << none << "Port" << badPort << "txtPort";
    // Counted in bytes, as the dial-up code counts.
    QTest::newRow("dial-up name over 256 bytes")
        << ok << ok << ok << none << QString(129, QChar(0xe9)) << none << "Dialup Connection"
        << QStringLiteral("The dial-up connection name is longer than 256 bytes (UTF-8) and "
                          "cannot be dialled.")
        << "cboConnection";
}

// The profile is new ("Work") and starts with cleared settings, so only the values in the row are
// filled in. After the refusal nothing of Work may exist: no store key, no entry in the list of
// names, and no change to the context's settings.
void TestFrmSetting::okRefuses()
{
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, port);
    QFETCH(QString, dialup);
    QFETCH(QString, client);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, focus);
    m_context->NewProfile = true;
    m_context->CurrentProfile = QStringLiteral("Work");
    m_context->settings.clear();
    ScriptedPrompts prompts;
    prompts.expect(text, BoxIcon::Information, BoxButtons::Ok, title);
    auto d = open();
    d->txtEmailHost->setText(host);
    d->txtEmailUserId->setText(user);
    d->txtEmailPassword->setText(password);
    d->txtPort->setText(port);
    d->cboConnection->setEditText(dialup);
    d->txtEmailClient->setText(client);
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QVERIFY(d->isVisible());
    // This needs the dialog to be active, which open waits for; otherwise focusWidget could be
    // null.
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    // NotFound means a refused OK writes nothing at all for Work, not even an empty key.
    QCOMPARE(m_tree->openKey(ProfileStore::profileKey(QStringLiteral("Work"))),
             RegResult::NotFound);
    QVERIFY(!m_context->names().stringList().contains(QStringLiteral("Work")));
    QCOMPARE(m_context->settings, ProfileSettings());
}

// Each text box caps at 255 characters, both when typed (300 keys give 255) and when set in code
// (256 give 255). The capped values still pass the checks, and they load back from the store at
// full length.
void TestFrmSetting::textBoxesTakeAtMost255Characters()
{
    ScriptedPrompts prompts;
    auto d = open();
    d->txtEmailClient->clear();
    d->txtEmailClient->setFocus();
    QTest::keyClicks(d->txtEmailClient, QString(300, QLatin1Char('c')));
    QCOMPARE(d->txtEmailClient->text().size(), 255);
    for (QLineEdit *box : {d->txtEmailHost, d->txtEmailUserId, d->txtEmailPassword}) {
        box->setText(QString(256, QLatin1Char('a')));
        QCOMPARE(box->text().size(), 255);
    }
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    // What was saved loads back whole.
    const ProfileSettings back = stored(QStringLiteral("Home"));
    QCOMPARE(back.EmailHost, QString(255, QLatin1Char('a')));
    QCOMPARE(back.EmailPassword, QString(255, QLatin1Char('a')));
    QCOMPARE(back.EmailClient, QString(255, QLatin1Char('c')));
}

// Losing the focus trims each box. The server and the user id are also put in lower case, while
// the password keeps its case and its inner blank: "  PassWord 1  " becomes "PassWord 1".
void TestFrmSetting::lostFocusTrims()
{
    ScriptedPrompts prompts;
    auto d = open();
    const QList<std::pair<QLineEdit *, QString>> typed = {
        {d->txtEmailHost, QStringLiteral("  Mail.Example.COM  ")},
        {d->txtEmailUserId, QStringLiteral(" Jo.Smith ")},
        {d->txtEmailPassword, QStringLiteral("  PassWord 1  ")},
    };
    for (const auto &[box, text] : typed) {
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, text);
        QCOMPARE(box->text(), text);
    }
    d->txtEmailClient->setFocus(); // the password box loses the focus last
    QCOMPARE(d->txtEmailHost->text(), QStringLiteral("mail.example.com"));
    QCOMPARE(d->txtEmailUserId->text(), QStringLiteral("jo.smith"));
    QCOMPARE(d->txtEmailPassword->text(), QStringLiteral("PassWord 1"));
    // Getting the focus selects the whole client command line.
    QCOMPARE(d->txtEmailClient->selectedText(), QStringLiteral("thunderbird"));
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    // The trimmed password, not the typed one, is what OK saves.
    QCOMPARE(stored(QStringLiteral("Home")).EmailPassword, QStringLiteral("PassWord 1"));
}

// A stored dial-up name that is not in the phonebook is kept as the box's text, while the list
// shows only the phonebook, sorted. OK then saves the name unchanged.
void TestFrmSetting::storedDialupEntryAbsentFromThePhonebookIsKept()
{
    ProfileSettings s = homeSettings();
    s.DialupConnection = QStringLiteral("Old ISP");
    m_context->settings = s;
    ScriptedPrompts prompts;
    auto d = open();
    QCOMPARE(d->cboConnection->currentText(), QStringLiteral("Old ISP"));
    QStringList listed;
    for (int i = 0; i < d->cboConnection->count(); ++i)
        listed += d->cboConnection->itemText(i);
    QCOMPARE(listed, QStringList({"backup line", "Mobile", "Office"}));
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QCOMPARE(stored(QStringLiteral("Home")).DialupConnection, QStringLiteral("Old ISP"));

    // Choosing from the list is a change; Delete clears the entry.
    auto d2 = open();
    // setCurrentIndex alone does not emit activated, which comes from the user's choice. The test
    // emits it as that choice would, and the change flag follows it. Index 1 is "Mobile" in the
    // sorted list.
    d2->cboConnection->setCurrentIndex(1);
    Q_EMIT d2->cboConnection->activated(1);
    QVERIFY(d2->listChanged());
    QCOMPARE(d2->cboConnection->currentText(), QStringLiteral("Mobile"));
    d2->cboConnection->setFocus();
    // Delete on the focused box clears the entry, and OK then stores an empty name.
    QTest::keyClick(d2->cboConnection, Qt::Key_Delete);
    QCOMPARE(d2->cboConnection->currentText(), QString());
    QTest::mouseClick(d2->cmdOK, Qt::LeftButton);
    QCOMPARE(stored(QStringLiteral("Home")).DialupConnection, QString());
}

// Each row gives the code the phonebook callback returns, the names it hands over, and whether a
// box or the note inside the dialog must show. The row names tell how the dialog takes each code.
void TestFrmSetting::phonebookOutcomes_data()
{
    QTest::addColumn<long>("result");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("box");
    QTest::addColumn<bool>("note");
    QTest::newRow("connections listed") << 0L << QStringList{"Office"} << false << false;
    // The usual case on a computer: said inside the dialog, no box.
    QTest::newRow("no connections") << 0L << QStringList() << false << true;
    QTest::newRow("no dial-up service") << 621L << QStringList() << false << true;
    // A real failure to list them.
    QTest::newRow("listing failed") << 622L << QStringList() << true << false;
    QTest::newRow("too many to list") << 603L << QStringList() << true << false;
}

void TestFrmSetting::phonebookOutcomes()
{
    QFETCH(long, result);
    QFETCH(QStringList, names);
    QFETCH(bool, box);
    QFETCH(bool, note);
    m_phonebookResult = result;
    m_phonebook = names;
    ScriptedPrompts prompts;
    if (box)
        prompts.expect(QStringLiteral("RemoteAccess Phonebook Empty"), BoxIcon::Information,
                       BoxButtons::Ok, QStringLiteral("Phone List"));
    auto d = open();
    VERIFY_PROMPTS(prompts);
    // The names are listed only when the code is 0. With any other code the list stays empty.
    QCOMPARE(d->cboConnection->count(), result == 0 ? names.size() : 0);
    // Even with an empty list, the box still shows the stored name "Office".
    QCOMPARE(d->cboConnection->currentText(), QStringLiteral("Office"));
    QCOMPARE(d->lblConnectionNote->isVisible(), note);
    if (note) {
        QCOMPARE(d->lblConnectionNote->text(), QStringLiteral("No dial-up connections found."));
        // The note must have room of its own, clear of the box it describes and of OK.
        QVERIFY(!d->lblConnectionNote->geometry().intersects(d->cboConnection->geometry()));
        QVERIFY(!d->lblConnectionNote->geometry().intersects(d->cmdOK->geometry()));
    }
    QVERIFY(!d->listChanged());
}

// Font sizes from small to large. Each one lays out a whole dialog.
void TestFrmSetting::portShowsFiveDigitsAtEveryFontSize_data()
{
    QTest::addColumn<int>("points");
    for (int points : {8, 10, 13, 16})
        QTest::addRow("%d pt", points) << points;
}

// The application font is changed before open, so the dialog is built at that size. It is restored
// right after, so a failing check below cannot leave the font changed for later tests.
void TestFrmSetting::portShowsFiveDigitsAtEveryFontSize()
{
    QFETCH(int, points);
    const QFont before = QApplication::font();
    QFont font = before;
    font.setPointSize(points);
    QApplication::setFont(font);
    ScriptedPrompts prompts;
    auto d = open();
    QApplication::setFont(before);
    // "31297" is five digits, the most a port has.
    d->txtPort->setText(QStringLiteral("31297"));
    // Painted once at each end: a box too narrow for the text scrolls it,
    // and the end of the text then lies less than its width from the start.
    d->txtPort->setCursorPosition(0);
    // grab() paints the box, so the line edit has scrolled to the cursor before its cursor
    // rectangle is read.
    d->txtPort->grab();
    const int start = d->txtPort->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    d->txtPort->setCursorPosition(5);
    d->txtPort->grab();
    const int end = d->txtPort->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    // When nothing scrolls, the distance between the two cursor positions is exactly the width of
    // the text. If painting at position 5 scrolled the text, end - start would come out smaller.
    QCOMPARE(end - start, d->txtPort->fontMetrics().horizontalAdvance(QStringLiteral("31297")));
    QVERIFY(end < d->txtPort->width());
    // The captions around it keep their room as well.
    for (QLabel *label : {d->lblPort, d->lblSecurity, d->Label1, d->Label4}) {
        // TextShowMnemonic makes the size ignore an '&' the way the label shows it, so a caption
        // with a shortcut is measured as displayed.
        QVERIFY2(label->width() >=
                     label->fontMetrics().size(Qt::TextShowMnemonic, label->text()).width(),
                 qPrintable(label->objectName()));
    }
    VERIFY_PROMPTS(prompts);
}

// Only the outer blanks are removed. A leading zero stays as typed, and an empty port is saved
// empty, which means the standard port.
void TestFrmSetting::portIsSavedTrimmed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("blank before") << " 110"
                                  << "110";
    QTest::newRow("blank after") << "110 "
                                 << "110";
    QTest::newRow("leading zero") << "0110"
                                  << "0110";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFrmSetting::portIsSavedTrimmed()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    ScriptedPrompts prompts;
    auto d = open();
    d->txtPort->setText(typed);
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QVERIFY(!d->isVisible());
    QCOMPARE(stored(QStringLiteral("Home")).Port, saved);
}

// The preview-lines box shows its value with a suffix, and 0 as "Headers only". Typing into it is
// a change, and the value is saved to both the context and the store.
void TestFrmSetting::previewLinesBoundedAndSaved()
{
    ScriptedPrompts prompts;
    auto d = open();
    QCOMPARE(d->txtPreviewLines->accessibleName(), QStringLiteral("Preview Lines"));
    QCOMPARE(d->txtPreviewLines->text(), QStringLiteral("40 lines"));
    QVERIFY(!d->listChanged());
    d->txtPreviewLines->setFocus();
    d->txtPreviewLines->selectAll();
    // selectAll first, so the keys replace "40". "99" is taken, and a third 9 would exceed the
    // bound and is refused, leaving 99.
    QTest::keyClicks(d->txtPreviewLines, QStringLiteral("9999"));
    QVERIFY(d->listChanged());
    // A digit that would pass the bound is refused as it is typed.
    QCOMPARE(d->txtPreviewLines->value(), 99);
    // 0 shows the special text instead of "0 lines".
    d->txtPreviewLines->setValue(0);
    QCOMPARE(d->txtPreviewLines->text(), QStringLiteral("Headers only"));
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QVERIFY(!d->isVisible());
    QCOMPARE(m_context->settings.PreviewLines, 0);
    QCOMPARE(stored(QStringLiteral("Home")).PreviewLines, 0);
}

// The junk threshold opens at 90 % with learning turned on. Both are saved on OK.
void TestFrmSetting::junkSettingsSaved()
{
    ScriptedPrompts prompts;
    auto d = open();
    QCOMPARE(d->txtJunkThreshold->text(), QStringLiteral("90 %"));
    QVERIFY(d->chkLearnFromDecisions->isChecked());
    // Without the application's classifier there is nothing to forget.
    QVERIFY(d->cmdForgetLearning->isHidden());
    d->txtJunkThreshold->setFocus();
    d->txtJunkThreshold->selectAll();
    QTest::keyClicks(d->txtJunkThreshold, QStringLiteral("75"));
    QVERIFY(d->listChanged());
    QCOMPARE(d->txtJunkThreshold->value(), 75);
    d->chkLearnFromDecisions->setChecked(false);
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QVERIFY(!d->isVisible());
    QCOMPARE(m_context->settings.JunkThreshold, 75);
    QVERIFY(!m_context->settings.LearnFromDecisions);
    QCOMPARE(stored(QStringLiteral("Home")).JunkThreshold, 75);
    QVERIFY(!stored(QStringLiteral("Home")).LearnFromDecisions);
}

// Three good messages, from three domains, all carry mx.learned.example. The test requires save to
// report no failure before the dialog opens.
void TestFrmSetting::authServIdSavedAndLearnedShown()
{
    // The id good mail showed is the field's hint; what the user types
    // is the profile's.
    TrustedSenders learned;
    for (const char *domain : {"a.example", "b.example", "c.example"})
        learned.noteGoodMessage(QStringLiteral("mx.learned.example"), QString::fromLatin1(domain));
    QVERIFY(!learned.save(TrustedSenders::path(QStringLiteral("Home"))));
    ScriptedPrompts prompts;
    auto d = open();
    QVERIFY(d->txtAuthServId->text().isEmpty());
    QCOMPARE(d->txtAuthServId->placeholderText(), QStringLiteral("learned: mx.learned.example"));
    d->txtAuthServId->setFocus();
    // Typed with blanks around it, the id is saved trimmed to both the context and the store.
    QTest::keyClicks(d->txtAuthServId, QStringLiteral(" mx.example.net "));
    QVERIFY(d->listChanged());
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QCOMPARE(m_context->settings.AuthServId, QStringLiteral("mx.example.net"));
    QCOMPARE(stored(QStringLiteral("Home")).AuthServId, QStringLiteral("mx.example.net"));
}

// Each row is a stored watch state and interval. Clicking the box flips the state.
void TestFrmSetting::watchingOfAStoredProfile_data()
{
    QTest::addColumn<bool>("watched");
    QTest::addColumn<int>("interval");
    QTest::newRow("watched, turned off") << true << 30;
    // The interval stays the profile's while it is not watched.
    QTest::newRow("not watched, turned on") << false << 60;
}

// The interval box is enabled only while watching is checked. A watched profile turned off gets a
// disabled box, so typing "45" does nothing and 30 is saved. An unwatched profile turned on takes
// "45".
void TestFrmSetting::watchingOfAStoredProfile()
{
    QFETCH(bool, watched);
    QFETCH(int, interval);
    ProfileSettings s = homeSettings();
    s.Watch = watched;
    s.WatchInterval = interval;
    QCOMPARE(m_store->saveProfile(QStringLiteral("Home"), s), 0L);
    m_context->choose(QStringLiteral("Home"));
    ScriptedPrompts prompts;
    auto d = open();
    QCOMPARE(d->chkWatch->isChecked(), watched);
    // The interval is shown with a " minutes" suffix.
    QCOMPARE(d->txtWatchInterval->text(), QStringLiteral("%1 minutes").arg(interval));
    QCOMPARE(d->txtWatchInterval->isEnabled(), watched);
    QCOMPARE(d->txtWatchInterval->accessibleName(), QStringLiteral("Check for new mail every"));
    QVERIFY(!d->listChanged());

    QTest::mouseClick(d->chkWatch, Qt::LeftButton);
    QCOMPARE(d->chkWatch->isChecked(), !watched);
    QCOMPARE(d->txtWatchInterval->isEnabled(), !watched);
    QVERIFY(d->listChanged());
    // Only while it is enabled does the interval take keys.
    d->txtWatchInterval->setFocus();
    d->txtWatchInterval->selectAll();
    QTest::keyClicks(d->txtWatchInterval, QStringLiteral("45"));
    const int saved = watched ? interval : 45;
    QCOMPARE(d->txtWatchInterval->value(), saved);
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QVERIFY(!d->isVisible());
    QCOMPARE(m_context->settings.Watch, !watched);
    QCOMPARE(m_context->settings.WatchInterval, saved);
    QCOMPARE(stored(QStringLiteral("Home")).Watch, !watched);
    QCOMPARE(stored(QStringLiteral("Home")).WatchInterval, saved);
}

// Two ways a profile counts as new: the NewProfile flag, or a CurrentProfile name with no entry in
// the store.
void TestFrmSetting::newProfileStartsUnwatched_data()
{
    QTest::addColumn<bool>("newProfile");
    QTest::newRow("named with New") << true;
    QTest::newRow("not in the store") << false;
}

// Home is watched every 30 minutes, yet Work opens unwatched with the default interval and the
// interval box disabled. OK saves Work that way and leaves Home watched.
void TestFrmSetting::newProfileStartsUnwatched()
{
    QFETCH(bool, newProfile);
    ProfileSettings home = homeSettings();
    home.Watch = true;
    home.WatchInterval = 30;
    QCOMPARE(m_store->saveProfile(QStringLiteral("Home"), home), 0L);
    m_context->choose(QStringLiteral("Home"));
    // A profile named with New starts from the values of the one in use.
    m_context->CurrentProfile = QStringLiteral("Work");
    m_context->NewProfile = newProfile;
    ScriptedPrompts prompts;
    auto d = open();
    QVERIFY(!d->chkWatch->isChecked());
    QCOMPARE(d->txtWatchInterval->value(), ProfileSettings::kDefaultWatchInterval);
    QVERIFY(!d->txtWatchInterval->isEnabled());
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QVERIFY(!d->isVisible());
    const ProfileSettings work = stored(QStringLiteral("Work"));
    QVERIFY(!work.Watch);
    QCOMPARE(work.WatchInterval, ProfileSettings::kDefaultWatchInterval);
    QVERIFY(stored(QStringLiteral("Home")).Watch);
}

// The answer is kept as an int and turned back into a BoxAnswer for expect.
void TestFrmSetting::forgetWhatWasLearnedAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("forgets");
    QTest::addColumn<bool>("fails");
    QTest::newRow("No") << int(BoxAnswer::No) << false << false;
    QTest::newRow("Yes") << int(BoxAnswer::Yes) << true << false;
    QTest::newRow("Yes, and it fails") << int(BoxAnswer::Yes) << true << true;
}

// The forgetter is set after open. The Forget button, hidden without one as junkSettingsSaved
// shows, is then visible. The callback counts its calls and reports failure when the row says so.
void TestFrmSetting::forgetWhatWasLearnedAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, forgets);
    QFETCH(bool, fails);
    auto d = open();
    int forgotten = 0;
    d->setLearningForgetter([&] {
        ++forgotten;
        return !fails;
    });
    QVERIFY(d->cmdForgetLearning->isVisible());
    ScriptedPrompts prompts;
    // The question defaults to No. Only Yes calls the forgetter, and a false result brings the
    // Critical box.
    prompts.expect(QStringLiteral("Forget everything the junk filter of the profile Home has "
                                  "learned?\r\nScores show again once enough junk and good "
                                  "messages are learned. The list of deleted messages stays."),
                   BoxIcon::Question, BoxButtons::YesNoDefaultNo,
                   QStringLiteral("Forget What Was Learned"), BoxAnswer(answer));
    if (fails)
        prompts.expect(QStringLiteral("What was learned could not be forgotten."),
                       BoxIcon::Critical, BoxButtons::Ok,
                       QStringLiteral("Forget What Was Learned"));
    QTest::mouseClick(d->cmdForgetLearning, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QCOMPARE(forgotten, forgets ? 1 : 0);
    // Forgetting is done at once, not a change waiting for OK.
    QVERIFY(!d->listChanged());
}

// With the tree read-only, saving the new profile Work fails. The failure box comes, the dialog
// still closes, and the entered values stay in the context. Nothing for Work reaches the store or
// the list of names.
void TestFrmSetting::readOnlyStoreKeepsTheEnteredValues()
{
    m_tree->setReadOnly(true);
    m_context->NewProfile = true;
    m_context->CurrentProfile = QStringLiteral("Work");
    ScriptedPrompts prompts;
    prompts.expect(QStringLiteral("Unable to save setting for Trawlet 3.1"), BoxIcon::None,
                   BoxButtons::Ok, QStringLiteral("Trawlet"));
    auto d = open();
    d->txtEmailHost->setText(QStringLiteral("pop.work.example"));
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QVERIFY(!d->isVisible());
    ProfileSettings expected = homeSettings();
    expected.EmailHost = QStringLiteral("pop.work.example");
    expected.Security = QStringLiteral("SSL/TLS"); // a new profile starts secure
    QCOMPARE(m_context->settings, expected);
    QCOMPARE(m_tree->openKey(ProfileStore::profileKey(QStringLiteral("Work"))),
             RegResult::NotFound);
    QVERIFY(!m_context->names().stringList().contains(QStringLiteral("Work")));
}

// The names model starts with Home only, so Work must be added at its end on a successful save.
void TestFrmSetting::newProfileIsListedOnSave()
{
    m_context->names().setStringList({QStringLiteral("Home")});
    m_context->NewProfile = true;
    m_context->CurrentProfile = QStringLiteral("Work");
    ScriptedPrompts prompts;
    auto d = open();
    QCOMPARE(d->windowTitle(), QStringLiteral("Profile Setting - Work"));
    d->txtEmailUserId->setText(QStringLiteral("worker"));
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QCOMPARE(m_context->names().stringList(), QStringList({"Home", "Work"}));
    QCOMPARE(stored(QStringLiteral("Work")).EmailUserId, QStringLiteral("worker"));
    // The password is kept scrambled, never as typed.
    QString raw;
    // 256 is the size passed for reading the raw value. Work started from Home's values, so its
    // password is Secret-Pw1, and the raw text must be non-empty and differ from it.
    QCOMPARE(m_tree->queryValue(ProfileStore::profileKey(QStringLiteral("Work")),
                                QStringLiteral("EmailPassword"), &raw, 256),
             0L);
    QVERIFY(!raw.isEmpty());
    QVERIFY(raw != QStringLiteral("Secret-Pw1"));
}

// An emptied client and dial-up name must be written as empty values, not left out.
void TestFrmSetting::emptyClientAndDialupSaveAsEmpty()
{
    ScriptedPrompts prompts;
    auto d = open();
    d->txtEmailClient->clear();
    d->cboConnection->setFocus();
    // Backspace on the focused box clears the dial-up entry, as Delete does in
    // storedDialupEntryAbsentFromThePhonebookIsKept.
    QTest::keyClick(d->cboConnection, Qt::Key_Backspace);
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    // The "unread" start values show that queryValue really wrote into the strings. It returns 0
    // only when the value exists.
    QString client = QStringLiteral("unread");
    QString dialup = QStringLiteral("unread");
    const QString key = ProfileStore::profileKey(QStringLiteral("Home"));
    QCOMPARE(m_tree->queryValue(key, QStringLiteral("EmailClient"), &client, 256), 0L);
    QCOMPARE(m_tree->queryValue(key, QStringLiteral("DialupConnection"), &dialup, 256), 0L);
    QCOMPARE(client, QString());
    QCOMPARE(dialup, QString());
}

// Three desktop entries in the data folder. Only the two that list the mailto scheme are offered,
// sorted without regard to case, under the default Name rather than Name[de]. The entry in the
// vendor subfolder is found as well.
void TestFrmSetting::clientDiscovery()
{
    const QString apps = m_dataDirs->path() + QStringLiteral("/applications/");
    writeFile(apps + QStringLiteral("thunderbird.desktop"),
              "[Desktop Entry]\nType=Application\nName=Thunderbird Mail\nName[de]=Thunderbird\n"
              "Exec=thunderbird %u\nMimeType=text/html;x-scheme-handler/mailto;\n");
    writeFile(apps + QStringLiteral("vendor/claws.desktop"),
              "[Desktop Entry]\nName=claws mail\n"
              "Exec=\"/opt/claws mail/bin/claws\" --compose=%u --icon %i 100%%\n"
              "MimeType=x-scheme-handler/mailto\n[Desktop Action New]\nExec=other\n");
    writeFile(apps + QStringLiteral("viewer.desktop"),
              "[Desktop Entry]\nName=Viewer\nExec=viewer %f\nMimeType=image/png;\n");
    ScriptedPrompts prompts;
    auto d = open();
    QStringList names;
    for (int i = 0; i < d->lstEmailClient->count(); ++i)
        names += d->lstEmailClient->item(i)->text();
    QCOMPARE(names, QStringList({"claws mail", "Thunderbird Mail"}));

    QTest::mouseClick(d->cmdClientList, Qt::LeftButton);
    QVERIFY(d->lstEmailClient->isVisible());
    QListWidget *list = d->lstEmailClient;
    // Item 0 is "claws mail". From its Exec line, %u is dropped, leaving "--compose=". %i is
    // dropped while "--icon" stays, %% becomes %, and the quoted path keeps its quotes. The Exec
    // of the [Desktop Action New] group is not used.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    QCOMPARE(d->txtEmailClient->text(),
             QStringLiteral("\"/opt/claws mail/bin/claws\" --compose= --icon 100%"));
    QVERIFY(!list->isVisible());
    QVERIFY(d->txtEmailClient->hasFocus());
    // splitCommand keeps the quoted path, blank included, as one argument.
    QCOMPARE(QProcess::splitCommand(d->txtEmailClient->text()),
             QStringList({"/opt/claws mail/bin/claws", "--compose=", "--icon", "100%"}));

    QTest::mouseClick(d->cmdClientList, Qt::LeftButton);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    // From "thunderbird %u" only the program stays: the field code and the blank before it are
    // dropped.
    QCOMPARE(d->txtEmailClient->text(), QStringLiteral("thunderbird"));
    VERIFY_PROMPTS(prompts);

    // Choosing a client is a change: cancelling asks.
    ScriptedPrompts cancelling;
    cancelling.expect(kSaveQuestion, BoxIcon::Question, BoxButtons::YesNo, kSaveTitle,
                      BoxAnswer::No);
    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    VERIFY_PROMPTS(cancelling);
}

// Two entries whose command line cannot go into the field. One has no Exec at all, and the other
// has 307 characters ("mailer " plus 300), over the field's 255. Choosing either shows the
// Critical box, empties the field and closes the list. Each name gets its own dialog and script.
void TestFrmSetting::failedClientLookupEmptiesTheField()
{
    const QString apps = m_dataDirs->path() + QStringLiteral("/applications/");
    // Started over D-Bus only: no command line to offer.
    writeFile(apps + QStringLiteral("geary.desktop"),
              "[Desktop Entry]\nName=Geary\nDBusActivatable=true\n"
              "MimeType=x-scheme-handler/mailto;\n");
    // A command line longer than the field can hold.
    writeFile(apps + QStringLiteral("long.desktop"), "[Desktop Entry]\nName=Long\nExec=mailer " +
                                                         QByteArray(300, 'a') +
                                                         "\nMimeType=x-scheme-handler/mailto;\n");
    for (const QString &name : {QStringLiteral("Geary"), QStringLiteral("Long")}) {
        ScriptedPrompts prompts;
        prompts.expect(QStringLiteral("Unable to retrieve path for ") + name + QLatin1Char('.'),
                       BoxIcon::Critical, BoxButtons::Ok, QStringLiteral("Email Client"));
        auto d = open();
        QCOMPARE(d->txtEmailClient->text(), QStringLiteral("thunderbird"));
        QTest::mouseClick(d->cmdClientList, Qt::LeftButton);
        QListWidget *list = d->lstEmailClient;
        const QList<QListWidgetItem *> items = list->findItems(name, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(items.first()).center());
        VERIFY_PROMPTS(prompts);
        QCOMPARE(d->txtEmailClient->text(), QString());
        QVERIFY(!list->isVisible());
    }
}

// The Browse button: cancelling leaves the field as it was, and choosing a program whose path has
// a blank puts that path in quotes.
void TestFrmSetting::browseQuotesAPathWithBlanks()
{
    QTemporaryDir programs;
    const QString program = programs.filePath(QStringLiteral("my mailer"));
    writeFile(program, "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ScriptedPrompts prompts;
    auto d = open();

    // Cancelling the file dialog leaves the field as it was.
    QString title;
    QStringList filters;
    whenModalOpens<QFileDialog>([&](QFileDialog *files) {
        title = files->windowTitle();
        filters = files->nameFilters();
        files->reject();
    });
    QTest::mouseClick(d->cmdBrowse, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Select Email Client Program"));
    QCOMPARE(filters, QStringList({"Program (*.com, *.exe, *.bat) (*.exe *.com *.bat)",
                                   "Programs (executable files) (*)"}));
    QCOMPARE(d->txtEmailClient->text(), QStringLiteral("thunderbird"));

    // Neither file gets the executable bit. setup.exe matches the first filter's *.exe, yet with
    // the programs filter only "my mailer" may be shown.
    writeFile(programs.filePath(QStringLiteral("notes.txt")), "text\n");
    writeFile(programs.filePath(QStringLiteral("setup.exe")), "MZ");
    QStringList shown;
    whenModalOpens<QFileDialog>([&](QFileDialog *files) {
        // The dialog is pointed at the temporary folder, so the file name typed below is looked up
        // there.
        files->setDirectory(programs.path());
        // As the user does it: pick the second file type, type the name.
        auto *types = files->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        if (types) {
            types->setCurrentIndex(1);
            // setCurrentIndex alone emits neither signal, and the file dialog reacts to the user's
            // choice of type, so both are emitted by hand.
            Q_EMIT types->activated(1);
            Q_EMIT types->textActivated(types->itemText(1));
        }
        // The dialog's view now shows programs by their executable bit.
        if (auto *proxy = dynamic_cast<ExecutableFilesProxy *>(files->proxyModel())) {
            if (proxy->executablesOnly()) {
                for (const QString &name :
                     QDir(programs.path()).entryList(QDir::Files, QDir::Name)) {
                    if (ExecutableFilesProxy::isShownAsProgram(QFileInfo(programs.filePath(name))))
                        shown += name;
                }
            }
        }
        if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QStringLiteral("my mailer"));
        // accept is called through the meta-object. If the dialog refused to close, reject ends
        // its modal loop so the test cannot hang.
        QMetaObject::invokeMethod(files, "accept");
        if (files->isVisible())
            files->reject();
    });
    QTest::mouseClick(d->cmdBrowse, Qt::LeftButton);
    QCOMPARE(shown, QStringList{QStringLiteral("my mailer")});
    // The path contains a blank, so the field holds it quoted, and splitCommand gives it back as a
    // single argument.
    QCOMPARE(d->txtEmailClient->text(), QLatin1Char('"') + program + QLatin1Char('"'));
    QCOMPARE(QProcess::splitCommand(d->txtEmailClient->text()), QStringList{program});
    VERIFY_PROMPTS(prompts);
}

// There are three security choices in this order. "None", as stored for Home, shows 110 as the
// port placeholder, no trusted-certificate row and a note about the risk to the password.
void TestFrmSetting::securityOfAStoredProfile()
{
    // Home was stored with the choice "None".
    ScriptedPrompts prompts;
    auto d = open();
    QCOMPARE(d->cboSecurity->accessibleName(), QStringLiteral("Security"));
    QStringList offered;
    for (int i = 0; i < d->cboSecurity->count(); ++i)
        offered += d->cboSecurity->itemText(i);
    QCOMPARE(offered, QStringList({"SSL/TLS", "STARTTLS", "None"}));
    QCOMPARE(d->cboSecurity->currentText(), QStringLiteral("None"));
    QCOMPARE(d->txtPort->placeholderText(), QStringLiteral("110"));
    QVERIFY(!d->txtTrustedCertificate->isVisible());
    QVERIFY(!d->cmdForget->isVisible());
    QVERIFY(!d->listChanged());
    // "None" says beside it what it risks, the others say nothing.
    QVERIFY(d->lblSecurityNote->isVisible());
    QVERIFY(d->lblSecurityNote->text().contains(QLatin1String("password")));
    // The loop ends back on "None", the stored value, yet Cancel still asks the save question:
    // once a choice has been made, the change flag stays set.
    for (const char *choice : {"SSL/TLS", "STARTTLS", "None"}) {
        d->cboSecurity->setCurrentIndex(d->cboSecurity->findText(QLatin1String(choice)));
        QCOMPARE(d->lblSecurityNote->isVisible(), QLatin1String(choice) == QLatin1String("None"));
    }
    prompts.expect(QStringLiteral("Changes not saved.\r\nSave now?"), BoxIcon::Question,
                   BoxButtons::YesNo, QStringLiteral("Save Setting"), BoxAnswer::No);
    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QVERIFY(!d->isVisible());
}

void TestFrmSetting::newProfileStartsSecure_data()
{
    QTest::addColumn<bool>("newProfile");
    QTest::newRow("named with New") << true;
    QTest::newRow("not in the store") << false;
}

// Work opens with SSL/TLS and the 995 placeholder, showing no trust even when it starts from the
// trusted Home. Saving keeps Work without a trusted certificate and leaves Home's fingerprint in
// place.
void TestFrmSetting::newProfileStartsSecure()
{
    QFETCH(bool, newProfile);
    trustHome();
    m_context->CurrentProfile = QStringLiteral("Work");
    if (newProfile) {
        // Starts from the values of the profile in use, Home, trusted
        // certificate and all.
        m_context->NewProfile = true;
    }
    ScriptedPrompts prompts;
    auto d = open();
    QCOMPARE(d->cboSecurity->currentText(), QStringLiteral("SSL/TLS"));
    QCOMPARE(d->txtPort->placeholderText(), QStringLiteral("995"));
    QVERIFY(!d->txtTrustedCertificate->isVisible());
    QVERIFY(!d->listChanged());
    // The required fields are filled so that OK gets past the checks in both rows.
    d->txtEmailHost->setText(QStringLiteral("pop.example.org"));
    d->txtEmailUserId->setText(QStringLiteral("worker"));
    d->txtEmailPassword->setText(QStringLiteral("pw"));
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QVERIFY(!d->isVisible());
    const ProfileSettings work = stored(QStringLiteral("Work"));
    QCOMPARE(work.Security, QStringLiteral("SSL/TLS"));
    QCOMPARE(work.TrustedCertificate, QString());
    QCOMPARE(m_context->settings.TrustedCertificate, QString());
    QCOMPARE(stored(QStringLiteral("Home")).TrustedCertificate, kFingerprint);
}

// A stored profile with no server still shows the security and authentication it keeps. Opening
// counts as no change, and saving keeps both.
void TestFrmSetting::storedProfileWithoutServerShowsWhatItKeeps()
{
    ProfileSettings work;
    work.Security = QStringLiteral("STARTTLS");
    work.Authentication = QStringLiteral("CRAM-MD5");
    QCOMPARE(m_store->saveProfile(QStringLiteral("Work"), work), 0L);
    m_context->choose(QStringLiteral("Work"));
    QVERIFY(m_context->settings.EmailHost.isEmpty());
    ScriptedPrompts prompts;
    auto d = open();
    QCOMPARE(d->cboSecurity->currentText(), QStringLiteral("STARTTLS"));
    QCOMPARE(d->cboAuthentication->currentText(), QStringLiteral("CRAM-MD5"));
    QVERIFY(!d->listChanged());
    d->txtEmailHost->setText(QStringLiteral("pop.example.org"));
    d->txtEmailUserId->setText(QStringLiteral("worker"));
    d->txtEmailPassword->setText(QStringLiteral("pw"));
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QVERIFY(!d->isVisible());
    const ProfileSettings saved = stored(QStringLiteral("Work"));
    QCOMPARE(saved.Security, QStringLiteral("STARTTLS"));
    QCOMPARE(saved.Authentication, QStringLiteral("CRAM-MD5"));
    QCOMPARE(saved.EmailHost, QStringLiteral("pop.example.org"));
}

void TestFrmSetting::securityChoiceShowsItsPortAndCountsAsAChange()
{
    ScriptedPrompts prompts;
    prompts.expect(kSaveQuestion, BoxIcon::Question, BoxButtons::YesNo, kSaveTitle, BoxAnswer::No);
    auto d = open();
    // The user's way: the arrow keys on the focused box.
    d->cboSecurity->setFocus();
    // Up from "None" moves to "STARTTLS" and then to "SSL/TLS", the order the list shows. The
    // placeholder follows each choice: 110 for STARTTLS and 995 for SSL/TLS.
    QTest::keyClick(d->cboSecurity, Qt::Key_Up);
    QCOMPARE(d->cboSecurity->currentText(), QStringLiteral("STARTTLS"));
    QCOMPARE(d->txtPort->placeholderText(), QStringLiteral("110"));
    QVERIFY(d->listChanged());
    QTest::keyClick(d->cboSecurity, Qt::Key_Up);
    QCOMPARE(d->cboSecurity->currentText(), QStringLiteral("SSL/TLS"));
    QCOMPARE(d->txtPort->placeholderText(), QStringLiteral("995"));
    // The standard port is only a placeholder, and the text stays empty.
    QCOMPARE(d->txtPort->text(), QString());
    // Esc and No: the choice is not kept.
    QTest::keyClick(d.get(), Qt::Key_Escape);
    VERIFY_PROMPTS(prompts);
    QVERIFY(!d->isVisible());
    QCOMPARE(stored(QStringLiteral("Home")).Security, QStringLiteral("None"));
    QCOMPARE(m_context->settings.Security, QStringLiteral("None"));

    // A typed port is the user's and stays whatever the choice.
    ScriptedPrompts again;
    d = open();
    d->txtPort->setFocus();
    // The typed port stays when the security choice changes, and OK saves it together with the new
    // choice.
    QTest::keyClicks(d->txtPort, QStringLiteral("1995"));
    d->cboSecurity->setCurrentIndex(d->cboSecurity->findText(QStringLiteral("STARTTLS")));
    QCOMPARE(d->txtPort->text(), QStringLiteral("1995"));
    // Emptied, the box shows the standard port of the choice again.
    d->txtPort->clear();
    QCOMPARE(d->txtPort->placeholderText(), QStringLiteral("110"));
    d->txtPort->setText(QStringLiteral("1995"));
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(again);
    ProfileSettings expected = homeSettings();
    expected.Security = QStringLiteral("STARTTLS");
    expected.Port = QStringLiteral("1995");
    QCOMPARE(m_context->settings, expected);
    QCOMPARE(stored(QStringLiteral("Home")), expected);
}

void TestFrmSetting::trustedCertificateShownAndForgotten()
{
    // Measured on a dialog that is opened and deleted at once, before Home is trusted, so it gives
    // the height without the certificate row.
    const int plainHeight = open()->height();
    trustHome();

    ScriptedPrompts prompts;
    prompts.expect(kSaveQuestion, BoxIcon::Question, BoxButtons::YesNo, kSaveTitle, BoxAnswer::No);
    auto d = open();
    QVERIFY(d->txtTrustedCertificate->isVisible());
    QCOMPARE(d->txtTrustedCertificate->text(), kFingerprint);
    QVERIFY(d->txtTrustedCertificate->isReadOnly());
    // The '&' gives the label a keyboard shortcut.
    QCOMPARE(d->lblTrustedCertificate->text(), QStringLiteral("&Trusted certificate"));
    QVERIFY(d->txtTrustedCertificate->toolTip().contains(QStringLiteral("pop.example.org")));
    // The row takes room of its own: nothing lies over it or outside.
    QVERIFY(d->height() > plainHeight);
    const QRect row = d->txtTrustedCertificate->geometry().united(d->cmdForget->geometry());
    // The widgets have different pointer types, so the braced list needs an explicit element type
    // before the loop can walk it.
    for (QWidget *w : std::initializer_list<QWidget *>{d->Frame1, d->cboConnection, d->cmdOK})
        QVERIFY2(!w->geometry().intersects(row), qPrintable(w->objectName()));
    QVERIFY(d->cmdOK->geometry().bottom() < d->height());
    QVERIFY(!d->listChanged());

    // Forget, then Esc and No: still trusted.
    QTest::mouseClick(d->cmdForget, Qt::LeftButton);
    // Forget clears the field and disables itself. It is a change that waits for OK, so Esc with
    // No keeps the trust.
    QCOMPARE(d->txtTrustedCertificate->text(), QString());
    QVERIFY(!d->cmdForget->isEnabled());
    QVERIFY(d->listChanged());
    QTest::keyClick(d.get(), Qt::Key_Escape);
    VERIFY_PROMPTS(prompts);
    QCOMPARE(stored(QStringLiteral("Home")).TrustedCertificate, kFingerprint);
    QVERIFY(m_context->settings.hasTrustedCertificate());

    // Forget and OK: gone from the profile and the store.
    ScriptedPrompts again;
    d = open();
    QTest::mouseClick(d->cmdForget, Qt::LeftButton);
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(again);
    QVERIFY(!m_context->settings.hasTrustedCertificate());
    // After Forget and OK, the stored Home equals the baseline, so the trust fields have gone back
    // to their defaults.
    QCOMPARE(stored(QStringLiteral("Home")), homeSettings());
    // A fresh dialog on the untrusted profile hides the row again.
    QVERIFY(!open()->txtTrustedCertificate->isVisible());
}

void TestFrmSetting::changedServerDropsTheTrust()
{
    trustHome();
    ScriptedPrompts prompts;
    auto d = open();
    // Only case and blanks differ: the same server, still trusted.
    d->txtEmailHost->setFocus();
    // The text only differs in case and blanks. Moving the focus to the user id trims it and
    // lowers its case, so it matches the trusted server and the fingerprint stays.
    d->txtEmailHost->setText(QStringLiteral(" POP.Example.org "));
    d->txtEmailUserId->setFocus();
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    QCOMPARE(stored(QStringLiteral("Home")).TrustedCertificate, kFingerprint);

    d = open();
    // A real change of server clears both the fingerprint and its server, in the store and in the
    // context.
    d->txtEmailHost->setText(QStringLiteral("mail.example.org"));
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    const ProfileSettings back = stored(QStringLiteral("Home"));
    QCOMPARE(back.EmailHost, QStringLiteral("mail.example.org"));
    QCOMPARE(back.TrustedCertificate, QString());
    QCOMPARE(back.TrustedCertificateHost, QString());
    QCOMPARE(m_context->settings.TrustedCertificate, QString());
    // Back to the old name, the old certificate is not trusted again.
    d = open();
    QVERIFY(!d->txtTrustedCertificate->isVisible());
    d->txtEmailHost->setText(QStringLiteral("pop.example.org"));
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    // Setting the old name again does not bring the earlier trust back.
    QVERIFY(!stored(QStringLiteral("Home"))
                 .trustsCertificate(QStringLiteral("pop.example.org"), kFingerprint));
}

// Authentication opens on "Automatic" out of 8 choices. With no keyring in the context, the label
// says the password stays scrambled in the settings file. The chosen method is saved as its text,
// while the password stays in the store with no PasswordStore value.
void TestFrmSetting::authenticationChoiceIsSaved()
{
    ScriptedPrompts prompts;
    auto d = open();
    QCOMPARE(d->cboAuthentication->currentText(), QStringLiteral("Automatic"));
    QCOMPARE(d->cboAuthentication->count(), 8);
    // No keyring answers: the password stays where it always was.
    QCOMPARE(d->lblPasswordStore->text(),
             QStringLiteral("The password is kept scrambled in the settings file: anyone who can "
                            "read that file can read it."));
    d->cboAuthentication->setCurrentText(QStringLiteral("CRAM-MD5"));
    QVERIFY(d->listChanged());
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QCOMPARE(storedValue(QStringLiteral("Authentication")), QStringLiteral("CRAM-MD5"));
    QCOMPARE(storedValue(QStringLiteral("PasswordStore")), QStringLiteral("(missing)"));
    QCOMPARE(stored(QStringLiteral("Home")).EmailPassword, QStringLiteral("Secret-Pw1"));
    auto again = open();
    QCOMPARE(again->cboAuthentication->currentText(), QStringLiteral("CRAM-MD5"));
}

// OAuth2 shows the provider; a built-in one fills in its server, port and
// security, needs no password, and is saved with the profile.
void TestFrmSetting::oauthProviderFillsTheServer()
{
    // The provider box is hidden until OAuth2 is chosen, and OAuth2 disables the password box.
    // Choosing a built-in provider fills in the server, port 995 and SSL/TLS, and hides the
    // endpoint fields. activated is emitted because setCurrentText does not emit it.
    ScriptedPrompts prompts;
    auto d = open();
    QVERIFY(!d->cboOAuthProvider->isVisible());
    d->cboAuthentication->setCurrentText(QStringLiteral("OAuth2"));
    QVERIFY(d->cboOAuthProvider->isVisible());
    QVERIFY(!d->txtEmailPassword->isEnabled());
    d->cboOAuthProvider->setCurrentText(QStringLiteral("Microsoft"));
    emit d->cboOAuthProvider->activated(d->cboOAuthProvider->currentIndex());
    QCOMPARE(d->txtEmailHost->text(), QStringLiteral("outlook.office365.com"));
    QCOMPARE(d->txtPort->text(), QStringLiteral("995"));
    QCOMPARE(d->cboSecurity->currentText(), QStringLiteral("SSL/TLS"));
    QVERIFY(!d->txtOAuthTokenUrl->isVisible());
    // With OAuth2 an empty password passes OK.
    d->txtEmailPassword->clear();
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    const ProfileSettings s = stored(QStringLiteral("Home"));
    QCOMPARE(s.Authentication, QStringLiteral("OAuth2"));
    QCOMPARE(s.OAuthProvider, QStringLiteral("Microsoft"));
    QCOMPARE(s.EmailHost, QStringLiteral("outlook.office365.com"));
    // The scope comes from the built-in provider's endpoints, not from a field.
    QCOMPARE(s.oauthEndpoints().scope,
             QStringLiteral("https://outlook.office.com/POP.AccessAsUser.All offline_access"));
    auto again = open();
    QCOMPARE(again->cboOAuthProvider->currentText(), QStringLiteral("Microsoft"));
    QVERIFY(again->cboOAuthProvider->isVisible());
}

// An empty title means the row must save. Otherwise the box with that title and text must come.
void TestFrmSetting::oauthOtherNeedsSafeEndpoints_data()
{
    QTest::addColumn<QString>("authorizationUrl");
    QTest::addColumn<QString>("tokenUrl");
    QTest::addColumn<QString>("title"); // of the box; empty: saved
    QTest::addColumn<QString>("text");
    const QString https = QStringLiteral("https://id.example.org/oauth2/");
    QTest::newRow("https") << https + "auth" << https + "token"
                           << ""
                           << "";
    QTest::newRow("http to the loopback address") << "http://127.0.0.1:8080/auth"
                                                  << "http://127.0.0.1:8080/token"
                                                  << ""
                                                  << "";
    QTest::newRow("no token URL") << https + "auth"
                                  << ""
                                  << "Token URL"
                                  << "Field cannot be empty\r\nPlease fill in Token URL.";
    QTest::newRow("plain http elsewhere")
        << "http://id.example.org/auth" << https + "token"
        << "Authorization URL"
        << "The authorization URL must begin with https://, so that no one on the way can read "
           "or change the sign-in (plain http only to 127.0.0.1).";
}

// "Other" shows the endpoint fields and keeps the server as it was. A refused URL keeps the dialog
// open, with the focus on the field named in the box's title.
void TestFrmSetting::oauthOtherNeedsSafeEndpoints()
{
    QFETCH(QString, authorizationUrl);
    QFETCH(QString, tokenUrl);
    QFETCH(QString, title);
    QFETCH(QString, text);
    ScriptedPrompts prompts;
    auto d = open();
    d->cboAuthentication->setCurrentText(QStringLiteral("OAuth2"));
    d->cboOAuthProvider->setCurrentText(QStringLiteral("Other"));
    emit d->cboOAuthProvider->activated(d->cboOAuthProvider->currentIndex());
    QVERIFY(d->txtOAuthTokenUrl->isVisible());
    // Other keeps the server the user entered.
    QCOMPARE(d->txtEmailHost->text(), QStringLiteral("pop.example.org"));
    d->txtOAuthAuthorizationUrl->setText(authorizationUrl);
    d->txtOAuthTokenUrl->setText(tokenUrl);
    d->txtOAuthScope->setText(QStringLiteral("mail offline"));
    if (!title.isEmpty())
        prompts.expect(text, BoxIcon::Information, BoxButtons::Ok, title);
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    if (title.isEmpty()) {
        const OAuthEndpoints endpoints = stored(QStringLiteral("Home")).oauthEndpoints();
        QCOMPARE(endpoints.tokenUrl, tokenUrl);
        QCOMPARE(endpoints.scope, QStringLiteral("mail offline"));
    } else {
        QVERIFY(d->isVisible());
        QCOMPARE(QApplication::focusWidget(), title == QLatin1String("Token URL")
                                                  ? d->txtOAuthTokenUrl
                                                  : d->txtOAuthAuthorizationUrl);
    }
}

void TestFrmSetting::passwordMovesToTheKeyringOnSave()
{
    // A context with the keyring, where Home's password is still in the store.
    useKeyring(false);
    ScriptedPrompts prompts;
    auto d = open();
    // Opening moves nothing.
    QVERIFY(m_keyring.calls.isEmpty());
    // Before OK, the store still holds the scrambled password.
    QCOMPARE(storedValue(QStringLiteral("EmailPassword")).isEmpty(), false);
    QCOMPARE(d->lblPasswordStore->text(),
             QStringLiteral("The password goes to the desktop keyring when you press OK."));
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    const KeyringEntry entry{QStringLiteral("Home"), QStringLiteral("pop.example.org"),
                             QStringLiteral("jo")};
    QVERIFY(m_keyring.find(entry));
    QCOMPARE(*m_keyring.find(entry), QStringLiteral("Secret-Pw1"));
    // After OK the value is present but empty, PasswordStore reads "keyring", and the context
    // still has the password in memory. The label of the same, now hidden, dialog is updated.
    QCOMPARE(storedValue(QStringLiteral("EmailPassword")), QString());
    QCOMPARE(storedValue(QStringLiteral("PasswordStore")), QStringLiteral("keyring"));
    QVERIFY(m_context->settings.passwordInKeyring());
    QCOMPARE(m_context->settings.EmailPassword, QStringLiteral("Secret-Pw1"));
    QCOMPARE(d->lblPasswordStore->text(),
             QStringLiteral("The password is kept in the desktop keyring."));

    // A new user id takes the entry along.
    auto again = open();
    again->txtEmailUserId->setText(QStringLiteral("jo2"));
    QTest::mouseClick(again->cmdOK, Qt::LeftButton);
    // With a new user id the entry is renamed, not copied: there is still a single entry, now
    // under "jo2".
    QCOMPARE(m_keyring.entries.size(), 1);
    QCOMPARE(m_keyring.entries.first().first.userId, QStringLiteral("jo2"));
}

// A new user id for a profile whose password is in the keyring, on a
// store file that cannot be written (a full disk): the store still names
// the former entry, so the former entry must still hold the password.
void TestFrmSetting::keyringEntryStaysWhileTheStoreRefusesTheSave()
{
    // Uses a RegistryFile on the home's store file instead of m_tree, so that FileSizeLimit can
    // make writing it fail. The local store backs the new context until it is replaced with one
    // over *m_store at the end, before this store goes out of scope.
    RegistryFile file(m_home->storeFile());
    file.load();
    ProfileStore store(file, ProfileScrambler(InstallSettings::current().scramblerKey));
    ProfileSettings home = homeSettings();
    home.PasswordStore = QStringLiteral("keyring");
    QCOMPARE(store.saveProfile(QStringLiteral("Home"), home), 0L);
    const KeyringEntry former = PasswordKeeper::entryFor(QStringLiteral("Home"), home);
    m_keyring.entries.append({former, home.EmailPassword});
    m_context = std::make_unique<ProfileContext>(store, &m_keyring);
    m_context->choose(QStringLiteral("Home"));
    // Rereads the file from disk with a new RegistryFile and store, so it shows what was written
    // rather than what is in memory. It gives the user id only for a profile whose password is in
    // the keyring.
    const auto storedUserId = [this] {
        RegistryFile again(m_home->storeFile());
        again.load();
        ProfileStore reread(again, ProfileScrambler(InstallSettings::current().scramblerKey));
        ProfileSettings s;
        reread.LoadProfile(QStringLiteral("Home"), &s);
        return s.passwordInKeyring() ? s.EmailUserId : QStringLiteral("(not in the keyring)");
    };

    ScriptedPrompts prompts;
    prompts.expect(QStringLiteral("Unable to save setting for Trawlet 3.1"), BoxIcon::None,
                   BoxButtons::Ok, QStringLiteral("Trawlet"));
    auto d = open();
    d->txtEmailUserId->setText(QStringLiteral("jo2"));
    {
        // The store as it is fits; the store with a longer user id does not.
        FileSizeLimit limit(QFileInfo(m_home->storeFile()).size());
        QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    }
    VERIFY_PROMPTS(prompts);
    QCOMPARE(storedUserId(), QStringLiteral("jo"));
    QVERIFY(m_keyring.find(former));
    QCOMPARE(*m_keyring.find(former), QStringLiteral("Secret-Pw1"));

    // Saved again, now that the store can be written: the former entry goes.
    auto again = open();
    QCOMPARE(again->txtEmailUserId->text(), QStringLiteral("jo2"));
    QTest::mouseClick(again->cmdOK, Qt::LeftButton);
    // The script has already been used up, so this checks that the second save shows no box.
    VERIFY_PROMPTS(prompts);
    QCOMPARE(storedUserId(), QStringLiteral("jo2"));
    // Once the store is written with "jo2", the former entry is removed and only the new one
    // remains.
    QCOMPARE(m_keyring.entries.size(), 1);
    QCOMPARE(m_keyring.entries.first().first.userId, QStringLiteral("jo2"));
    m_context = std::make_unique<ProfileContext>(*m_store);
}

// answers is what the scripted keyring reports on the next reads, and unlock holds the answers to
// the question asked after each locked read. read says whether the password reaches the field.
void TestFrmSetting::keyringPasswordIsReadWhenTheDialogOpens_data()
{
    QTest::addColumn<QList<KeyringResult::Status>>("answers");
    QTest::addColumn<QList<int>>("unlock"); // the answers to the unlock question: Yes 1, No 0
    QTest::addColumn<bool>("read");
    using S = KeyringResult::Status;
    QTest::newRow("unlocked") << QList<S>{} << QList<int>{} << true;
    QTest::newRow("locked, unlocked on the second try")
        << QList<S>{S::Locked} << QList<int>{1} << true;
    QTest::newRow("locked, not unlocked") << QList<S>{S::Locked} << QList<int>{0} << false;
}

// The dialog reads the password from the keyring when it opens. A locked read asks the question:
// Yes reads again and gets the password, No leaves the field empty.
void TestFrmSetting::keyringPasswordIsReadWhenTheDialogOpens()
{
    QFETCH(QList<KeyringResult::Status>, answers);
    QFETCH(QList<int>, unlock);
    QFETCH(bool, read);
    useKeyring(true);
    QVERIFY(m_context->settings.EmailPassword.isEmpty());
    m_keyring.nextStates = answers;
    ScriptedPrompts prompts;
    for (const int yes : unlock)
        prompts.expect(QStringLiteral("The password of the profile \"Home\" is kept in the "
                                      "desktop keyring, which is locked.\r\nUnlock the keyring "
                                      "and try again?"),
                       BoxIcon::Question, BoxButtons::YesNo, QStringLiteral("Desktop Keyring"),
                       yes ? BoxAnswer::Yes : BoxAnswer::No);
    auto d = open();
    QCOMPARE(d->txtEmailPassword->text(), read ? QStringLiteral("Secret-Pw1") : QString());
    QCOMPARE(d->lblPasswordStore->text(),
             QStringLiteral("The password is kept in the desktop keyring."));
    // Saved without the password typed again, the entry stays as it is.
    d->txtEmailClient->setText(QStringLiteral("evolution"));
    m_keyring.calls.clear();
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QVERIFY(!d->isVisible());
    // Saving without typing the password again writes the entry only if the password was read. An
    // empty field from a refused unlock calls the keyring not at all, and the entry keeps
    // Secret-Pw1 either way.
    QCOMPARE(m_keyring.calls, read ? QStringList{QStringLiteral("write Home")} : QStringList());
    QCOMPARE(*m_keyring.find(PasswordKeeper::entryFor(QStringLiteral("Home"), homeSettings())),
             QStringLiteral("Secret-Pw1"));
    QCOMPARE(storedValue(QStringLiteral("EmailPassword")), QString());
    QCOMPARE(storedValue(QStringLiteral("PasswordStore")), QStringLiteral("keyring"));
    QCOMPARE(storedValue(QStringLiteral("EmailClient")), QStringLiteral("evolution"));
}

void TestFrmSetting::lockedKeyringOnSave_data()
{
    QTest::addColumn<bool>("tryAgain");
    QTest::newRow("unlocked and tried again") << true;
    QTest::newRow("kept scrambled") << false;
}

// The keyring is locked when OK tries to move the password. Yes unlocks and retries, which makes
// one entry and marks PasswordStore as keyring. No keeps the password scrambled in the store, with
// no entry and no PasswordStore value.
void TestFrmSetting::lockedKeyringOnSave()
{
    QFETCH(bool, tryAgain);
    useKeyring(false);
    m_keyring.nextStates = {KeyringResult::Status::Locked};
    ScriptedPrompts prompts;
    prompts.expect(QStringLiteral("The desktop keyring is locked.\r\nUnlock it and try again? No "
                                  "keeps the password scrambled in the settings file."),
                   BoxIcon::Question, BoxButtons::YesNo, QStringLiteral("Desktop Keyring"),
                   tryAgain ? BoxAnswer::Yes : BoxAnswer::No);
    auto d = open();
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    VERIFY_PROMPTS(prompts);
    QVERIFY(!d->isVisible());
    QCOMPARE(m_keyring.entries.size(), tryAgain ? 1 : 0);
    QCOMPARE(storedValue(QStringLiteral("PasswordStore")),
             tryAgain ? QStringLiteral("keyring") : QStringLiteral("(missing)"));
    QCOMPARE(stored(QStringLiteral("Home")).EmailPassword,
             tryAgain ? QString() : QStringLiteral("Secret-Pw1"));
}

// QTEST_MAIN starts a full QApplication, which the dialogs, focus and fonts in these tests need.
QTEST_MAIN(TestFrmSetting)
#include "tst_frmsetting.moc"
