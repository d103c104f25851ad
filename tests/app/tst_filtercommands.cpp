// The main window's filter list commands: applying the lists to the
// message list and opening the two list editors.

#include "AppServices.h"
#include "Desktop.h"
#include "FilterListFile.h"
#include "FilterListPath.h"
#include "InstallSettings.h"
#include "ListRows.h"
#include "MessageListModel.h"
#include "ModalDialogs.h"
#include "ProfileContext.h"
#include "ProfileStore.h"
#include "RegistryFile.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {
struct MainWindow {
    // The store file is opened in the temporary home that init creates before each test function.
    RegistryFile registry{AppPaths::storeFile()};
    ProfileStore store{registry, ProfileScrambler(InstallSettings::current().scramblerKey)};
    ProfileContext profiles{store};
    AppServices services{profiles};
    Desktop desktop{services};

    MainWindow()
    {
        profiles.CurrentProfile = QStringLiteral("Home");
        // Row 1 has sender "The SHOP" and row 2 "Alice". Row 3's subject is "Winner", while row
        // 2's is "You win".
        const char *const rows[][2] = {
            {"The SHOP <deals@shop.example>", "Special OFFERS today"},
            {"Alice <alice@example.org>", "You win"},
            {"Bob <bob@example.net>", "Winner"},
        };
        int n = 0;
        for (const auto &r : rows)
            desktop.messages->appendRow(
                listedRow(++n, QString::fromUtf8(r[0]), QString::fromUtf8(r[1])));
        desktop.show();
    }

    QList<int> selectedRows() const
    {
        QList<int> out;
        for (const QModelIndex &index : desktop.ListView1->selectionModel()->selectedRows())
            out << index.row();
        // Sorting makes the comparisons independent of the order the selection model reports rows
        // in.
        std::sort(out.begin(), out.end());
        return out;
    }
};
} // namespace

class TestFilterCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each test function, and each data row, gets a new temporary home in place of the previous
    // one, so lists written by one run are gone in the next.
    void init() { m_home.reset(new TempHome); }

    void buttonsAndMenusApplyTheLists();
    void menusOpenTheEditorsModal_data();
    void menusOpenTheEditorsModal();

private:
    std::unique_ptr<TempHome> m_home;
};

void TestFilterCommands::buttonsAndMenusApplyTheLists()
{
    // Each write must return zero.
    QVERIFY(!WriteFilterList(FilterListPath(QStringLiteral("Home"), kSenderListSuffix),
                             {"ALICE", "shop"}));
    QVERIFY(
        !WriteFilterList(FilterListPath(QStringLiteral("Home"), kSubjectListSuffix), {"winner"}));
    ScriptedPrompts prompts;
    MainWindow w;
    // Enabled as they are while rows are listed.
    w.desktop.cmdSender->setEnabled(true);
    w.desktop.cmdSubject->setEnabled(true);

    QTest::mouseClick(w.desktop.cmdSender, Qt::LeftButton);
    // The sender list {"ALICE", "shop"} selects rows 0 and 1, matching "Alice" and "The SHOP"
    // whatever their case.
    QCOMPARE(w.selectedRows(), (QList<int>{0, 1}));
    QTest::mouseClick(w.desktop.cmdSubject, Qt::LeftButton);
    // Subject "winner" selects only row 2 ("Winner"), not "You win". The new selection replaces
    // the previous one instead of adding to it.
    QCOMPARE(w.selectedRows(), QList<int>{2});
    w.desktop.mnuApplySenderList->trigger();
    QCOMPARE(w.selectedRows(), (QList<int>{0, 1}));
    w.desktop.mnuApplySubjectList->trigger();
    QCOMPARE(w.selectedRows(), QList<int>{2});
    // Applying a list only selects rows; no row is marked for deletion.
    QCOMPARE(w.desktop.messages->deleteCount(), 0);
    VERIFY_PROMPTS(prompts);
}

void TestFilterCommands::menusOpenTheEditorsModal_data()
{
    QTest::addColumn<bool>("subjects");
    QTest::newRow("Sender List") << false;
    QTest::newRow("Subject List") << true;
}

void TestFilterCommands::menusOpenTheEditorsModal()
{
    QFETCH(bool, subjects);
    ScriptedPrompts prompts;
    MainWindow w;
    // The list is emptied to show that the editor menus are enabled and work with no rows listed.
    w.desktop.messages->clear();
    QAction *menu = subjects ? w.desktop.mnuSubjectList : w.desktop.mnuSenderList;

    QString opened;
    bool modal = false;
    QWidget *owner = nullptr;
    // The handler records the dialog's name, modality and parent, then clicks Exit, so trigger
    // returns.
    whenModalOpens<QDialog>([&](QDialog *dialog) {
        opened = dialog->objectName();
        modal = dialog->isModal();
        owner = dialog->parentWidget();
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdExit")),
                          Qt::LeftButton);
    });
    QVERIFY(menu->isEnabled());
    menu->trigger();

    QCOMPARE(opened, subjects ? QStringLiteral("frmSubjectList") : QStringLiteral("frmSenderList"));
    QVERIFY(modal);
    QCOMPARE(owner, &w.desktop);
    VERIFY_PROMPTS(prompts);
}

QTEST_MAIN(TestFilterCommands)
#include "tst_filtercommands.moc"
