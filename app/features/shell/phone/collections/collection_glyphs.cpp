/*
 * Draws small line icons with a QPainter, each laid out in a 24 by 24 coordinate space that is
 * mapped onto whatever box the caller passes. paintCollectionGlyph sets up that mapping and a
 * round-ended pen, then runs the drawing steps of the one glyph asked for. collectionGlyphPixmap
 * calls it on a transparent pixmap sized for the screen's pixel density, and collectionGlyphIcon
 * wraps that pixmap in a QIcon. Nothing is cached here, so every call draws afresh.
 */
#include "app/features/shell/phone/collections/collection_glyphs.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cmath>

namespace {

// In grid units, so the line thickens with the box: a box 48 wide gives a stroke of 3.6.
constexpr double kGlyphStroke = 1.8;

QPainterPath glyphFolder(double lift)
{
    QPainterPath path;
    path.moveTo(3, 7 + lift);
    path.lineTo(3, 5.5);
    path.quadTo(3, 4, 4.5, 4);
    path.lineTo(9, 4);
    path.lineTo(11, 6.5);
    path.lineTo(19.5, 6.5);
    path.quadTo(21, 6.5, 21, 8);
    path.lineTo(21, 18.5);
    path.quadTo(21, 20, 19.5, 20);
    path.lineTo(4.5, 20);
    path.quadTo(3, 20, 3, 18.5);
    path.closeSubpath();
    return path;
}

// Walks ten points 36 degrees apart, even ones on the outer radius and odd ones on the inner.
// Starting at -90 degrees puts the first tip straight up, since y grows downwards: centre (12,
// 13.6) with outer 4.2 starts at (12, 9.4).
QPainterPath glyphStar(QPointF centre, double outer, double inner)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        const double angle = qDegreesToRadians(-90.0 + 36.0 * i);
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

} // namespace

void paintCollectionGlyph(QPainter& painter, CollectionGlyph glyph, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Translate has to come before scale, otherwise the box offset would itself be multiplied by
    // the scale. A box that is not square stretches the glyph and its stroke.
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(color, kGlyphStroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
    case CollectionGlyph::CardList:
        painter.drawRoundedRect(QRectF(4, 4, 16, 7), 2, 2);
        painter.drawRoundedRect(QRectF(4, 13, 16, 7), 2, 2);
        break;
    case CollectionGlyph::Grid:
        // Tiles of 6.5 starting at 4 and 13.5 leave a gap of 3 and end at 20, which keeps the
        // margin at 4 on both sides.
        for (const QPointF corner : {QPointF(4, 4), QPointF(13.5, 4), QPointF(4, 13.5), QPointF(13.5, 13.5)})
            painter.drawRoundedRect(QRectF(corner, QSizeF(6.5, 6.5)), 1.5, 1.5);
        break;
    case CollectionGlyph::FolderOpen: {
        QPainterPath back;
        back.moveTo(3, 18.5);
        back.lineTo(3, 5.5);
        back.quadTo(3, 4, 4.5, 4);
        back.lineTo(9, 4);
        back.lineTo(11, 6.5);
        back.lineTo(18, 6.5);
        back.quadTo(19.5, 6.5, 19.5, 8);
        back.lineTo(19.5, 10);
        // The back stays an open line: it ends at (19.5, 10), on the top edge of the front flap
        // drawn next.
        painter.drawPath(back);
        QPainterPath front;
        front.moveTo(3, 18.5);
        front.lineTo(6, 10.5);
        front.quadTo(6.4, 10, 7, 10);
        front.lineTo(21.5, 10);
        front.lineTo(18.5, 19);
        front.quadTo(18.2, 20, 17.2, 20);
        front.lineTo(4.5, 20);
        front.quadTo(3, 20, 3, 18.5);
        painter.drawPath(front);
        break;
    }
    case CollectionGlyph::FolderStar:
        painter.drawPath(glyphFolder(0));
        // The folder outline must already be drawn here, because from now on shapes are filled and
        // have no stroke.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(glyphStar({12, 13.6}, 4.2, 1.9));
        break;
    case CollectionGlyph::CheckCircle:
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawPolyline(QPolygonF({{8, 12.2}, {11, 15}, {16.2, 9.4}}));
        break;
    case CollectionGlyph::Check:
        painter.drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19, 7}}));
        break;
    case CollectionGlyph::Edit: {
        QPainterPath pencil;
        pencil.moveTo(4, 20);
        pencil.lineTo(4.8, 16);
        pencil.lineTo(15.5, 5.3);
        pencil.quadTo(16.5, 4.3, 17.5, 5.3);
        pencil.lineTo(18.7, 6.5);
        pencil.quadTo(19.7, 7.5, 18.7, 8.5);
        pencil.lineTo(8, 19.2);
        pencil.closeSubpath();
        painter.drawPath(pencil);
        painter.drawLine(QPointF(13.5, 7.3), QPointF(16.7, 10.5));
        break;
    }
    case CollectionGlyph::PhotoLibrary:
        painter.drawRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
        painter.drawPolyline(QPolygonF({{3, 7}, {3, 19.5}, {3.5, 21}, {17, 21}}));
        painter.drawPolyline(QPolygonF({{9.5, 14.5}, {12.5, 10.5}, {15, 13}, {16.5, 11.5}, {18.5, 14.5}}));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(16.5, 7), 1.3, 1.3);
        break;
    }
    painter.restore();
}

QPixmap collectionGlyphPixmap(CollectionGlyph glyph, const QColor& color, int size)
{
    // Falls back to a ratio of 1 when there is no application object.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Rounds up so that a fractional ratio does not cut off the edge: size 22 at 1.25 is 27.5, so
    // 28 pixels.
    QPixmap pixmap(qCeil(size * ratio), qCeil(size * ratio));
    // Set before the painter opens, so that the glyph is drawn in logical units and size stays the
    // full width at any ratio.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it must be cleared before only thin lines are drawn
    // on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintCollectionGlyph(painter, glyph, QRectF(0, 0, size, size), color);
    return pixmap;
}

QIcon collectionGlyphIcon(CollectionGlyph glyph, const QColor& color, int size)
{
    return QIcon(collectionGlyphPixmap(glyph, color, size));
}
