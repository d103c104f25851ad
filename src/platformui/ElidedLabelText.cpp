/*
 * Keeps the whole text and shows it cut to the label's width, redoing that on each resize through
 * an event filter on the label.
 */
#include "ElidedLabelText.h"

#include "PlainToolTip.h"

#include <QEvent>
#include <QLabel>

ElidedLabelText::ElidedLabelText(QLabel *label) : QObject(label), m_label(label)
{
    // Plain text, so markup characters are shown as written and elision measures them as they
    // appear.
    label->setTextFormat(Qt::PlainText);
    label->installEventFilter(this);
}

void ElidedLabelText::setText(const QString &text, const QString &toolTip)
{
    m_text = text;
    m_label->setToolTip(plainToolTip(toolTip.isEmpty() ? text : toolTip));
    m_label->setAccessibleDescription(toolTip.isEmpty() ? text : toolTip);
    show();
}

void ElidedLabelText::show()
{
    const QString shown =
        m_label->fontMetrics().elidedText(m_text, Qt::ElideRight, m_label->contentsRect().width());
    // Set only on a change, so resizes that keep the same shown text cause no relayout.
    if (m_label->text() != shown)
        m_label->setText(shown);
}

bool ElidedLabelText::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == m_label)
        show();
    return QObject::eventFilter(watched, event);
}
