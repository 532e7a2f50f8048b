/*
 * Turns a glyph value into strokes on the caller's painter. drawVaskGlyph sets pen, brush and
 * smoothing once and picks a helper; the helpers rely on that state and set none of it themselves.
 * Their offsets are mainly fixed pixels from the box's edges or centre, laid out for a box about
 * 20 px square, so a very different size changes the proportions instead of scaling the drawing.
 * The coordinates in the comments below assume a 20 px box at the origin.
 */
#include "account/src/ui/vask_glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace {

void drawDocument(QPainter& painter, const QRectF& box)
{
    // The page spans 3 to 17 across and 1 to 19 down; its three lines run from x 7 to 13 at y 7,
    // 11 and 15.
    painter.drawRoundedRect(box.adjusted(3, 1, -3, -1), 3, 3);
    for (int line = 0; line < 3; ++line)
        painter.drawLine(QPointF(box.left() + 7, box.top() + 7 + line * 4),
                         QPointF(box.right() - 7, box.top() + 7 + line * 4));
}

void drawShield(QPainter& painter, const QRectF& box)
{
    // The outline runs clockwise from (10, 1). The sides are straight down to y 10, then two
    // curves with control points near the lower corners bring them together at (10, 19).
    QPainterPath shield;
    shield.moveTo(box.center().x(), box.top() + 1);
    shield.lineTo(box.right() - 2, box.top() + 4);
    shield.lineTo(box.right() - 2, box.top() + 10);
    shield.quadTo(box.right() - 3, box.bottom() - 3, box.center().x(), box.bottom() - 1);
    shield.quadTo(box.left() + 3, box.bottom() - 3, box.left() + 2, box.top() + 10);
    shield.lineTo(box.left() + 2, box.top() + 4);
    shield.closeSubpath();
    painter.drawPath(shield);
    painter.drawPolyline(QPolygonF{box.center() + QPointF(-3.5, 0.5), box.center() + QPointF(-0.5, 3.5),
                                   box.center() + QPointF(4, -2.5)});
}

// A box with an arrow leaving it by the top right corner.
void drawOpenInNew(QPainter& painter, const QRectF& outer)
{
    // The frame covers 3 to 17 both ways. Its outline starts at (8, 3), goes round by the left and
    // the bottom and stops at (17, 12), which leaves the corner open for the arrow.
    const QRectF box = outer.adjusted(3, 3, -3, -3);
    painter.drawPolyline(QPolygonF{box.topLeft() + QPointF(5, 0), box.topLeft(), box.bottomLeft(),
                                   box.bottomRight(), box.bottomRight() - QPointF(0, 5)});
    painter.drawLine(box.center(), box.topRight());
    painter.drawPolyline(
        QPolygonF{box.topRight() - QPointF(6, 0), box.topRight(), box.topRight() + QPointF(0, 6)});
}

void drawMail(QPainter& painter, const QRectF& box)
{
    const QRectF envelope = box.adjusted(1.5, 4, -1.5, -4);
    painter.drawRoundedRect(envelope, 2.5, 2.5);
    // The flap starts 1.5 px inside the top corners, where the rounding has cut the square corner
    // away, and dips from (3, 5.5) to (10, 11) and back up to (17, 5.5).
    painter.drawPolyline(QPolygonF{envelope.topLeft() + QPointF(1.5, 1.5),
                                   QPointF(envelope.center().x(), envelope.center().y() + 1),
                                   envelope.topRight() + QPointF(-1.5, 1.5)});
}

void drawLock(QPainter& painter, const QRectF& box)
{
    const QRectF body(box.left() + 3.5, box.top() + 8.5, box.width() - 7, box.height() - 10);
    painter.drawRoundedRect(body, 2.5, 2.5);
    const QRectF shackle(box.center().x() - 4.5, box.top() + 2, 9, 12);
    // QPainter takes arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
    // this is the upper half of the ellipse. It ends at y 8, and the two short lines carry it on
    // to the body's top at y 8.5.
    painter.drawArc(shackle, 0, 180 * 16);
    painter.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), body.top()));
    painter.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), body.top()));
    painter.drawLine(QPointF(box.center().x(), body.center().y() - 1.5),
                     QPointF(box.center().x(), body.center().y() + 1.5));
}

void drawPerson(QPainter& painter, const QRectF& box)
{
    painter.drawEllipse(QPointF(box.center().x(), box.top() + 6.5), 4, 4);
    QPainterPath shoulders;
    shoulders.moveTo(box.left() + 3, box.bottom() - 1.5);
    // Both control points lie 7 px above the ends, so the curve rises three quarters of that, to y
    // 13.25, and stays clear of the head, which ends at y 10.5. The path is left open at the
    // bottom.
    shoulders.cubicTo(box.left() + 3, box.top() + 11.5, box.right() - 3, box.top() + 11.5, box.right() - 3,
                      box.bottom() - 1.5);
    painter.drawPath(shoulders);
}

// A card with a round seal and two lines: the code sent by mail.
void drawBadge(QPainter& painter, const QRectF& box)
{
    // The card spans 1.5 to 18.5 across, the seal is centred at x 7, and the lines start at x
    // 11.5, 2 px past its edge.
    const QRectF card = box.adjusted(1.5, 3.5, -1.5, -3.5);
    painter.drawRoundedRect(card, 2.5, 2.5);
    painter.drawEllipse(QPointF(card.left() + 5.5, card.center().y()), 2.5, 2.5);
    painter.drawLine(QPointF(card.left() + 10, card.center().y() - 2.5),
                     QPointF(card.right() - 3, card.center().y() - 2.5));
    painter.drawLine(QPointF(card.left() + 10, card.center().y() + 2.5),
                     QPointF(card.right() - 5, card.center().y() + 2.5));
}

void drawEye(QPainter& painter, const QRectF& box, bool crossed)
{
    QPainterPath eye;
    eye.moveTo(box.left() + 1.5, box.center().y());
    // A quadratic curve reaches only halfway to its control point: with controls at y 1 and 19 the
    // lids peak at y 5.5 and 14.5, leaving room for the iris from 7 to 13.
    eye.quadTo(box.center().x(), box.top() + 1, box.right() - 1.5, box.center().y());
    eye.quadTo(box.center().x(), box.bottom() - 1, box.left() + 1.5, box.center().y());
    painter.drawPath(eye);
    painter.drawEllipse(box.center(), 3, 3);
    if (crossed)
        painter.drawLine(box.topLeft() + QPointF(3, 3), box.bottomRight() - QPointF(3, 3));
}

void drawBack(QPainter& painter, const QRectF& box)
{
    painter.drawLine(QPointF(box.left() + 3, box.center().y()), QPointF(box.right() - 3, box.center().y()));
    // The head's tip is the shaft's left end, (3, 10), and its arms go back 6 px across and 6 px
    // up or down, which makes 45 degrees.
    painter.drawPolyline(QPolygonF{QPointF(box.left() + 9, box.top() + 4),
                                   QPointF(box.left() + 3, box.center().y()),
                                   QPointF(box.left() + 9, box.bottom() - 4)});
}

// Two stacked units with a status light each.
void drawServer(QPainter& painter, const QRectF& box)
{
    // Each unit is 20 / 2 - 3.5 = 6.5 px high. The upper one covers y 2.5 to 9 and the lower one,
    // moved by 6.5 + 2, covers 11 to 17.5, so the margins above and below are equal.
    const QRectF top(box.left() + 2, box.top() + 2.5, box.width() - 4, box.height() / 2 - 3.5);
    const QRectF bottom = top.translated(0, top.height() + 2);
    painter.drawRoundedRect(top, 2, 2);
    painter.drawRoundedRect(bottom, 2, 2);
    // A point shows as a round dot as wide as the pen, because the pen has round caps.
    painter.drawPoint(QPointF(top.left() + 4, top.center().y()));
    painter.drawPoint(QPointF(bottom.left() + 4, bottom.center().y()));
}

// Shared by the plain and the syncing cloud. QPainterPath::arcTo takes whole degrees, unlike
// QPainter::drawArc, and a negative sweep runs clockwise. It also joins the current point to the
// arc's start with a line, so the three lobes must follow in this order, left to right; closing
// the path draws the flat base at y 16.
QPainterPath cloudOutline(const QRectF& box)
{
    QPainterPath cloud;
    const qreal base = box.bottom() - 4;
    cloud.moveTo(box.left() + 6, base);
    cloud.arcTo(QRectF(box.left() + 1.5, base - 8, 9, 8), 270, -180);
    cloud.arcTo(QRectF(box.left() + 5, box.top() + 3.5, 11, 11), 160, -140);
    cloud.arcTo(QRectF(box.right() - 10, base - 9, 8.5, 9), 90, -180);
    cloud.closeSubpath();
    return cloud;
}

// A cloud with a turning arrow inside it.
void drawCloudSync(QPainter& painter, const QRectF& box)
{
    painter.drawPath(cloudOutline(box));
    const QRectF ring(box.center().x() - 3.2, box.center().y() - 1.2, 6.4, 6.4);
    // The arc starts at 30 degrees and covers 280, which leaves an 80 degree gap on the right; the
    // arrowhead sits at the gap's upper end.
    painter.drawArc(ring, 30 * 16, 280 * 16);
    painter.drawPolyline(QPolygonF{QPointF(ring.right() + 0.2, ring.top() - 0.6),
                                   QPointF(ring.right() + 0.4, ring.top() + 2.2),
                                   QPointF(ring.right() - 2.4, ring.top() + 2.2)});
}

void drawCheck(QPainter& painter, const QRectF& box)
{
    painter.drawEllipse(box.adjusted(2, 2, -2, -2));
    // The tick goes from (6.5, 10.3) down to (9.2, 13) and up to (14, 7.4), inside a ring that
    // spans 2 to 18.
    painter.drawPolyline(QPolygonF{box.center() + QPointF(-3.5, 0.3), box.center() + QPointF(-0.8, 3),
                                   box.center() + QPointF(4, -2.6)});
}

void drawAlert(QPainter& painter, const QRectF& box)
{
    painter.drawEllipse(box.adjusted(2, 2, -2, -2));
    // The stem ends at y 11 and the dot sits at y 14, so the round caps do not run together.
    painter.drawLine(box.center() + QPointF(0, -4), box.center() + QPointF(0, 1));
    painter.drawPoint(box.center() + QPointF(0, 4));
}

void drawChevron(QPainter& painter, const QRectF& box)
{
    // Measured from the centre alone, so it stays 5.5 px wide and 11 px high in a box of any size.
    painter.drawPolyline(QPolygonF{box.center() + QPointF(-2.5, -5.5), box.center() + QPointF(3, 0),
                                   box.center() + QPointF(-2.5, 5.5)});
}

void drawKey(QPainter& painter, const QRectF& box)
{
    const QPointF ring(box.left() + 6.5, box.center().y());
    painter.drawEllipse(ring, 4, 4);
    // The shaft starts on the ring's edge, 4 px from its centre, so no line shows inside the ring;
    // the two teeth hang from it at x 17 and 13.5.
    painter.drawLine(ring + QPointF(4, 0), QPointF(box.right() - 2, box.center().y()));
    painter.drawLine(QPointF(box.right() - 3, box.center().y()),
                     QPointF(box.right() - 3, box.center().y() + 3.5));
    painter.drawLine(QPointF(box.right() - 6.5, box.center().y()),
                     QPointF(box.right() - 6.5, box.center().y() + 3));
}

// Two links of a chain, aslant.
void drawLink(QPainter& painter, const QRectF& box)
{
    // The coordinates below are relative to the box's centre on an axis turned to rise to the
    // right. The links cover -8.5 to 1 and -1 to 8.5, so they overlap by 2 px. The restore undoes
    // the turn for whatever is drawn next.
    painter.save();
    painter.translate(box.center());
    painter.rotate(-45);
    painter.drawRoundedRect(QRectF(-8.5, -3, 9.5, 6), 3, 3);
    painter.drawRoundedRect(QRectF(-1, -3, 9.5, 6), 3, 3);
    painter.restore();
}

// A parcel with a ribbon and a bow on its lid.
void drawGift(QPainter& painter, const QRectF& box)
{
    const QPointF c = box.center();
    painter.drawRect(QRectF(c.x() - 7.5, c.y() - 3, 15, 4));
    painter.drawRect(QRectF(c.x() - 6.5, c.y() + 1, 13, 7.5));
    painter.drawLine(QPointF(c.x(), c.y() - 3), QPointF(c.x(), c.y() + 8.5));
    QPainterPath bow;
    bow.moveTo(c.x(), c.y() - 3);
    // Each loop of the bow leaves the middle of the lid's top edge and returns to it, so both meet
    // at the knot above the ribbon.
    bow.cubicTo(c.x() - 2, c.y() - 9, c.x() - 7, c.y() - 7, c.x(), c.y() - 3);
    bow.cubicTo(c.x() + 7, c.y() - 7, c.x() + 2, c.y() - 9, c.x(), c.y() - 3);
    painter.drawPath(bow);
}

// A loudspeaker's cone opening to the right, with its handle below.
void drawMegaphone(QPainter& painter, const QRectF& box)
{
    const QPointF c = box.center();
    // The cone widens from 4 px at the back to 14 px at the mouth; the handle's open ends lie on
    // its lower edge.
    painter.drawPolygon(QPolygonF{c + QPointF(-7, -2.5), c + QPointF(-3, -2.5), c + QPointF(6, -7.5),
                                  c + QPointF(6, 6.5), c + QPointF(-3, 1.5), c + QPointF(-7, 1.5)});
    painter.drawPolyline(
        QPolygonF{c + QPointF(-4.5, 1.5), c + QPointF(-3, 7), c + QPointF(-0.5, 7), c + QPointF(-1.5, 2.5)});
}

} // namespace

// Saves and restores the painter around the drawing, so the caller's pen, brush and hints survive.
// Without a brush the closed shapes stay outlines. The switch has no default, so a compiler that
// warns about unhandled enumerators can point out a glyph added to the enum alone; a value without
// a case draws nothing.
void drawVaskGlyph(QPainter& painter, VaskGlyph glyph, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
    case VaskGlyph::Document:
        drawDocument(painter, box);
        break;
    case VaskGlyph::Shield:
        drawShield(painter, box);
        break;
    case VaskGlyph::OpenInNew:
        drawOpenInNew(painter, box);
        break;
    case VaskGlyph::Mail:
        drawMail(painter, box);
        break;
    case VaskGlyph::Lock:
        drawLock(painter, box);
        break;
    case VaskGlyph::Person:
        drawPerson(painter, box);
        break;
    case VaskGlyph::Badge:
        drawBadge(painter, box);
        break;
    case VaskGlyph::Eye:
        drawEye(painter, box, false);
        break;
    case VaskGlyph::EyeOff:
        drawEye(painter, box, true);
        break;
    case VaskGlyph::Back:
        drawBack(painter, box);
        break;
    case VaskGlyph::Server:
        drawServer(painter, box);
        break;
    case VaskGlyph::Cloud:
        painter.drawPath(cloudOutline(box));
        break;
    case VaskGlyph::CloudSync:
        drawCloudSync(painter, box);
        break;
    case VaskGlyph::Check:
        drawCheck(painter, box);
        break;
    case VaskGlyph::Alert:
        drawAlert(painter, box);
        break;
    case VaskGlyph::Chevron:
        drawChevron(painter, box);
        break;
    case VaskGlyph::Key:
        drawKey(painter, box);
        break;
    case VaskGlyph::Link:
        drawLink(painter, box);
        break;
    case VaskGlyph::Gift:
        drawGift(painter, box);
        break;
    case VaskGlyph::Megaphone:
        drawMegaphone(painter, box);
        break;
    }
    painter.restore();
}
