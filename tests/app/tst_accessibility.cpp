// The windows as a screen reader and the keyboard meet them, through Qt's
// accessibility interfaces (accessibility on for this test): every window's
// names read without a mnemonic's "&", its access keys each lead somewhere
// and none twice; the status bar's panels are read as their text, by name
// and through a text interface, after every change, and a session's
// reports reach them at a pace one can follow.

#include "CommandState.h"
#include "EveryForm.h"
#include "ListTestWindow.h"
#include "SessionFixture.h"
#include "StatusThrottle.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <algorithm>

namespace {
QString mailbox(qint64 count)
{
    using namespace Pop3Script;
    QString s = greeting() + login() + capa() + stat(count, count * 1500) + uidl(count);
    for (qint64 n = 1; n <= count; ++n)
        s += top(n, header(n)) + list(n, 1000 * n + 234);
    return s + quit();
}
// The access key a caption marks ("&x" gives x), or none; "&&" is an "&".
QChar accessKey(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] != QLatin1Char('&'))
            return caption[i + 1].toLower();
        ++i;
    }
    return {};
}

// What a control shows as its caption, if it has one.
QString captionOf(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->textFormat() == Qt::RichText ? QString() : label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    if (const auto *box = qobject_cast<const QGroupBox *>(w))
        return box->title();
    return {};
}

// A control a person types into or chooses in (a line edit inside a combo
// box or spin box is part of it).
bool isField(const QWidget *w)
{
    if (qobject_cast<const QLineEdit *>(w))
        return !qobject_cast<const QComboBox *>(w->parentWidget()) &&
               !qobject_cast<const QAbstractSpinBox *>(w->parentWidget());
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w);
}
} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every window: no name a screen reader reads holds a mnemonic's "&";
    // a caption that marks an access key leads somewhere (a label to its
    // field); no key is marked twice in one window or one menu. In the
    // dialogs made to be filled in by keyboard, every field has a key.
    void namesAndAccessKeys_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("everyFieldByKey");
        for (int f = 0; f < int(std::size(kForms)); ++f) {
            const QString name = QString::fromLatin1(kForms[f].first);
            QTest::newRow(kForms[f].first) << f
                                           << (name.startsWith(QLatin1String("frmSetting")) ||
                                               name.startsWith(QLatin1String("frmWatching")));
        }
    }
    void namesAndAccessKeys()
    {
        QFETCH(int, form);
        QFETCH(bool, everyFieldByKey);
        Program program;
        std::unique_ptr<QWidget> window(kForms[form].second(program));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QStringList problems;
        const auto shown = [&](const QWidget *w) {
            return w == window.get() || w->isVisibleTo(window.get());
        };
        QList<QWidget *> widgets = window->findChildren<QWidget *>();
        widgets.prepend(window.get());

        // What a screen reader reads: names without a marker.
        const QRegularExpression marker(QStringLiteral("&[^&\\s]"));
        const auto checkName = [&](QAccessibleInterface *iface, const QString &what) {
            if (iface && iface->text(QAccessible::Name).contains(marker))
                problems << QStringLiteral("%1 is named \"%2\"")
                                .arg(what, iface->text(QAccessible::Name));
        };
        for (QWidget *w : widgets) {
            if (!shown(w))
                continue;
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            checkName(iface, w->objectName());
            // Menu items are children of their menu's interface.
            if (qobject_cast<QMenu *>(w) || qobject_cast<QMenuBar *>(w))
                for (int i = 0; iface && i < iface->childCount(); ++i)
                    checkName(iface->child(i), w->objectName() + QStringLiteral(" item"));
        }

        // Access keys: each leads somewhere, none twice.
        QHash<QChar, QString> keys;
        QSet<const QWidget *> captioned;
        for (QWidget *w : widgets) {
            if (!shown(w) || qobject_cast<QMenuBar *>(w))
                continue;
            const QChar key = accessKey(captionOf(w));
            if (key.isNull())
                continue;
            if (const auto *label = qobject_cast<QLabel *>(w)) {
                QWidget *buddy = label->buddy();
                if (!buddy || !shown(buddy) || buddy->focusPolicy() == Qt::NoFocus)
                    problems
                        << QStringLiteral("%1 marks a key but leads nowhere").arg(w->objectName());
                else
                    captioned << buddy;
            }
            if (keys.contains(key))
                problems << QStringLiteral("%1 and %2 both take Alt+%3")
                                .arg(keys.value(key), w->objectName(), key);
            keys.insert(key, w->objectName());
        }
        const auto menuKeys = [&](const QString &what, const QList<QAction *> &actions) {
            QHash<QChar, QString> inMenu;
            for (const QAction *action : actions) {
                const QChar key = accessKey(action->text());
                if (key.isNull() || !action->isVisible())
                    continue;
                if (inMenu.contains(key))
                    problems << QStringLiteral("%1: \"%2\" and \"%3\" both take %4")
                                    .arg(what, inMenu.value(key), action->text(), key);
                inMenu.insert(key, action->text());
            }
        };
        if (auto *main = qobject_cast<QMainWindow *>(window.get())) {
            menuKeys(QStringLiteral("the menu bar"), main->menuBar()->actions());
            for (QMenu *menu : main->menuBar()->findChildren<QMenu *>())
                menuKeys(menu->objectName(), menu->actions());
        }

        if (everyFieldByKey) {
            for (QWidget *w : widgets) {
                if (!shown(w) || !w->isEnabled() || !isField(w))
                    continue;
                const bool ownKey = !accessKey(captionOf(w)).isNull();
                if (!ownKey && !captioned.contains(w))
                    problems << QStringLiteral("%1 has no access key").arg(w->objectName());
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    void statusPanelsReadAsTheirText()
    {
        ListTestWindow w;
        for (int n = 1; n <= 6; ++n)
            w.addRow(QStringLiteral("s%1@x").arg(n), QStringLiteral("Subject %1").arg(n));
        Desktop &d = *w.desktop;
        CommandState::showListLoaded(d);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.ListView1->selectionModel()->select(
            QItemSelection(w.model().index(1, 0), w.model().index(2, 0)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        d.mnuDelete->trigger();
        d.lblConnectStatus->setText(QStringLiteral("Fetched 3 of 6"));

        const std::pair<QLabel *, QString> panels[] = {{d.lblDelete, "Delete 2"},
                                                       {d.lblFetch, "Fetch 4"},
                                                       {d.lblTotal, "Total 6"},
                                                       {d.lblConnectStatus, "Fetched 3 of 6"}};
        for (const auto &[panel, text] : panels) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(panel);
            QVERIFY(iface);
            QCOMPARE(iface->text(QAccessible::Name), text);
            QAccessibleTextInterface *textIface = iface->textInterface();
            QVERIFY2(textIface, qPrintable(panel->objectName()));
            QCOMPARE(textIface->characterCount(), int(text.size()));
            QCOMPARE(textIface->text(0, textIface->characterCount()), text);
            QCOMPARE(textIface->text(0, 5), text.left(5));
            int start = -1, end = -1;
            QCOMPARE(textIface->textAtOffset(0, QAccessible::WordBoundary, &start, &end),
                     text.section(QLatin1Char(' '), 0, 0));
            // Each character where it is drawn, and found there again.
            const QRect first = textIface->characterRect(0);
            QVERIFY(!first.isEmpty());
            QVERIFY(QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size()).contains(first));
            QCOMPARE(textIface->offsetAtPoint(first.center()), 0);
            const QRect last = textIface->characterRect(int(text.size()) - 1);
            QVERIFY(last.left() > first.left());
            QCOMPARE(textIface->offsetAtPoint(last.center()), int(text.size()) - 1);
        }
        QVERIFY(QAccessible::queryAccessibleInterface(d.lblConnectStatus)
                    ->text(QAccessible::Description)
                    .contains(QStringLiteral("Connection status")));
    }

    // A screen reader is told of every change of the status line and the
    // progress bar. A session reports each message; the window passes on
    // the latest report once per interval at most, the first at once, and
    // the last always.
    void sessionReportsReachTheWindowAtAPace()
    {
        QStringList statuses;
        QList<qint64> values;
        StatusThrottle pace([&](const QString &text) { statuses << text; },
                            [&](qint64 value) { values << value; }, 50);
        QElapsedTimer clock;
        clock.start();
        for (int n = 1; n <= 200; ++n) {
            pace.status(QStringLiteral("Fetched %1 of 200").arg(n));
            pace.progress(n);
            QTest::qWait(1);
            if (n == 1) // the first goes out at once
                QCOMPARE(statuses, QStringList{"Fetched 1 of 200"});
        }
        pace.flush();
        const qint64 allowed = clock.elapsed() / 50 + 2;
        QVERIFY2(statuses.size() <= allowed && values.size() <= allowed,
                 qPrintable(statuses.join(QLatin1Char(','))));
        QCOMPARE(statuses.last(), QStringLiteral("Fetched 200 of 200"));
        QCOMPARE(values.last(), qint64(200));
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        // After a quiet interval a report goes out at once again.
        QTest::qWait(150);
        pace.status(QStringLiteral("Offline"));
        QCOMPARE(statuses.last(), QStringLiteral("Offline"));
    }

    // The same for a whole retrieval in the main window: the progress bar
    // changes a few times a second, not once a message, and ends at 0.
    void retrievalProgressComesAtAPace()
    {
        SessionFixture f;
        Desktop &d = f.desktop;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QSignalSpy changes(d.Progress, &QProgressBar::valueChanged);
        constexpr int kMessages = 300;
        f.server.play(mailbox(kMessages));
        ScriptedPrompts prompts;
        prompts.expect(QStringLiteral("Fetched %1 Email header(s)").arg(kMessages),
                       BoxIcon::Information, BoxButtons::Ok, QStringLiteral("Fetch Headers"),
                       BoxAnswer::Ok, [&] { QCOMPARE(f.status(), QStringLiteral("Offline")); });
        QElapsedTimer clock;
        clock.start();
        d.cmdHeader->click();
        const qint64 ms = clock.elapsed();
        VERIFY_PROMPTS(prompts);
        QCOMPARE(f.rows().rowCount(), kMessages);
        QVERIFY(!changes.isEmpty());
        QVERIFY2(changes.count() <= ms / 250 + 4,
                 qPrintable(QStringLiteral("%1 changes in %2 ms").arg(changes.count()).arg(ms)));
        QCOMPARE(changes.last().first().toInt(), 0);
        QCOMPARE(d.Progress->value(), 0);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
