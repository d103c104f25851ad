#pragma once
// Small pieces every form of the program builds its controls with.

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStyle>
#include <QStyleOptionButton>

#include <initializer_list>

// A caption as it reads, aloud or in a message: without the "&" that marks
// its access key; "&&" stands for one "&".
inline QString withoutMnemonic(const QString &caption)
{
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (++i == caption.size())
                break;
        }
        text += caption[i];
    }
    return text;
}

// A field captioned by a label: the label's access key moves the focus to
// it, and a screen reader names it by the label's words.
inline void captionField(QLabel *label, QWidget *field)
{
    label->setBuddy(field);
    field->setAccessibleName(withoutMnemonic(label->text()));
}

// Makes Enter press a button while it has the focus, as the space bar
// does. The dialog's own way to that (auto-default buttons) would make the
// focused button the dialog's default, which Enter in a text box then
// presses.
class EnterPressesButton : public QObject {
public:
    explicit EnterPressesButton(QAbstractButton *button) : QObject(button)
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return QObject::eventFilter(watched, event);
        auto *button = static_cast<QAbstractButton *>(watched);
        if (button->isEnabled())
            button->click();
        return true;
    }
};

// Lets Enter pressed in a field of a group box go on to the dialog and its
// default button. Qt 6.4's group box takes the keys the platform theme
// lists for pressing buttons (the GTK theme lists Enter) even when it has
// no check box of its own to press, and Enter then does nothing.
class GroupBoxPassesEnter : public QObject {
public:
    explicit GroupBoxPassesEnter(QWidget *box) : QObject(box) { box->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Not taken here: the event goes on to the box's parent.
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// A command button placed in twips geometry. Enter presses it while it has
// the focus; it is no default button, so Enter in a text box presses
// nothing by itself unless the dialog makes one button its default
// (setDefault). In a layout its designed size is the least it gets: a
// larger font makes it larger.
inline QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption,
                               QRect rect, const QString &toolTip = QString())
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(withoutMnemonic(caption));
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    button->setAutoDefault(false);
    button->setDefault(false);
    new EnterPressesButton(button);
    button->setGeometry(rect);
    button->setMinimumSize(rect.size());
    return button;
}

// Gives a control in a layout its designed size as the least it gets, or
// what its font needs when that is more: a caption (label, button,
// option) its whole text. Set after the caption.
inline void setLeastSize(QWidget *control, QSize designed)
{
    control->ensurePolished();
    QSize needed = control->minimumSizeHint();
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        // Its caption with the button's frame and margins. The least width
        // some styles give every button is a taste, not a need: it would
        // widen the window beyond its design.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.rect = QRect(QPoint(), designed);
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()) +
                 (designed - contents.size());
        needed.setHeight(qMax(needed.height(), button->sizeHint().height()));
    } else if (qobject_cast<QLabel *>(control) || qobject_cast<QAbstractButton *>(control)) {
        needed = control->sizeHint();
    }
    control->setMinimumSize(designed.expandedTo(needed));
}

// A command button for a form built with layouts: as makeButton, and its
// designed size is the least it gets.
inline QPushButton *makeLayoutButton(QWidget *parent, const char *name, const QString &caption,
                                     QSize designed, const QString &toolTip = QString())
{
    QPushButton *button = makeButton(parent, name, caption, QRect(QPoint(), designed), toolTip);
    setLeastSize(button, designed);
    return button;
}

// A dialog's row of command buttons, standing at the right.
inline QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *button : buttons)
        row->addWidget(button);
    return row;
}

// Places a window over the middle of owner's window.
inline void centreOver(QWidget *window, const QWidget *owner)
{
    if (!owner)
        return;
    const QRect area = owner->window()->frameGeometry();
    const QRect frame = window->frameGeometry();
    window->move(area.left() + (area.width() - frame.width()) / 2,
                 area.top() + (area.height() - frame.height()) / 2);
}

// Removes leading and trailing spaces, and only spaces: tabs and other
// characters are part of the text.
inline QString trimSpaces(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}
