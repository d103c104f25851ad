#pragma once
// Small pieces every form of the program builds its controls with.

#include <QPushButton>
#include <QString>

// A command button placed in twips geometry; never a default button, so
// Enter in a dialog presses nothing by itself.
inline QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption,
                               QRect rect, const QString &toolTip = QString())
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(caption);
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setGeometry(rect);
    return button;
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
