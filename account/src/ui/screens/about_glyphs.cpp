/*
 * Draws the line icons of the about page into a box the caller gives, and can turn one into a
 * QIcon. drawAboutGlyph is the way in: it passes four glyphs on to drawVaskGlyph and draws the
 * others with the local helpers. Those helpers set no pen or brush of their own and rely on the
 * round, unfilled stroke that drawAboutGlyph prepares. Many of their offsets are fixed amounts
 * that suit a box of 20 by 20, so scaling the painter enlarges a glyph more faithfully than
 * passing a bigger box.
 */
#include "account/src/ui/screens/about_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <numbers>

namespace {

// Turns the line from tip to back by 90 degrees to get the two arms; a spread of 1 puts each at 45
// degrees. For tip (10, 2) and back (10, 6), across is (-4, 0) and the head runs (6, 6), (10, 2),
// (14, 6). The direction comes from the two points, so the same code points up or down.
void drawArrowHead(QPainter& painter, QPointF tip, QPointF back, double spread)
{
    const QPointF along = back - tip;
    const QPointF across(-along.y() * spread, along.x() * spread);
    painter.drawPolyline(QPolygonF{back + across, tip, back - across});
}

// In a 20 by 20 box the open tray runs from y = 10 down to 18, and the arrow shaft from 2 to 13,
// which leaves a gap above the tray floor.
void drawShare(QPainter& painter, const QRectF& box)
{
    const QRectF b = box.adjusted(3, 2, -3, -2);
    painter.drawPolyline(QPolygonF{QPointF(b.left(), b.center().y()), b.bottomLeft(), b.bottomRight(),
                                   QPointF(b.right(), b.center().y())});
    painter.drawLine(QPointF(b.center().x(), b.top()), QPointF(b.center().x(), b.bottom() - 5));
    drawArrowHead(painter, QPointF(b.center().x(), b.top()), QPointF(b.center().x(), b.top() + 4), 1.0);
}

void drawCircleArrow(QPainter& painter, const QRectF& box)
{
    const QRectF ring = box.adjusted(3, 3, -3, -3);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
    // Starting at 60 and sweeping 300 leaves the gap between 0 and 60 degrees, at the upper right.
    painter.drawArc(ring, 60 * 16, 300 * 16);
    const double angle = 60.0 * std::numbers::pi / 180.0;
    // The point where the arc starts, which carries the arrow head. The sine is subtracted because
    // y grows downwards. In a 20 by 20 box the radius is 7 and the point is about (13.5, 3.9).
    const QPointF end(ring.center().x() + ring.width() / 2 * std::cos(angle),
                      ring.center().y() - ring.height() / 2 * std::sin(angle));
    painter.drawPolyline(QPolygonF{end + QPointF(-4.5, -1), end, end + QPointF(0.5, 4.5)});
}

void drawBook(QPainter& painter, const QRectF& box)
{
    const QRectF b = box.adjusted(3, 3, -3, -3);
    painter.drawRoundedRect(b, 2, 2);
    painter.drawLine(QPointF(b.center().x(), b.top()), QPointF(b.center().x(), b.bottom()));
}

void drawHistory(QPainter& painter, const QRectF& box)
{
    const QRectF ring = box.adjusted(3, 3, -3, -3);
    painter.drawEllipse(ring);
    // Both clock hands are one line that bends at the centre, so they join without a gap.
    painter.drawPolyline(QPolygonF{QPointF(ring.center().x(), ring.top() + 3.5), ring.center(),
                                   ring.center() + QPointF(3.5, 2)});
}

void drawPersonRemove(QPainter& painter, const QRectF& box)
{
    painter.drawEllipse(QRectF(box.left() + 4, box.top() + 3, 7, 7));
    // A sweep of 180 degrees draws only the upper half of the ellipse, as shoulders. Its centre
    // lies at left + 7.5, the same as the head's.
    painter.drawArc(QRectF(box.left() + 2, box.top() + 12, 11, 10), 0, 180 * 16);
    painter.drawLine(QPointF(box.right() - 7, box.top() + 9), QPointF(box.right() - 2, box.top() + 9));
}

// Both shapes are symmetric about the centre of the box, so a caller can rotate the painter there
// and the chevron turns without drifting.
void drawChevron(QPainter& painter, const QRectF& box, bool down)
{
    const QPointF c = box.center();
    if (down)
        painter.drawPolyline(QPolygonF{c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)});
    else
        painter.drawPolyline(QPolygonF{c + QPointF(-2, -4), c + QPointF(2, 0), c + QPointF(-2, 4)});
}

void drawChat(QPainter& painter, const QRectF& box)
{
    // The bottom margin of 6 leaves room for the tail, which reaches 4 below the bubble.
    const QRectF bubble = box.adjusted(2, 3, -2, -6);
    painter.drawRoundedRect(bubble, 4, 4);
    painter.drawPolyline(QPolygonF{QPointF(bubble.left() + 5, bubble.bottom()),
                                   QPointF(bubble.left() + 4, bubble.bottom() + 4),
                                   QPointF(bubble.left() + 9, bubble.bottom())});
}

void drawForum(QPainter& painter, const QRectF& box)
{
    // The front bubble is shrunk so that its right edge ends at 6 from the box's right. The second
    // outline starts at 5 and draws only the parts that would show behind it, so no fill is needed
    // to hide overlaps.
    drawChat(painter, box.adjusted(0, 0, -4, -2));
    painter.drawPolyline(
        QPolygonF{QPointF(box.right() - 5, box.top() + 8), QPointF(box.right() - 1, box.top() + 8),
                  QPointF(box.right() - 1, box.bottom() - 3), QPointF(box.right() - 8, box.bottom() - 3)});
}

void drawCheck(QPainter& painter, const QRectF& box)
{
    painter.drawEllipse(box.adjusted(2, 2, -2, -2));
    const QPointF c = box.center();
    painter.drawPolyline(QPolygonF{c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)});
}

void drawWarning(QPainter& painter, const QRectF& box)
{
    const QRectF b = box.adjusted(2, 3, -2, -2);
    painter.drawPolygon(QPolygonF{QPointF(b.center().x(), b.top()), b.bottomRight(), b.bottomLeft()});
    painter.drawLine(QPointF(b.center().x(), b.top() + 6), QPointF(b.center().x(), b.bottom() - 5));
    // A point is visible as a dot only through the pen's width and round cap.
    painter.drawPoint(QPointF(b.center().x(), b.bottom() - 2.5));
}

void drawDownload(QPainter& painter, const QRectF& box)
{
    const QRectF b = box.adjusted(3, 2, -3, -2);
    painter.drawLine(QPointF(b.center().x(), b.top()), QPointF(b.center().x(), b.bottom() - 4));
    drawArrowHead(painter, QPointF(b.center().x(), b.bottom() - 4), QPointF(b.center().x(), b.bottom() - 8),
                  1.0);
    painter.drawLine(b.bottomLeft(), b.bottomRight());
}

void drawApps(QPainter& painter, const QRectF& box)
{
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column)
            painter.drawRoundedRect(QRectF(box.left() + 3 + column * 8, box.top() + 3 + row * 8, 6, 6), 1.5,
                                    1.5);
    }
}

void drawQrCode(QPainter& painter, const QRectF& box)
{
    // The box is divided into 7 units by its width alone, so it should be square. The three corner
    // squares span 0.3 to 2.7 units from their corner, and a smaller one fills the fourth corner.
    const double unit = box.width() / 7.0;
    for (const QPointF corner :
         {box.topLeft(), box.topLeft() + QPointF(4 * unit, 0), box.topLeft() + QPointF(0, 4 * unit)})
        painter.drawRect(QRectF(corner + QPointF(unit * 0.3, unit * 0.3), QSizeF(unit * 2.4, unit * 2.4)));
    painter.drawRect(QRectF(box.topLeft() + QPointF(4.5 * unit, 4.5 * unit), QSizeF(unit * 1.6, unit * 1.6)));
}

} // namespace

void drawAboutGlyph(QPainter& painter, AboutGlyph glyph, const QRectF& box, const QColor& color)
{
    // These four return before the painter is touched, since drawVaskGlyph is given the colour
    // itself.
    switch (glyph) {
    case AboutGlyph::Document:
        drawVaskGlyph(painter, VaskGlyph::Document, box, color);
        return;
    case AboutGlyph::Shield:
        drawVaskGlyph(painter, VaskGlyph::Shield, box, color);
        return;
    case AboutGlyph::OpenInNew:
        drawVaskGlyph(painter, VaskGlyph::OpenInNew, box, color);
        return;
    case AboutGlyph::Lock:
        drawVaskGlyph(painter, VaskGlyph::Lock, box, color);
        return;
    default:
        break;
    }
    // Paired with the restore at the end, so the caller gets its own pen, brush and hints back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
    case AboutGlyph::Share:
        drawShare(painter, box);
        break;
    case AboutGlyph::Update:
    case AboutGlyph::Refresh:
        drawCircleArrow(painter, box);
        break;
    case AboutGlyph::Book:
        drawBook(painter, box);
        break;
    case AboutGlyph::History:
        drawHistory(painter, box);
        break;
    case AboutGlyph::PersonRemove:
        drawPersonRemove(painter, box);
        break;
    case AboutGlyph::Chevron:
        drawChevron(painter, box, false);
        break;
    case AboutGlyph::ChevronDown:
        drawChevron(painter, box, true);
        break;
    case AboutGlyph::Chat:
        drawChat(painter, box);
        break;
    case AboutGlyph::Forum:
        drawForum(painter, box);
        break;
    case AboutGlyph::Check:
        drawCheck(painter, box);
        break;
    case AboutGlyph::Warning:
        drawWarning(painter, box);
        break;
    case AboutGlyph::Download:
        drawDownload(painter, box);
        break;
    case AboutGlyph::Apps:
        drawApps(painter, box);
        break;
    case AboutGlyph::QrCode:
        drawQrCode(painter, box);
        break;
    // A glyph without a case in either switch draws nothing and reports no error, so a new value
    // needs a case here.
    default:
        break;
    }
    painter.restore();
}

QIcon aboutGlyphIcon(AboutGlyph glyph, const QColor& color, int size)
{
    // The pixmap has twice the pixels and a device pixel ratio of 2, so drawing still uses units
    // of size: 24 gives 48 by 48 pixels. It must be filled, because a new pixmap's contents are
    // undefined.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Centres the 20 unit glyph: size 24 gives 2. Below 20 the inset is negative, so at 16 it is
    // -2 and the outer 2 units of the box are cut off.
    const double inset = (size - 20) / 2.0;
    drawAboutGlyph(painter, glyph, QRectF(inset, inset, 20, 20), color);
    // Painting has to end before the pixmap is shared with the icon.
    painter.end();
    return QIcon(pixmap);
}
