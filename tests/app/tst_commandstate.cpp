// The two command states of the main window, control by control, and the
// lock a running session holds on the session and profile commands.

#include "CommandState.h"
#include "ListTestWindow.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {
bool ownEnabled(QObject *control)
{
    if (auto *widget = qobject_cast<QWidget *>(control))
        return !widget->testAttribute(Qt::WA_Disabled);
    return control->property("enabled").toBool();
}

// Each control of the state table with its flag in the no-list state; the
// list-loaded state is the opposite for every one of them.
QList<QPair<QObject *, bool>> stateTable(Desktop &d)
{
    return {
        {d.cmdHeader, true},
        {d.cmdConfirm, false},
        {d.cmdToggle, false},
        {d.cmdFetch, false},
        {d.cmdDelete, false},
        {d.cmdSender, false},
        {d.cmdSubject, false},
        {d.cmdFind, false},
        {d.mnuRetrieveHeader, true},
        {d.mnuConfirm, false},
        {d.mnuEdit->menuAction(), false},
        {d.mnuSort->menuAction(), false},
        {d.mnuProfile, true},
        {d.cboProfile, true},
    };
}

// Controls that neither state touches, with their flags at load.
QList<QPair<QObject *, bool>> untouched(Desktop &d)
{
    return {{d.cmdExit, true},
            {d.mnuExit, true},
            {d.mnuSenderList, true},
            {d.mnuSubjectList, true},
            {d.mnuHelp->menuAction(), true},
            {d.cmdClient, false}};
}

void verifyState(Desktop &d, bool listLoaded)
{
    for (const auto &[control, noList] : stateTable(d))
        QVERIFY2(ownEnabled(control) == (listLoaded ? !noList : noList),
                 qPrintable(control->objectName()));
    for (const auto &[control, atLoad] : untouched(d))
        QVERIFY2(ownEnabled(control) == atLoad, qPrintable(control->objectName()));
}

// Every command a running session holds: those that start a session or
// change the profile, change marks or the selection rules, sort, or open a
// modal window or box.
const QList<QObject *> sessionLocked(Desktop &d)
{
    QList<QObject *> held{d.cmdHeader,
                          d.mnuRetrieveHeader,
                          d.cmdConfirm,
                          d.mnuConfirm,
                          d.mnuProfile,
                          d.cboProfile,
                          d.cmdToggle,
                          d.cmdFetch,
                          d.cmdDelete,
                          d.cmdSender,
                          d.cmdSubject,
                          d.cmdFind,
                          d.mnuSenderList,
                          d.mnuSubjectList,
                          d.mnuHelpContent,
                          d.mnuAbout,
                          d.cmdClient,
                          d.cmdExit,
                          d.mnuEdit->menuAction(),
                          d.mnuSort->menuAction()};
    for (QMenu *menu : {d.mnuEdit, d.mnuSort})
        for (QAction *item : menu->actions())
            if (!item->isSeparator())
                held << item;
    return held;
}
} // namespace

class TestCommandState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void atLoadTheWindowHasNoList()
    {
        ListTestWindow w;
        verifyState(*w.desktop, false);
    }

    void listLoadedSwitchesEveryControl()
    {
        ListTestWindow w;
        for (int i = 0; i < 3; ++i)
            w.addRow(QStringLiteral("a@x"), QStringLiteral("s"));
        CommandState::showListLoaded(*w.desktop);
        verifyState(*w.desktop, true);
        QCOMPARE(w.desktop->lblDelete->text(), QStringLiteral("Delete 0"));
        QCOMPARE(w.desktop->lblFetch->text(), QStringLiteral("Fetch 3"));
        QCOMPARE(w.desktop->lblTotal->text(), QStringLiteral("Total 3"));
    }

    void resetReturnsToNoList()
    {
        ListTestWindow w;
        for (int i = 0; i < 4; ++i)
            w.addRow(QStringLiteral("a@x"), QStringLiteral("s"));
        w.model().setMark(1, kMarkDelete);
        CommandState::showListLoaded(*w.desktop);
        w.desktop->lblConnectStatus->setText(QStringLiteral("Fetched 4 of 4"));
        w.desktop->Progress->setValue(100);

        CommandState::ResetDesktop(*w.desktop);
        verifyState(*w.desktop, false);
        QCOMPARE(w.model().rowCount(), 0);
        QCOMPARE(w.model().deleteCount(), 0);
        QCOMPARE(w.model().fetchCount(), 0);
        QCOMPARE(w.desktop->lblDelete->text(), QStringLiteral("Delete 0"));
        QCOMPARE(w.desktop->lblFetch->text(), QStringLiteral("Fetch 0"));
        QCOMPARE(w.desktop->lblTotal->text(), QStringLiteral("Total 0"));
        QCOMPARE(w.desktop->lblConnectStatus->text(), QStringLiteral("Offline"));
        QCOMPARE(w.desktop->Progress->value(), 0);
    }

    void sessionGuardLocksAndRestores_data()
    {
        QTest::addColumn<bool>("listLoaded");
        QTest::newRow("no list") << false;
        QTest::newRow("list loaded") << true;
    }
    void sessionGuardLocksAndRestores()
    {
        QFETCH(bool, listLoaded);
        ListTestWindow w;
        Desktop &d = *w.desktop;
        if (listLoaded) {
            w.addRow(QStringLiteral("a@x"), QStringLiteral("s"));
            CommandState::showListLoaded(d);
        }
        d.services().profiles.settings.EmailClient = QStringLiteral("mailer");
        d.refreshProfileControls();
        QList<bool> before;
        for (QObject *c : sessionLocked(d))
            before << ownEnabled(c);
        QVERIFY(before.contains(true));
        QVERIFY(d.cmdStop->isHidden());
        QVERIFY(!d.mnuStop->isEnabled());
        {
            CommandState::SessionGuard guard(d);
            QVERIFY(CommandState::sessionRunning(d));
            const auto verifyHeld = [&] {
                for (QObject *c : sessionLocked(d))
                    QVERIFY2(!ownEnabled(c), qPrintable(c->objectName()));
                QVERIFY(!d.ListView1->header()->sectionsClickable());
                QVERIFY(!d.cmdStop->isHidden());
                QVERIFY(d.mnuStop->isEnabled());
            };
            verifyHeld();
            {
                CommandState::SessionGuard inner(d);
            }
            verifyHeld();
            // An activation of the window while the session runs does not
            // give the Client button back.
            d.refreshProfileControls();
            QVERIFY(!d.cmdClient->isEnabled());
        }
        QVERIFY(!CommandState::sessionRunning(d));
        QList<bool> after;
        for (QObject *c : sessionLocked(d))
            after << ownEnabled(c);
        QCOMPARE(after, before);
        QVERIFY(d.ListView1->header()->sectionsClickable());
        QVERIFY(d.cmdStop->isHidden());
        QVERIFY(!d.mnuStop->isEnabled());
    }

    // The counter labels are written from the rows' marks, by whatever
    // changed them, once a list is loaded; while a retrieval is still
    // listing rows they wait for the switch to the list-loaded state.
    void countersFollowTheModel()
    {
        ListTestWindow w;
        Desktop &d = *w.desktop;
        CommandState::showTotal(d, 3); // as STAT counted
        w.addRow(QStringLiteral("a@x"), QStringLiteral("s"));
        w.addRow(QStringLiteral("b@x"), QStringLiteral("s"));
        QCOMPARE(d.lblFetch->text(), QStringLiteral("Fetch 0"));
        QCOMPARE(d.lblTotal->text(), QStringLiteral("Total 3"));
        CommandState::showListLoaded(d);
        QCOMPARE(d.lblFetch->text(), QStringLiteral("Fetch 2"));
        QCOMPARE(d.lblTotal->text(), QStringLiteral("Total 2"));
        w.model().setMark(1, kMarkDelete);
        QCOMPARE(d.lblDelete->text(), QStringLiteral("Delete 1"));
        QCOMPARE(d.lblFetch->text(), QStringLiteral("Fetch 1"));
        CommandState::ResetDesktop(d);
        w.addRow(QStringLiteral("c@x"), QStringLiteral("s"));
        QCOMPARE(d.lblFetch->text(), QStringLiteral("Fetch 0"));
        QCOMPARE(d.lblTotal->text(), QStringLiteral("Total 0"));
    }

    // A session that ends by switching the state (retrieval lists rows, a
    // deletion run resets) leaves the new state, not the one it started in.
    void stateSwitchDuringSessionWinsAtItsEnd()
    {
        ListTestWindow w;
        Desktop &d = *w.desktop;
        {
            CommandState::SessionGuard guard(d);
            w.addRow(QStringLiteral("a@x"), QStringLiteral("s"));
            CommandState::showListLoaded(d);
            for (QObject *c : sessionLocked(d))
                QVERIFY2(!ownEnabled(c), qPrintable(c->objectName()));
        }
        verifyState(d, true);
        {
            CommandState::SessionGuard guard(d);
            CommandState::ResetDesktop(d);
            QVERIFY(!d.cmdHeader->isEnabled());
        }
        verifyState(d, false);
    }
};

QTEST_MAIN(TestCommandState)
#include "tst_commandstate.moc"
