// Every form at 8, 10, 13 and 16 points: each label, button, option and
// frame shows its whole caption. The designed sizes are the least a
// control gets; a larger font must make it larger, never cut it short.

#include "EveryForm.h"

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

#include <memory>

namespace {

// Where a caption does not fit: "objectName: what is short", or empty.
QString clipped(const QWidget *w)
{
    // Controls without an object name are reported by their class name, so every problem line
    // names something.
    const QString name = w->objectName().isEmpty()
                             ? QString::fromLatin1(w->metaObject()->className())
                             : w->objectName();
    // Empty when the needed size fits the room in both directions; otherwise a line such as "needs
    // 120x20, has 100x20", where width alone is too short.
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
    // The widget's own metrics reflect the application font the test has just set.
    const QFontMetrics fm = w->fontMetrics();
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty())
            return {};
        // The room is the contents rectangle shrunk by the margin on every side: 100x20 with a
        // margin of 2 leaves 96x16.
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        // A wrapping label may take several lines, so its need comes from laying the text out
        // within the room's width; the height then shows whether all the lines fit.
        if (label->wordWrap()) {
            const QRect needed =
                fm.boundingRect(room, Qt::TextWordWrap | label->alignment(), label->text());
            return shortBy(label->text(), needed.size(), room.size());
        }
        // With TextShowMnemonic an "&" is measured as an underline rather than as a character, so
        // "&Save" needs the width of "Save".
        return shortBy(label->text(), fm.size(Qt::TextShowMnemonic, label->text()), room.size());
    }
    // A tool button is judged by whether its actual size reaches its own size hint.
    if (const auto *tool = qobject_cast<const QToolButton *>(w))
        return shortBy(tool->text(), tool->sizeHint(), tool->size());
    if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
        if (button->text().isEmpty())
            return {};
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The style's contents rectangle for the button's kind gives the room left for the text
        // once the frame, check box or radio indicator is taken out.
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QRadioButton *>(w))
            contents = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<const QCheckBox *>(w))
            contents = QStyle::SE_CheckBoxContents;
        const QRect room = w->style()->subElementRect(contents, &option, w);
        QSize needed = fm.size(Qt::TextShowMnemonic, button->text());
        // Only a push button's icon shares the contents rectangle with the text, so its width plus
        // a 4-pixel gap is added to the need.
        if (!button->icon().isNull() && contents == QStyle::SE_PushButtonContents)
            needed.rwidth() += button->iconSize().width() + 4;
        return shortBy(button->text(), needed, room.size());
    }
    // A group box must be at least as large as its minimum size hint.
    if (const auto *box = qobject_cast<const QGroupBox *>(w))
        return shortBy(box->title(), box->minimumSizeHint(), box->size());
    return {};
}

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
        // The application font is changed for the whole process, so the original is kept to be put
        // back once the window is gone.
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
                // Children named with the "qt_" prefix are skipped along with hidden ones.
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
