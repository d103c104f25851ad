/*
 * Draws the list's mark images through a QIconEngine: paint lays out a centred square, a white
 * ring, a coloured disc and one or two white bars from the rect's size alone, and scaledPixmap
 * paints that into a transparent pixmap of the asked size. icon maps the two mark texts to two
 * icons built once and returned to every caller.
 */
#include "MarkImages.h"

#include "MessageRow.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace {

class MarkEngine : public QIconEngine {
public:
    explicit MarkEngine(bool keep) : m_keep(keep) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // Every measure follows the shorter side. Worked for side 32: the ring is inset 1 to 30
        // wide, the ring width is max(1.5, 3.56) = 3.56, the disc about 22.9 wide, the bar stroke
        // max(2, 3.66) = 3.66 and its arm about 12.8.
        const qreal side = qMin(rect.width(), rect.height());
        if (side <= 0)
            return;
        const QRectF square(rect.x() + (rect.width() - side) / 2.0,
                            rect.y() + (rect.height() - side) / 2.0, side, side);
        // A white ring keeps the disc apart from whatever lies under it: the
        // blue highlight of a selected row, a dark palette's base.
        const QRectF ring = square.adjusted(side / 32, side / 32, -side / 32, -side / 32);
        const qreal ringWidth = qMax<qreal>(1.5, side / 9);
        const QRectF disc = ring.adjusted(ringWidth, ringWidth, -ringWidth, -ringWidth);
        QColor fill = m_keep ? QColor(0x1e, 0x5a, 0xc8) : QColor(0xd0, 0x22, 0x22);
        // Disabled mode greys the disc for both marks.
        if (mode == QIcon::Disabled)
            fill = QColor(0x9a, 0x9a, 0x9a);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::white);
        painter->drawEllipse(ring);
        painter->setBrush(fill);
        painter->drawEllipse(disc);
        const qreal stroke = qMax<qreal>(2.0, disc.width() * 0.16);
        const qreal arm = disc.width() * 0.56;
        const QPointF c = disc.center();
        painter->setBrush(Qt::white);
        // The horizontal bar alone is the delete mark; keep adds the vertical bar to make a plus.
        painter->drawRect(QRectF(c.x() - arm / 2, c.y() - stroke / 2, arm, stroke));
        if (m_keep)
            painter->drawRect(QRectF(c.x() - stroke / 2, c.y() - arm / 2, stroke, arm));
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // size is in device pixels already (the icon has multiplied it by the
    // scale), so the disc is drawn at the screen's own resolution.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), size), mode, state);
        }
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QString key() const override { return QStringLiteral("TrawletMark"); }
    QIconEngine *clone() const override { return new MarkEngine(m_keep); }

private:
    bool m_keep;
};

} // namespace

QIcon MarkImages::icon(const QString &mark)
{
    // The statics are built on the first call; each later call returns a copy of the same two
    // icons.
    static const QIcon keep(new MarkEngine(true));
    static const QIcon remove(new MarkEngine(false));
    if (mark == kMarkKeep)
        return keep;
    if (mark == kMarkDelete)
        return remove;
    return {};
}
