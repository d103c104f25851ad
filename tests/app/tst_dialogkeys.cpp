// Keys and buttons of the program's small windows, shown for real: the
// message box's default answer under Enter and Esc (a question whose risky
// answer is Yes takes both as No), and the help window's Esc and Close.

#include "HelpWindow.h"
#include "MessageBox.h"
#include "ModalDialogs.h"
#include "TempHome.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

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
        QTest::newRow("safe question, Enter")
            << BoxButtons::YesNoDefaultNo << int(Qt::Key_Return) << BoxAnswer::No;
        QTest::newRow("safe question, keypad Enter")
            << BoxButtons::YesNoDefaultNo << int(Qt::Key_Enter) << BoxAnswer::No;
        QTest::newRow("safe question, Esc")
            << BoxButtons::YesNoDefaultNo << int(Qt::Key_Escape) << BoxAnswer::No;
        // The other questions keep Yes as their default.
        QTest::newRow("question, Enter")
            << BoxButtons::YesNo << int(Qt::Key_Return) << BoxAnswer::Yes;
    }
    void messageBoxDefaults()
    {
        QFETCH(BoxButtons, buttons);
        QFETCH(int, key);
        QFETCH(BoxAnswer, answer);
        QString shown;
        whenModalOpens<QMessageBox>([&](QMessageBox *box) {
            shown = box->text();
            QTest::keyClick(box, Qt::Key(key));
            if (box->isVisible())
                box->done(QMessageBox::Cancel);
        });
        const BoxAnswer got =
            showMessageBox(nullptr, QStringLiteral("Trust this certificate?"), BoxIcon::Question,
                           buttons, QStringLiteral("127.0.0.1"));
        QCOMPARE(shown, QStringLiteral("Trust this certificate?"));
        QCOMPARE(got, answer);
    }

    void helpWindowClosesWithEscAndClose()
    {
        TempHome home;
        for (const bool byEsc : {true, false}) {
            HelpWindow::showContents();
            QPointer<HelpWindow> help = HelpWindow::instance();
            QVERIFY(help);
            QVERIFY(QTest::qWaitForWindowExposed(help));
            help->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(help));
            auto *browser = help->findChild<QTextBrowser *>();
            browser->setFocus();
            if (byEsc) {
                QTest::keyClick(browser, Qt::Key_Escape);
            } else {
                auto *close = help->findChild<QPushButton *>(QStringLiteral("cmdClose"));
                QVERIFY(close);
                QCOMPARE(close->text(), QStringLiteral("Close"));
                QTest::mouseClick(close, Qt::LeftButton);
            }
            QTRY_VERIFY(!help); // closed, and gone with it
        }
    }
};

QTEST_MAIN(TestDialogKeys)
#include "tst_dialogkeys.moc"
