// Choosing the e-mail client in the settings dialog as a new user meets
// it: Browse starts among the programs in /usr/bin with the programs'
// filter chosen, and the installed-clients list says in one line that no
// mail client is registered, a line that cannot be chosen, and that Esc
// closes without closing the dialog.

#include "ExecutableFilesProxy.h"
#include "InstallSettings.h"
#include "ModalDialogs.h"
#include "ProfileContext.h"
#include "ProfileStore.h"
#include "RegistryTree.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"
#include "frmSetting.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestClientChoice : public QObject {
    Q_OBJECT

    struct Fixture {
        TempHome home;
        QTemporaryDir dataDirs; // no mail client registered here
        RegistryTree tree;
        ProfileStore store{tree, ProfileScrambler(InstallSettings::current().scramblerKey)};
        ProfileContext context{store};

        explicit Fixture(const QString &client)
        {
            qputenv("XDG_DATA_DIRS", QFile::encodeName(dataDirs.path()));
            ProfileSettings s;
            s.EmailHost = QStringLiteral("pop.example.org");
            s.EmailUserId = QStringLiteral("jo");
            s.EmailPassword = QStringLiteral("pw");
            s.EmailClient = client;
            store.saveProfile(QStringLiteral("Home"), s);
            context.choose(QStringLiteral("Home"));
        }
        std::unique_ptr<frmSetting> open()
        {
            auto dialog = std::make_unique<frmSetting>(context, [](QStringList *) { return 0L; });
            dialog->show();
            if (!QTest::qWaitForWindowActive(dialog.get()))
                qWarning("the dialog did not become active");
            return dialog;
        }
    };

private Q_SLOTS:
    void browseStartsAmongThePrograms_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("folder");
        QTest::newRow("no client") << QString() << "/usr/bin";
        QTest::newRow("a client by name") << "thunderbird --compose"
                                          << "/usr/bin";
        // %1: a folder of programs elsewhere.
        QTest::newRow("a client by path") << "\"%1/mailer\" -x"
                                          << "%1";
    }
    void browseStartsAmongThePrograms()
    {
        QFETCH(QString, client);
        QFETCH(QString, folder);
        QTemporaryDir elsewhere;
        client.replace(QStringLiteral("%1"), elsewhere.path());
        folder.replace(QStringLiteral("%1"), elsewhere.path());
        Fixture f(client);
        ScriptedPrompts prompts;
        auto d = f.open();
        QString shownFolder, filter;
        bool executablesOnly = false;
        whenModalOpens<QFileDialog>([&](QFileDialog *files) {
            shownFolder = files->directory().absolutePath();
            filter = files->selectedNameFilter();
            if (auto *proxy = dynamic_cast<ExecutableFilesProxy *>(files->proxyModel()))
                executablesOnly = proxy->executablesOnly();
            files->reject();
        });
        QTest::mouseClick(d->cmdBrowse, Qt::LeftButton);
        QCOMPARE(shownFolder, folder);
        QVERIFY2(filter.startsWith(QStringLiteral("Programs (executable files)")),
                 qPrintable(filter));
        QVERIFY(executablesOnly);
        QCOMPARE(d->txtEmailClient->text(), client);
        VERIFY_PROMPTS(prompts);
    }

    void noRegisteredClientIsSaidInOneLine()
    {
        Fixture f(QStringLiteral("thunderbird"));
        ScriptedPrompts prompts;
        auto d = f.open();
        QListWidget *list = d->lstEmailClient;
        QTest::mouseClick(d->cmdClientList, Qt::LeftButton);
        QVERIFY(list->isVisible());
        QCOMPARE(list->count(), 1);
        QListWidgetItem *note = list->item(0);
        QCOMPARE(note->text(), QStringLiteral("No mail client is registered"));
        QVERIFY(!(note->flags() & (Qt::ItemIsEnabled | Qt::ItemIsSelectable)));
        // The whole line shows, and the list stays within the dialog.
        const QRect line = list->visualItemRect(note);
        QVERIFY(list->fontMetrics().horizontalAdvance(note->text()) + 4 <=
                list->viewport()->width());
        QVERIFY(list->geometry().right() < d->width());
        // It cannot be chosen, by mouse or by Enter.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line.center());
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(d->txtEmailClient->text(), QStringLiteral("thunderbird"));
        QVERIFY(!d->listChanged());
        VERIFY_PROMPTS(prompts);
    }

    // Esc in the list of installed clients closes that list, back to the
    // client box; the dialog stays open, and a second Esc closes it.
    void escClosesTheListOnly()
    {
        Fixture f(QStringLiteral("thunderbird"));
        ScriptedPrompts prompts;
        auto d = f.open();
        QTest::mouseClick(d->cmdClientList, Qt::LeftButton);
        QVERIFY(d->lstEmailClient->hasFocus());
        QTest::keyClick(d->lstEmailClient, Qt::Key_Escape);
        QVERIFY(!d->lstEmailClient->isVisible());
        QVERIFY(d->isVisible());
        QVERIFY(d->txtEmailClient->hasFocus());
        QTest::keyClick(d->txtEmailClient, Qt::Key_Escape);
        QVERIFY(!d->isVisible());
        VERIFY_PROMPTS(prompts);
    }
};

QTEST_MAIN(TestClientChoice)
#include "tst_clientchoice.moc"
