/*
 * Draws the reader's glyphs as strokes on a 24-unit grid stretched over the box. The bin goes to
 * the shared line icons before the painter is touched; the others save the painter, set transform
 * and pen, draw their shape and restore the caller's state.
 */
#include "app/features/reader/reader_glyphs.h"

#include "app/ui/line_icons.h"

#include <QPainter>
#include <QPainterPath>

void paintReaderGlyph(QPainter& painter, ReaderGlyph glyph, const QColor& color, const QRectF& box)
{
    if (glyph == ReaderGlyph::Bin) {
        paintLineIcon(painter, LineIcon::Bin, box, color);
        return;
    }
    painter.save();
    painter.translate(box.topLeft());
    // The axes scale separately, so a box that is not square distorts the glyph. The stroke scales
    // too: in a 12-unit box the 1.8 pen comes out 0.9 wide.
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (glyph) {
    case ReaderGlyph::Marker:
        path.moveTo(14.5, 4.5);
        path.lineTo(19.5, 9.5);
        path.lineTo(10, 19);
        path.lineTo(5, 19);
        path.lineTo(5, 14);
        path.closeSubpath();
        // Both ends lie on the long edges of the body, where x + y is 19 and 29, so the band meets
        // the outline.
        path.moveTo(12, 7);
        path.lineTo(17, 12);
        painter.drawPath(path);
        painter.drawLine(QPointF(4, 21.5), QPointF(20, 21.5));
        break;
    case ReaderGlyph::Sparkles:
        // The control points sit one unit from the centre (10, 11), which pulls the sides inwards
        // between the four tips.
        path.moveTo(10, 3);
        path.quadTo(11, 10, 17, 11);
        path.quadTo(11, 12, 10, 19);
        path.quadTo(9, 12, 3, 11);
        path.quadTo(9, 10, 10, 3);
        path.moveTo(18, 14.5);
        path.quadTo(18.5, 17.5, 21, 18);
        path.quadTo(18.5, 18.5, 18, 21);
        path.quadTo(17.5, 18.5, 15, 18);
        path.quadTo(17.5, 17.5, 18, 14.5);
        painter.drawPath(path);
        break;
    case ReaderGlyph::Speech:
        path.addRoundedRect(QRectF(3.5, 4.5, 17, 12.5), 3.5, 3.5);
        painter.drawPath(path);
        {
            // Left open at the top: it starts and ends at y = 17, the bubble's lower edge, which
            // closes it.
            QPainterPath tail;
            tail.moveTo(8, 17);
            tail.lineTo(7.5, 21);
            tail.lineTo(12, 17);
            painter.drawPath(tail);
        }
        painter.drawLine(QPointF(8, 9.5), QPointF(16, 9.5));
        painter.drawLine(QPointF(8, 12.5), QPointF(13, 12.5));
        break;
    case ReaderGlyph::Share:
        // The gap from x = 8 to 16 leaves room for the arrow's shaft at x = 12.
        path.moveTo(8, 9);
        path.lineTo(5.5, 9);
        path.lineTo(5.5, 20.5);
        path.lineTo(18.5, 20.5);
        path.lineTo(18.5, 9);
        path.lineTo(16, 9);
        painter.drawPath(path);
        painter.drawLine(QPointF(12, 3.5), QPointF(12, 14.5));
        painter.drawLine(QPointF(8.5, 7), QPointF(12, 3.5));
        painter.drawLine(QPointF(15.5, 7), QPointF(12, 3.5));
        break;
    case ReaderGlyph::Copy:
        painter.drawRoundedRect(QRectF(8.5, 8.5, 11.5, 12.5), 2.2, 2.2);
        // The rear sheet stops short of the front one, which starts at 8.5 on both axes; with no
        // fill, overlapping lines would show through.
        path.moveTo(15.5, 5.5);
        path.lineTo(15.5, 5);
        path.quadTo(15.5, 3, 13.5, 3);
        path.lineTo(6, 3);
        path.quadTo(4, 3, 4, 5);
        path.lineTo(4, 14);
        path.quadTo(4, 16, 6, 16);
        path.lineTo(6.5, 16);
        painter.drawPath(path);
        break;
    case ReaderGlyph::Pencil:
        path.moveTo(15, 4.5);
        path.lineTo(19.5, 9);
        path.lineTo(9, 19.5);
        path.lineTo(4.5, 19.5);
        path.lineTo(4.5, 15);
        path.closeSubpath();
        painter.drawPath(path);
        painter.drawLine(QPointF(12.5, 7), QPointF(17, 11.5));
        break;
    // Already returned above; listed so the switch names every glyph.
    case ReaderGlyph::Bin:
        break;
    }
    painter.restore();
}
