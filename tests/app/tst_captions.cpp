// Every form at 8, 10, 13 and 16 points: each label, button, option and
// frame shows its whole caption. The designed sizes are the least a
// control gets; a larger font must make it larger, never cut it short.

#include "AppServices.h"
#include "Desktop.h"
#include "FilterListEditor.h"
#include "HelpWindow.h"
#include "InstallSettings.h"
#include "MessageListModel.h"
#include "ProfileContext.h"
#include "ProfileJunk.h"
#include "ProfileStore.h"
#include "RegistryTree.h"
#include "TempHome.h"
#include "frmAbout.h"
#include "frmDeletedMessages.h"
#include "frmSearch.h"
#include "frmSelectProfile.h"
#include "frmSetting.h"
#include "frmWatching.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Where a caption does not fit: "objectName: what is short", or empty.
QString clipped(const QWidget *w)
{
    const QString name = w->objectName().isEmpty()
                             ? QString::fromLatin1(w->metaObject()->className())
                             : w->objectName();
    const auto shortBy = [&](const QString &caption, QSize needed, QSize room) {
        if (needed.width() <= room.width() && needed.height() <= room.height())
            return QString();
        return QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
            .arg(name, caption)
            .arg(needed.width())
            .arg(needed.height())
            .arg(room.width())
            .arg(room.height());
    };
    const QFontMetrics fm = w->fontMetrics();
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty())
            return {};
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        if (label->wordWrap()) {
            const QRect needed =
                fm.boundingRect(room, Qt::TextWordWrap | label->alignment(), label->text());
            return shortBy(label->text(), needed.size(), room.size());
        }
        return shortBy(label->text(), fm.size(Qt::TextShowMnemonic, label->text()), room.size());
    }
    if (const auto *tool = qobject_cast<const QToolButton *>(w))
        return shortBy(tool->text(), tool->sizeHint(), tool->size());
    if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
        if (button->text().isEmpty())
            return {};
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QRadioButton *>(w))
            contents = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<const QCheckBox *>(w))
            contents = QStyle::SE_CheckBoxContents;
        const QRect room = w->style()->subElementRect(contents, &option, w);
        QSize needed = fm.size(Qt::TextShowMnemonic, button->text());
        if (!button->icon().isNull() && contents == QStyle::SE_PushButtonContents)
            needed.rwidth() += button->iconSize().width() + 4;
        return shortBy(button->text(), needed, room.size());
    }
    if (const auto *box = qobject_cast<const QGroupBox *>(w))
        return shortBy(box->title(), box->minimumSizeHint(), box->size());
    return {};
}

// Everything a form needs from the program, kept for the whole test.
struct Program {
    TempHome home;
    RegistryTree registry;
    ProfileStore store{registry, ProfileScrambler(InstallSettings::current().scramblerKey)};
    ProfileContext profiles{store};
    AppServices services{profiles};
    MessageListModel model;
    QItemSelectionModel selection{&model};
    Desktop owner{services};
    ProfileJunk junk{profiles};

    Program()
    {
        profiles.CurrentProfile = QStringLiteral("Home");
        profiles.settings.EmailHost = QStringLiteral("pop.example.org");
    }
};

using FormMaker = std::function<QWidget *(Program &)>;

const std::pair<const char *, FormMaker> kForms[] = {
    {"Desktop", [](Program &p) { return new Desktop(p.services); }},
    {"Desktop with Stop",
     [](Program &p) {
         auto *desktop = new Desktop(p.services);
         desktop->showStop(true); // as while a session runs
         return desktop;
     }},
    {"frmAbout", [](Program &p) { return new frmAbout(&p.owner); }},
    {"frmSearch", [](Program &p) { return new frmSearch(p.model, p.selection, &p.owner); }},
    {"frmSenderList",
     [](Program &p) {
         return new FilterListEditor(FilterListKind::senderList(), QStringLiteral("Home"),
                                     &p.owner);
     }},
    {"frmSubjectList",
     [](Program &p) {
         return new FilterListEditor(FilterListKind::subjectList(), QStringLiteral("Home"),
                                     &p.owner);
     }},
    {"frmSetting",
     [](Program &p) {
         return new frmSetting(
             p.profiles, [](QStringList *names) { return *names = {"Office"}, 0L; }, &p.owner);
     }},
    {"frmSetting with a trusted certificate",
     [](Program &p) {
         p.profiles.settings.trustCertificate(QString(64, QLatin1Char('A')));
         return new frmSetting(
             p.profiles, [](QStringList *names) { return *names = {"Office"}, 0L; }, &p.owner);
     }},
    {"frmSetting with Forget What Was Learned",
     [](Program &p) {
         auto *form = new frmSetting(
             p.profiles, [](QStringList *names) { return *names = {"Office"}, 0L; }, &p.owner);
         form->setLearningForgetter([] { return true; });
         return form;
     }},
    {"frmDeletedMessages", [](Program &p) { return new frmDeletedMessages(p.junk, &p.owner); }},
    {"frmWatching", [](Program &p) { return new frmWatching(p.store, true, &p.owner); }},
    {"frmWatching with watched profiles and no tray",
     [](Program &p) {
         ProfileSettings watched;
         watched.Watch = true;
         for (const char *name : {"Home", "Work at the office", "Family mailbox"}) {
             watched.WatchInterval += 30;
             p.store.saveProfile(QLatin1String(name), watched);
         }
         return new frmWatching(p.store, false, &p.owner);
     }},
    {"frmSelectProfile", [](Program &p) { return new frmSelectProfile(p.profiles); }},
    {"HelpWindow",
     [](Program &) -> QWidget * {
         HelpWindow::showContents();
         return HelpWindow::instance();
     }},
};

} // namespace

class TestCaptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wholeCaptions_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("points");
        for (int f = 0; f < int(std::size(kForms)); ++f)
            for (int points : {8, 10, 13, 16})
                QTest::addRow("%s at %d pt", kForms[f].first, points) << f << points;
    }
    void wholeCaptions()
    {
        QFETCH(int, form);
        QFETCH(int, points);
        const QFont original = QApplication::font();
        QFont font = original;
        font.setPointSize(points);
        QApplication::setFont(font);
        {
            Program program;
            std::unique_ptr<QWidget> window(kForms[form].second(program));
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            QStringList problems;
            QList<QWidget *> widgets = window->findChildren<QWidget *>();
            widgets.prepend(window.get());
            for (const QWidget *w : widgets) {
                if (!w->isVisibleTo(window.get()) || w->objectName().startsWith("qt_"))
                    continue;
                if (const QString problem = clipped(w); !problem.isEmpty())
                    problems << problem;
            }
            // Whatever the font, the window fits on a screen of 1280 x 1024.
            if (window->width() > 1280 || window->height() > 1000)
                problems
                    << QStringLiteral("window %1x%2").arg(window->width()).arg(window->height());
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
        }
        QApplication::setFont(original);
    }
};

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
