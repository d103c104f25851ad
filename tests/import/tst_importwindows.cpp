// The import window and the trusted senders' editor, offscreen and by
// keyboard: what the window lists for the fixture home, checking and
// importing with the keys alone; adding, taking out (one key) and bringing
// address books over in the editor.

#include "ImportFixture.h"
#include "InstallSettings.h"
#include "ModalDialogs.h"
#include "ProfileContext.h"
#include "RegistryTree.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"
#include "frmImportAccounts.h"
#include "frmTrustedSenders.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Each row as the window lists it: its check box ("[x]", "[ ]", or none)
// and its columns.
QStringList rowsOf(const QTreeWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        QString text;
        // Only checkable items get a box marker. Other rows get four spaces, the same width as
        // "[x] ", so every expected string lines up. Columns are joined with " | ", which makes an
        // empty column appear as " |  | ".
        if (item->flags() & Qt::ItemIsUserCheckable)
            text = item->checkState(0) == Qt::Checked ? QStringLiteral("[x] ")
                                                      : QStringLiteral("[ ] ");
        else
            text = QStringLiteral("    ");
        QStringList columns;
        for (int c = 0; c < list->columnCount(); ++c)
            columns << item->text(c);
        rows << text + columns.join(QStringLiteral(" | "));
    }
    return rows;
}

// The key goes to whichever widget holds the focus, as a real keypress would, and falls back to
// the window when nothing has focus. The tests therefore check where the focus moves, not only
// what one widget does with a key.
void key(QWidget *window, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window, k, modifiers);
}

} // namespace

class TestImportWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void importWindowByKeyboard();
    void nothingFound();
    void trustedSendersByKeyboard();
    void addressBooksBringOnlyWhatIsNew();
};

void TestImportWindows::importWindowByKeyboard()
{
    TempHome home;
    RegistryTree tree;
    ProfileStore store(tree, ProfileScrambler(InstallSettings::current().scramblerKey));
    ProfileContext context(store);
    // A saved profile for pop.home.example and user ann. Because of it, the mpop "home" account
    // with the same host and user is listed unchecked as "already set up as Mine".
    ProfileSettings mine;
    mine.EmailHost = QStringLiteral("pop.home.example");
    mine.EmailUserId = QStringLiteral("ann");
    QCOMPARE(store.saveProfile(QStringLiteral("Mine"), mine), 0L);
    // An existing "Work" profile makes the imported Thunderbird account named Work come out as
    // "Work (2)".
    QCOMPARE(store.saveProfile(QStringLiteral("Work"), ProfileSettings()), 0L);
    ImportFixture fixture;
    const FoundAccounts found =
        AccountImport::find(ImportPlaces{fixture.home(), fixture.path(QStringLiteral(".config"))},
                            ClientPrograms{QStringLiteral("thunderbird"), true, false});

    frmImportAccounts window(context, found);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *list = window.findChild<QTreeWidget *>(QStringLiteral("lstAccounts"));
    auto *note = window.findChild<QLabel *>(QStringLiteral("lblNote"));
    auto *trust = window.findChild<QCheckBox *>(QStringLiteral("chkTrustAddressBooks"));
    QVERIFY(list && note && trust);
    const QString tb = QStringLiteral("Thunderbird (default)");
    const QStringList expected = {
        "[x] Ann at Example | pop.example.net | ann | SSL/TLS | " + tb + " | Ann at Example",
        "    Ann's IMAP | imap.example.net:993 | ann |  | " + tb +
            " | skipped: IMAP: only POP3 mailboxes are read",
        "[x] ann.lee@gmail.com | pop.gmail.com | ann.lee@gmail.com | SSL/TLS | " + tb +
            " | ann.lee@gmail.com",
        QString::fromUtf8("[x] Café / \"Bar\" \U0001F600 | mail.example.org | bob | STARTTLS | ") +
            tb + QString::fromUtf8(" | Café - \"Bar\" \U0001F600"),
        "[x] Other OAuth | pop.oauth.example | carol | STARTTLS | " + tb + " | Other OAuth",
        "[x] Work | pop.work.example:1110 | ann@work.example | STARTTLS | Thunderbird (work) | "
        "Work (2)",
        "    Work News | news.work.example |  |  | Thunderbird (work) | skipped: newsgroups: only "
        "POP3 mailboxes are read",
        "    home | pop.home.example | ann | STARTTLS | mpop | already set up as Mine",
        "[x] isp | mail.isp.example | ann | SSL/TLS | mpop | isp",
        "[x] plain | pop.plain.example:1110 | ann plain | None | mpop | plain",
        "[x] pop.fm.example | pop.fm.example | ann | SSL/TLS | fetchmail | pop.fm.example",
        "[x] joe@label.example | pop.real.example | joe | STARTTLS | fetchmail | joe@label.example",
        "[x] jim@label.example | pop.real.example | jim | None | fetchmail | jim@label.example",
        "[ ] old.example | old.example | ann | STARTTLS | fetchmail | old.example",
        "    imap.fm.example | imap.fm.example | ann |  | fetchmail | skipped: IMAP: only POP3 "
        "mailboxes are read",
        "[x] auto.example | auto.example | bobby | STARTTLS | fetchmail | auto.example",
    };
    const QStringList got = rowsOf(list);
    // The comparison runs to the longer list's length, and value() returns an empty string past
    // either end. A missing or extra row therefore fails at its own index rather than as one large
    // list mismatch.
    for (qsizetype i = 0; i < std::max(got.size(), expected.size()); ++i)
        QCOMPARE(got.value(i), expected.value(i));
    // With accounts found, the address-book box is shown and starts checked. nothingFound shows it
    // hidden.
    QVERIFY(trust->isVisibleTo(&window) && trust->isChecked());

    // The list has the focus, on the first row.
    QCOMPARE(QApplication::focusWidget(), list);
    // Down from the first row lands on "Ann's IMAP", a skipped row, and the note gives the reason
    // it was skipped.
    key(&window, Qt::Key_Down);
    QCOMPARE(note->text(), QStringLiteral("Not a POP3 account Trawlet can read: IMAP: only POP3 "
                                          "mailboxes are read"));
    // Space on a skipped row must not make it checkable.
    key(&window, Qt::Key_Space); // a skipped row cannot be checked
    QVERIFY(!(list->currentItem()->flags() & Qt::ItemIsUserCheckable));
    // Three more Downs from index 1 reach index 4, "Other OAuth". Its note points the user at
    // setting up its provider.
    for (int i = 0; i < 3; ++i)
        key(&window, Qt::Key_Down);
    QCOMPARE(list->currentItem()->text(0), QStringLiteral("Other OAuth"));
    QVERIFY(note->text().contains(QStringLiteral("set up its provider")));
    // Everything but the Work and isp accounts unchecked with the space bar.
    list->setCurrentItem(list->topLevelItem(0));
    // The loop visits each row once from the top. It presses Space only on checked rows other than
    // Work and isp. Skipped rows and the already unchecked old.example are passed over, so exactly
    // two stay checked.
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QString account = list->currentItem()->text(0);
        const bool checked = list->currentItem()->checkState(0) == Qt::Checked;
        if (checked && account != QLatin1String("Work") && account != QLatin1String("isp"))
            key(&window, Qt::Key_Space);
        key(&window, Qt::Key_Down);
    }
    QCOMPARE(rowsOf(list).filter(QStringLiteral("[x]")).size(), 2);
    // Tab to the address books' check box, Space off, Enter imports.
    key(&window, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), trust);
    // Turning the box off means no trusted-senders file is made for the new profiles, as the check
    // after the import shows.
    key(&window, Qt::Key_Space);
    QVERIFY(!trust->isChecked());
    ScriptedPrompts prompts;
    // The prompt names the created profiles in the order they were made and says that passwords
    // are not carried over.
    prompts.expect(QStringLiteral("Made 2 profiles: Work (2), isp.\r\nType each one's password in "
                                  "Setting › Profile before you use it: passwords are not brought "
                                  "over."),
                   BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Import Accounts"));
    // Return on the focused list runs the import, so Import acts as the window's default button.
    key(&window, Qt::Key_Return);
    VERIFY_PROMPTS(prompts);
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QCOMPARE(window.created(), (QStringList{"Work (2)", "isp"}));
    // The two new profiles are stored next to the two that were there before.
    QCOMPARE(store.profileNames(), (QStringList{"isp", "Mine", "Work", "Work (2)"}));
    QVERIFY(!QFile::exists(TrustedSenders::path(QStringLiteral("Work (2)"))));

    // Again: what was imported is set up now, and Escape leaves.
    frmImportAccounts again(context, found);
    again.show();
    QVERIFY(QTest::qWaitForWindowActive(&again));
    const QStringList second =
        rowsOf(again.findChild<QTreeWidget *>(QStringLiteral("lstAccounts")));
    QVERIFY(second.contains(
        "    Work | pop.work.example:1110 | ann@work.example | STARTTLS | Thunderbird (work) | "
        "already set up as Work (2)"));
    QVERIFY(second.contains("    isp | mail.isp.example | ann | SSL/TLS | mpop | already set up "
                            "as isp"));
    // Escape closes the window without importing.
    key(&again, Qt::Key_Escape);
    QCOMPARE(again.result(), int(QDialog::Rejected));
}

void TestImportWindows::nothingFound()
{
    TempHome home;
    RegistryTree tree;
    ProfileStore store(tree, ProfileScrambler(InstallSettings::current().scramblerKey));
    ProfileContext context(store);
    // Nothing found, only one problem to report.
    FoundAccounts found;
    found.problems << QStringLiteral("/home/ann/.fetchmailrc: larger than 1048576 bytes");
    frmImportAccounts window(context, found);
    window.show();
    // With no accounts, the intro names all three programs that were searched.
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("lblIntro"))->text(),
             QStringLiteral("No mail accounts were found in Thunderbird, mpop or fetchmail."));
    // Import is disabled, since no row can be checked.
    QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("cmdImport"))->isEnabled());
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("lblProblems"))->text(),
             QStringLiteral("/home/ann/.fetchmailrc: larger than 1048576 bytes"));
    // The address-book box is hidden when there is nothing to import.
    QVERIFY(!window.findChild<QCheckBox *>(QStringLiteral("chkTrustAddressBooks"))
                 ->isVisibleTo(&window));
}

void TestImportWindows::trustedSendersByKeyboard()
{
    TempHome home;
    ImportFixture fixture;
    const AddressBookPlaces places{fixture.home(), fixture.path("data"), fixture.path("cache")};
    {
        frmTrustedSenders editor(QStringLiteral("Home"), places);
        editor.show();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        auto *text = editor.findChild<QLineEdit *>(QStringLiteral("txtItem"));
        auto *list = editor.findChild<QTreeWidget *>(QStringLiteral("lstItem"));
        // The editor opens with the entry field focused, so typing can start at once.
        QCOMPARE(QApplication::focusWidget(), text);
        // Return adds each typed entry. The next entry's text would otherwise be appended to the
        // last one, so the field must empty itself after each add.
        for (const char *typed : {"Ann@Example.org", "@bank.example", "carol@x.example"}) {
            QTest::keyClicks(text, QString::fromLatin1(typed));
            key(&editor, Qt::Key_Return);
        }
        QCOMPARE(rowsOf(list), (QStringList{"    ann@example.org | you", "    bank.example | you",
                                            "    carol@x.example | you"}));
        // The entry added last becomes the current row.
        QCOMPARE(list->currentItem()->text(0), QStringLiteral("carol@x.example"));
        ScriptedPrompts prompts;
        // Text that is neither an address nor a domain is refused with an Information box that
        // quotes it.
        prompts.expect(QStringLiteral("\"not an address\" is neither an address nor a domain."),
                       BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Trusted Senders"));
        QTest::keyClicks(text, QStringLiteral("not an address"));
        key(&editor, Qt::Key_Return);
        VERIFY_PROMPTS(prompts);
        text->clear();
        // To the list; Up to bank.example; Delete takes it out, one key.
        key(&editor, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        // Up from carol, the current row, reaches bank.example.
        key(&editor, Qt::Key_Up);
        QCOMPARE(list->currentItem()->text(0), QStringLiteral("bank.example"));
        // A single Delete removes the row; no confirmation is expected.
        key(&editor, Qt::Key_Delete);
        QCOMPARE(rowsOf(list),
                 (QStringList{"    ann@example.org | you", "    carol@x.example | you"}));
        // After the removal the current row moves to the row that followed it.
        QCOMPARE(list->currentItem()->text(0), QStringLiteral("carol@x.example"));
        // Escape asks to save; Yes saves.
        prompts.expect(QStringLiteral("Changes not saved to file.\r\nSave now?"), BoxIcon::Question,
                       BoxButtons::YesNo, QStringLiteral("Save to File"), BoxAnswer::Yes);
        // Escape with unsaved changes asks whether to save. Answering Yes saves the list and
        // closes the editor.
        key(&editor, Qt::Key_Escape);
        VERIFY_PROMPTS(prompts);
        QVERIFY(editor.saved());
        QVERIFY(!editor.isVisible());
    }
    TrustedSenders saved;
    saved.load(TrustedSenders::path(QStringLiteral("Home")));
    // The saved file holds the two entries that remained. bank.example is gone.
    QCOMPARE(saved.count(), 2);
    QVERIFY(saved.contains(QStringLiteral("ann@example.org")));
}

void TestImportWindows::addressBooksBringOnlyWhatIsNew()
{
    TempHome home;
    ImportFixture fixture;
    // A Thunderbird book with ann and bob.
    QVERIFY(fixture.makeThunderbirdBook(
        fixture.thunderbirdProfile("a1b2c3.default") + "/abook.sqlite",
        {{"c1", "PrimaryEmail", "ann@x.example"}, {"c2", "PrimaryEmail", "bob@y.example"}}));
    // An Evolution card with no VERSION line still gives eve's address.
    QVERIFY(fixture.makeEvolutionBook(fixture.path("data/evolution/addressbook/system/contacts.db"),
                                      {"BEGIN:VCARD\r\nEMAIL:eve@evo.example\r\nEND:VCARD\r\n"}));
    QFile vcf(fixture.path("friends.vcf"));
    QVERIFY(vcf.open(QIODevice::WriteOnly));
    // A vCard file with dan, folded over two lines, and ann, who is already trusted once the books
    // are brought over.
    vcf.write("BEGIN:VCARD\r\nVERSION:3.0\r\nEMAIL:dan@z.exa\r\n mple\r\n"
              "EMAIL:ann@x.example\r\nEND:VCARD\r\n");
    vcf.close();
    const AddressBookPlaces places{fixture.home(), fixture.path("data"), fixture.path("cache")};
    frmTrustedSenders editor(QStringLiteral("Home"), places);
    editor.show();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    auto *list = editor.findChild<QTreeWidget *>(QStringLiteral("lstItem"));
    auto *books = editor.findChild<QPushButton *>(QStringLiteral("cmdAddressBooks"));
    ScriptedPrompts prompts;
    // The first pass brings three addresses, ann, bob and eve, and the prompt counts them.
    prompts.expect(QStringLiteral("Trusted 3 new senders from your address books. Save keeps "
                                  "them."),
                   BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Trusted Senders"));
    books->setFocus();
    // Space on the focused button presses it.
    key(&editor, Qt::Key_Space);
    VERIFY_PROMPTS(prompts);
    // Entries brought from books are marked "address book" instead of "you".
    QCOMPARE(rowsOf(list),
             (QStringList{"    ann@x.example | address book", "    bob@y.example | address book",
                          "    eve@evo.example | address book"}));
    // Taken out, it stays out when the books come over again.
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(1));
    // bob is taken out, so he must not return when the books are read again.
    key(&editor, Qt::Key_Delete);
    // The second pass finds ann and eve already trusted and bob taken out, so nothing is new and
    // the prompt says so.
    prompts.expect(QStringLiteral("Nothing new in your address books: every address there is "
                                  "trusted already or was taken out by you."),
                   BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Trusted Senders"));
    books->click();
    VERIFY_PROMPTS(prompts);
    QCOMPARE(list->topLevelItemCount(), 2);
    // A vCard file: only its new address.
    whenModalOpens<QFileDialog>([&](QFileDialog *files) {
        files->setDirectory(fixture.home());
        if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QStringLiteral("friends.vcf"));
        QMetaObject::invokeMethod(files, "accept");
        if (files->isVisible())
            files->reject();
    });
    // Only dan is new, since ann is already trusted, and the wording is singular for one sender.
    prompts.expect(QStringLiteral("Trusted 1 new sender from friends.vcf. Save keeps it."),
                   BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Trusted Senders"));
    editor.findChild<QPushButton *>(QStringLiteral("cmdVCardFile"))->click();
    VERIFY_PROMPTS(prompts);
    // Rows stay sorted by address. dan lands before eve, who remains last, instead of being
    // appended at the end.
    QCOMPARE(rowsOf(list).last(), QStringLiteral("    eve@evo.example | address book"));
    QVERIFY(rowsOf(list).contains(QStringLiteral("    dan@z.example | address book")));
    // Save writes the list without asking anything.
    editor.findChild<QPushButton *>(QStringLiteral("cmdSave"))->click();
    QVERIFY(editor.saved());
}

QTEST_MAIN(TestImportWindows)
#include "tst_importwindows.moc"
