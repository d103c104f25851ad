// Keys and buttons of the program's small windows, shown for real: the
// message box's default answer under Enter and Esc (a question whose risky
// answer is Yes or OK takes both as No or Cancel), its extra button, Enter
// on the focused button of every dialog, and the help window: Esc and
// Close, where it opens, and how it reads in a dark palette.

#include "AppServices.h"
#include "Desktop.h"
#include "FilterListEditor.h"
#include "HelpWindow.h"
#include "InstallSettings.h"
#include "MessageBox.h"
#include "MessageListModel.h"
#include "ModalDialogs.h"
#include "ProfileContext.h"
#include "ProfileStore.h"
#include "RegistryTree.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"
#include "frmSearch.h"
#include "frmSelectProfile.h"
#include "frmSetting.h"
#include "frmWatching.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {
// Everything a dialog needs from the program.
struct Program {
    // Members are built in declaration order, and each later one is built from an earlier one
    // (store from registry, profiles from store, services from profiles, selection from model).
    // Moving a member above the one it uses would hand its constructor an object that does not
    // exist yet.
    TempHome home;
    RegistryTree registry;
    ProfileStore store{registry, ProfileScrambler(InstallSettings::current().scramblerKey)};
    ProfileContext profiles{store};
    AppServices services{profiles};
    MessageListModel model;
    QItemSelectionModel selection{&model};

    Program()
    {
        // Only the profile name and the host are filled in, so the Email User ID stays empty. That
        // empty id is why OK in the settings dialog brings up the refusal prompt in
        // enterPressesTheFocusedButton.
        profiles.CurrentProfile = QStringLiteral("Home");
        profiles.settings.EmailHost = QStringLiteral("pop.example.org");
    }
};

// The relative luminance of a colour (WCAG), for contrast.
double luminance(const QColor &c)
{
    // Turns one sRGB channel in the range 0 to 1 into linear light. Values at or below 0.03928 use
    // the straight segment; the rest use the 2.4 power curve. For 0x1e, 30/255 ≈ 0.118 gives
    // ((0.118 + 0.055) / 1.055)^2.4 ≈ 0.013.
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The three weights add up to 1, so a grey's luminance equals its channel value: #1e1e1e gives
    // about 0.013, and pure blue gives 0.0722.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double x = luminance(a), y = luminance(b);
    // Taking the larger luminance over the smaller makes the ratio independent of argument order,
    // and it ranges from 1 to 21. Pure blue on #1e1e1e gives (0.0722 + 0.05) / (0.013 + 0.05) ≈
    // 1.94.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}
} // namespace

// These declarations let the two enums serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(BoxButtons)
Q_DECLARE_METATYPE(BoxAnswer)

class TestDialogKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messageBoxDefaults_data()
    {
        QTest::addColumn<BoxButtons>("buttons");
        QTest::addColumn<int>("key");
        QTest::addColumn<BoxAnswer>("answer");
        // Return and keypad Enter are separate keys, so each gets its own row to show that both
        // give the default answer.
        QTest::newRow("safe question, Enter")
            << BoxButtons::YesNoDefaultNo << int(Qt::Key_Return) << BoxAnswer::No;
        QTest::newRow("safe question, keypad Enter")
            << BoxButtons::YesNoDefaultNo << int(Qt::Key_Enter) << BoxAnswer::No;
        QTest::newRow("safe question, Esc")
            << BoxButtons::YesNoDefaultNo << int(Qt::Key_Escape) << BoxAnswer::No;
        // The other questions keep Yes as their default.
        QTest::newRow("question, Enter")
            << BoxButtons::YesNo << int(Qt::Key_Return) << BoxAnswer::Yes;
        // The deletion question: neither key deletes.
        QTest::newRow("deletion, Enter")
            << BoxButtons::OkCancelDefaultCancel << int(Qt::Key_Return) << BoxAnswer::Cancel;
        QTest::newRow("deletion, Esc")
            << BoxButtons::OkCancelDefaultCancel << int(Qt::Key_Escape) << BoxAnswer::Cancel;
    }
    void messageBoxDefaults()
    {
        QFETCH(BoxButtons, buttons);
        QFETCH(int, key);
        QFETCH(BoxAnswer, answer);
        QString shown;
        // Besides pressing the key, the handler records the box text. If the key left the box
        // open, the handler closes it with Cancel, so showMessageBox still returns and the
        // comparison fails instead of the test hanging.
        whenModalOpens<QMessageBox>([&](QMessageBox *box) {
            shown = box->text();
            QTest::keyClick(box, Qt::Key(key));
            if (box->isVisible())
                box->done(QMessageBox::Cancel);
        });
        // The handler is registered before this call, since the box must be answered before
        // showMessageBox can return its answer.
        const BoxAnswer got =
            showMessageBox(nullptr, QStringLiteral("Trust this certificate?"), BoxIcon::Question,
                           buttons, QStringLiteral("127.0.0.1"));
        QCOMPARE(shown, QStringLiteral("Trust this certificate?"));
        QCOMPARE(got, answer);
    }

    // A box's extra button answers Action; its details show on request.
    void messageBoxExtraButtonAndDetails()
    {
        QString details;
        whenModalOpens<QMessageBox>([&](QMessageBox *box) {
            details = box->detailedText();
            // Only the button labelled as the request's extra button is clicked. If none is found,
            // the handler falls back to Ok, and the Action comparison fails.
            for (QAbstractButton *button : box->buttons())
                if (button->text() == QLatin1String("&Settings..."))
                    button->click();
            if (box->isVisible())
                box->done(QMessageBox::Ok);
        });
        // The fifth field holds the details and the sixth the label of the extra button.
        BoxRequest request{QStringLiteral("Invalid Email UserID or Password"),
                           BoxIcon::Critical,
                           BoxButtons::Ok,
                           QStringLiteral("pop.example.org"),
                           QStringLiteral("one\r\ntwo"),
                           QStringLiteral("&Settings...")};
        QCOMPARE(showMessageBox(nullptr, request), BoxAnswer::Action);
        // Details given with "\r\n" line breaks come back with "\n" only, so "one\r\ntwo" reads as
        // "one\ntwo".
        QCOMPARE(details, QStringLiteral("one\ntwo"));
    }

    // Enter presses the button that has the focus, in every dialog. In a
    // text box or a check box it presses OK where OK is the default
    // (Profile Setting, Watching), and none where the dialog has no
    // default button (the selection window, the filter lists).
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("control");   // where Enter goes first; empty: none
        QTest::addColumn<QString>("itPresses"); // what Enter there presses; empty: none
        // An empty control skips the first phase, so the row only checks Enter on the focused
        // button itself.
        QTest::newRow("Select Profile, New") << "frmSelectProfile"
                                             << "cmdNew"
                                             << ""
                                             << "";
        QTest::newRow("Select Profile, Help") << "frmSelectProfile"
                                              << "cmdHelp"
                                              << ""
                                              << "";
        QTest::newRow("Settings, Cancel") << "frmSetting"
                                          << "cmdCancel"
                                          << "txtEmailHost"
                                          << "cmdOK";
        QTest::newRow("Settings, OK") << "frmSetting"
                                      << "cmdOK"
                                      << "txtEmailUserId"
                                      << "cmdOK";
        QTest::newRow("Settings, Enter in a spin box") << "frmSetting"
                                                       << "cmdHelp"
                                                       << "txtJunkThreshold"
                                                       << "cmdOK";
        QTest::newRow("Settings, Enter in a check box") << "frmSetting"
                                                        << "cmdCancel"
                                                        << "chkWatch"
                                                        << "cmdOK";
        // Enter in the item text box of a filter list presses nothing, and the dialog stays open.
        QTest::newRow("Sender List, Exit") << "frmSenderList"
                                           << "cmdExit"
                                           << "txtItem"
                                           << "";
        QTest::newRow("Subject List, Save") << "frmSubjectList"
                                            << "cmdSave"
                                            << ""
                                            << "";
        QTest::newRow("Find, Cancel") << "frmSearch"
                                      << "cmdCancel"
                                      << ""
                                      << "";
        QTest::newRow("Find, OK") << "frmSearch"
                                  << "cmdOK"
                                  << ""
                                  << "";
        QTest::newRow("Watching, OK") << "frmWatching"
                                      << "cmdOK"
                                      << ""
                                      << "";
        // Enter in the check box presses the default OK, which closes Watching. The test shows the
        // dialog again before Enter on Cancel.
        QTest::newRow("Watching, Cancel") << "frmWatching"
                                          << "cmdCancel"
                                          << "chkAutostart"
                                          << "cmdOK";
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(QString, form);
        QFETCH(QString, button);
        QFETCH(QString, control);
        QFETCH(QString, itPresses);
        Program p;
        ScriptedPrompts prompts;
        // OK in the settings refuses the empty user id, each time it is
        // pressed.
        const auto refusal = [&] {
            prompts.expect(QStringLiteral("Field cannot be empty\r\nPlease fill in Email User ID."),
                           BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Email User ID"));
        };
        // One refusal is expected per OK press. "Settings, OK" presses OK twice (from
        // txtEmailUserId, then on cmdOK itself), so it queues two refusals. "Settings, Cancel"
        // queues one, for the Enter in txtEmailHost.
        if (form == QLatin1String("frmSetting") && itPresses == QLatin1String("cmdOK"))
            refusal();
        if (form == QLatin1String("frmSetting") && button == QLatin1String("cmdOK"))
            refusal();
        // The dialog is chosen by form name; any name not listed, here "frmSearch", falls through
        // to the search dialog.
        std::unique_ptr<QDialog> dialog;
        if (form == QLatin1String("frmSelectProfile"))
            dialog = std::make_unique<frmSelectProfile>(p.profiles);
        else if (form == QLatin1String("frmSetting"))
            dialog = std::make_unique<frmSetting>(p.profiles, [](QStringList *) { return 0L; });
        else if (form == QLatin1String("frmSenderList"))
            dialog = std::make_unique<FilterListEditor>(FilterListKind::senderList(),
                                                        QStringLiteral("Home"));
        else if (form == QLatin1String("frmSubjectList"))
            dialog = std::make_unique<FilterListEditor>(FilterListKind::subjectList(),
                                                        QStringLiteral("Home"));
        else if (form == QLatin1String("frmWatching"))
            dialog = std::make_unique<frmWatching>(p.store, true);
        else
            dialog = std::make_unique<frmSearch>(p.model, p.selection, nullptr);
        dialog->show();
        // Waiting until the dialog is active makes sure setFocus and the key clicks reach the
        // intended widget.
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
        // Each push button gets its own clicked spy, keyed by object name, so the test can tell
        // exactly which buttons a key press fired.
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            spies.emplace_back(b->objectName(),
                               std::make_unique<QSignalSpy>(b, &QPushButton::clicked));
        // Every spy is cleared after it is read, so each call reports only the clicks since the
        // previous call.
        const auto pressed = [&] {
            QStringList names;
            for (const auto &[name, spy] : spies) {
                if (!spy->isEmpty())
                    names << name;
                spy->clear();
            }
            return names;
        };
        if (!control.isEmpty()) {
            auto *first = dialog->findChild<QWidget *>(control);
            QVERIFY(first);
            first->setFocus();
            QTest::keyClick(first, Qt::Key_Return);
            // The rule is exactly the named button or no button at all: a second button firing as
            // well fails the row.
            QCOMPARE(pressed(), itPresses.isEmpty() ? QStringList() : QStringList{itPresses});
            // Settings stays open even after OK, because OK is refused over the empty user id. The
            // only other row that presses a button here, Watching with chkAutostart, closes.
            // QTRY_VERIFY polls until that happens.
            if (itPresses.isEmpty() || form == QLatin1String("frmSetting"))
                QVERIFY(dialog->isVisible());
            else
                QTRY_VERIFY(!dialog->isVisible());
            // The dialog is shown again so the second phase presses Enter in an active window.
            if (!dialog->isVisible()) {
                dialog->show();
                QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
            }
        }
        auto *target = dialog->findChild<QPushButton *>(button);
        target->setFocus();
        QVERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key_Return);
        // Only the focused button may fire, not the default. In "Settings, Cancel", Enter on
        // cmdCancel reports cmdCancel alone, even though cmdOK is the default.
        QCOMPARE(pressed(), QStringList{button});
        VERIFY_PROMPTS(prompts);
        // Rows that press cmdHelp can leave the help window open; closing it keeps it out of the
        // next row.
        if (HelpWindow *help = HelpWindow::instance())
            help->close();
    }

    // The help window opens over the window it was asked from, shows its
    // terms in bold, and its links stay readable in a dark palette.
    void helpWindowOpensOverTheWindowAndReads()
    {
        Program p;
        // The palette is saved so it can be restored afterwards and later tests run in the usual
        // palette.
        const QPalette original = QApplication::palette();
        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::Link, QColor(0x00, 0x00, 0xff)); // left as in a light one
        QApplication::setPalette(dark);
        {
            // The main window lives in an inner scope, so it is destroyed before the original
            // palette is restored.
            Desktop main(p.services);
            main.move(300, 200);
            main.show();
            main.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&main));
            main.mnuHelpContent->trigger();
            // The QPointer turns null if the help window is deleted, so the checks below do not
            // use a dangling pointer.
            QPointer<HelpWindow> help = HelpWindow::instance();
            QVERIFY(help);
            QVERIFY(QTest::qWaitForWindowExposed(help));
            // On failure, the message shows the help window's centre next to the main window's
            // position and size.
            QVERIFY2(main.frameGeometry().contains(help->frameGeometry().center()),
                     qPrintable(QStringLiteral("%1,%2 over %3,%4 %5x%6")
                                    .arg(help->frameGeometry().center().x())
                                    .arg(help->frameGeometry().center().y())
                                    .arg(main.x())
                                    .arg(main.y())
                                    .arg(main.width())
                                    .arg(main.height())));
            auto *browser = help->findChild<QTextBrowser *>();
            QTextDocument *page = browser->document();
            bool sawTerm = false, sawLink = false;
            // Every fragment of every block is visited, so each occurrence of the term and each
            // link is checked.
            for (QTextBlock block = page->begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextFragment fragment = it.fragment();
                    const QTextCharFormat format = fragment.charFormat();
                    if (fragment.text() == QLatin1String("Header")) {
                        sawTerm = true;
                        QVERIFY(format.fontWeight() >= QFont::Bold);
                    }
                    // Each fragment with a non-empty href must reach a contrast of 4.5 against the
                    // dark Base. The palette's link colour, pure blue, would reach only about 1.94
                    // there, so the help window has to draw its links in another colour.
                    if (format.isAnchor() && !format.anchorHref().isEmpty()) {
                        sawLink = true;
                        const QColor link = format.foreground().color();
                        QVERIFY2(contrast(link, dark.color(QPalette::Base)) >= 4.5,
                                 qPrintable(link.name()));
                    }
                }
            }
            // Both flags must be set; otherwise the loop would pass without having checked a term
            // or a link.
            QVERIFY(sawTerm && sawLink);
            help->close();
        }
        QApplication::setPalette(original);
    }

    void helpWindowClosesWithEscAndClose()
    {
        TempHome home;
        // The first pass closes the window with Esc, the second with its Close button. Each pass
        // opens a new window.
        for (const bool byEsc : {true, false}) {
            HelpWindow::showContents();
            QPointer<HelpWindow> help = HelpWindow::instance();
            QVERIFY(help);
            QVERIFY(QTest::qWaitForWindowExposed(help));
            help->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(help));
            auto *browser = help->findChild<QTextBrowser *>();
            // Focus is put on the browser so that Esc is handled while a text view, not a button,
            // has the focus.
            browser->setFocus();
            if (byEsc) {
                QTest::keyClick(browser, Qt::Key_Escape);
            } else {
                auto *close = help->findChild<QPushButton *>(QStringLiteral("cmdClose"));
                QVERIFY(close);
                QCOMPARE(close->text(), QStringLiteral("Close"));
                QTest::mouseClick(close, Qt::LeftButton);
            }
            // The QPointer turning null shows the window was deleted on close, not just hidden,
            // which leaves the next pass to create a new one.
            QTRY_VERIFY(!help); // closed, and gone with it
        }
    }
};

QTEST_MAIN(TestDialogKeys)
#include "tst_dialogkeys.moc"
