/*
 * Gives StatusPanel an accessible interface that screen readers read as static text. The factory
 * is installed once, on the first panel's construction, and answers only for StatusPanel objects.
 * Each interface reads the label's current text on every call, so it follows every change. The
 * text interface is read-only: no selection, no caret, no attributes. Character geometry comes
 * from the label's font metrics and the place its single-line caption takes in the contents rect.
 */
#include "StatusPanel.h"

#include <QAccessibleWidget>
#include <QStyle>

namespace {

// Read-only text: the panel's caption, nothing selectable, no caret.
class StatusPanelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit StatusPanelAccessible(StatusPanel *panel)
        : QAccessibleWidget(panel, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return caption();
        return QAccessibleWidget::text(t);
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Always one empty selection at offset 0, matching selectionCount of 0.
    void selection(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = caption();
        // Offsets are clamped to the caption, and the end is never before the start. For "Offline"
        // (7 characters), (3, 20) becomes (3, 7) and gives "line".
        startOffset = qBound(0, startOffset, int(all.size()));
        endOffset = qBound(startOffset, endOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(caption().size()); }
    QRect characterRect(int offset) const override
    {
        const QString all = caption();
        if (offset < 0 || offset >= all.size())
            return {};
        const QRect area = textArea();
        const QFontMetrics fm = label()->fontMetrics();
        // Each character's left edge is the advance of the text before it, and its width is its
        // own advance, across the whole height of the text area.
        const QRect local(area.left() + fm.horizontalAdvance(all.left(offset)), area.top(),
                          fm.horizontalAdvance(all.at(offset)), area.height());
        return QRect(label()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QString all = caption();
        const QPoint local = label()->mapFromGlobal(point);
        const QRect area = textArea();
        if (!area.contains(local))
            return -1;
        const QFontMetrics fm = label()->fontMetrics();
        // Returns the first character whose right edge lies past the point. With advances of 8 per
        // character and x 20 pixels from the text's left edge, "Off" reaches 24 > 20, so the
        // result is 2. A point past the last character gives -1.
        for (int i = 0; i < all.size(); ++i)
            if (area.left() + fm.horizontalAdvance(all.left(i + 1)) > local.x())
                return i;
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    const QLabel *label() const { return static_cast<const QLabel *>(widget()); }
    QString caption() const { return label()->text(); }
    // Where the caption stands in the panel, in its coordinates.
    QRect textArea() const
    {
        const QLabel *l = label();
        const QSize size = l->fontMetrics().size(Qt::TextSingleLine, caption());
        // Aligns the caption's single-line size inside the contents rect, the same way the label
        // aligns its text.
        return QStyle::alignedRect(l->layoutDirection(), l->alignment(), size, l->contentsRect());
    }
};

QAccessibleInterface *panelInterface(const QString &className, QObject *object)
{
    // Matched by class name, so subclasses of StatusPanel get the default interface instead.
    if (className == QLatin1String("StatusPanel") && object && object->isWidgetType())
        return new StatusPanelAccessible(static_cast<StatusPanel *>(object));
    return nullptr;
}

} // namespace

StatusPanel::StatusPanel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    // A function-local static: installFactory runs once, however many panels are made.
    static const bool installed = [] {
        QAccessible::installFactory(panelInterface);
        return true;
    }();
    Q_UNUSED(installed);
    // A panel may name a profile: its text is shown as it stands. Set after
    // the factory is in place: setting it looks the panel's accessible
    // interface up, and the first one found is kept.
    setTextFormat(Qt::PlainText);
}
