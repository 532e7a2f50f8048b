/*
 * Draws each icon from shapes laid out on a 24 by 24 grid and scales that grid to the box it is
 * given. The helpers build reusable paths or paint parts that several icons share, and the switch
 * in paintLineIcon combines them with one round-ended pen. lineIcon wraps the pixmap from
 * lineIconPixmap, which in turn calls paintLineIcon on a transparent surface. The pen, brush and
 * composition mode are painter state shared by the whole switch, so a step that changes them
 * affects the strokes after it until the final restore.
 */
#include "app/ui/line_icons.h"

#include "app/core/theme/app_theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace {

// In grid units, so it scales with the icon: a 24-pixel box gets a 1.8-pixel line and a 48-pixel
// box gets 3.6.
constexpr double kStroke = 1.8;

QPainterPath roundedRect(double x, double y, double w, double h, double r)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

QPainterPath circle(double cx, double cy, double r)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

// The first point only moves the pen and the later ones draw to it, so an empty list gives an
// empty path. `closed` joins the last point to the first with a real corner; repeating the first
// point instead would leave two round caps meeting there.
QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    if (closed)
        path.closeSubpath();
    return path;
}

// Walks ten corners 36 degrees apart, even ones on the outer radius and odd ones on the inner,
// which gives five points.
QPainterPath star(QPointF centre, double outer, double inner)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        // The y axis grows downwards, so -90 degrees is straight up and the first corner is the
        // top tip. With centre (12, 12.6) and outer radius 9 it lands on (12, 3.6); the next
        // corner, at -54 degrees, is on the inner radius.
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

QPainterPath folderOutline()
{
    QPainterPath path;
    path.moveTo(3, 7.5);
    // A rounded corner: the control point is where the two straight edges would meet, here (3, 5),
    // and the curve cuts it off 2.5 units along each edge. The other three outer corners work the
    // same way.
    path.quadTo(3, 5, 5.5, 5);
    path.lineTo(9.2, 5);
    path.lineTo(11.2, 7);
    path.lineTo(18.5, 7);
    path.quadTo(21, 7, 21, 9.5);
    path.lineTo(21, 16.5);
    path.quadTo(21, 19, 18.5, 19);
    path.lineTo(5.5, 19);
    path.quadTo(3, 19, 3, 16.5);
    path.closeSubpath();
    return path;
}

// A folder with a tab on its left and sharper corners, the collections tab's own.
QPainterPath tabbedFolder()
{
    QPainterPath path;
    path.moveTo(3, 7);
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

// Sixteen flat chords round (12, 12), alternating between radius 9.2 for a tooth and 7.2 for a
// gap. Each iteration adds one chord, and the line leading to the next chord forms the tooth's
// slanted side.
QPainterPath gear()
{
    QPainterPath path;
    constexpr int kTeeth = 8;
    for (int i = 0; i < kTeeth * 2; ++i) {
        const double radius = i % 2 == 0 ? 9.2 : 7.2;
        // Steps are 22.5 degrees apart and each chord covers 16. The first runs from -8 to 8 and
        // the second from 14.5 to 30.5, so 6.5 degrees remain for each slanted side. Widening the
        // chords to 22.5 degrees would make the sides radial.
        const double from = qDegreesToRadians(360.0 / (kTeeth * 2) * i - 8);
        const double to = qDegreesToRadians(360.0 / (kTeeth * 2) * i + 8);
        const QPointF a(12 + radius * std::cos(from), 12 + radius * std::sin(from));
        const QPointF b(12 + radius * std::cos(to), 12 + radius * std::sin(to));
        if (i == 0)
            path.moveTo(a);
        else
            path.lineTo(a);
        path.lineTo(b);
    }
    path.closeSubpath();
    return path;
}

// Angles follow Qt's arc convention: zero at three o'clock, positive counterclockwise. This is the
// opposite turn to the cos and sin helpers here, where y grows downwards and positive angles go
// clockwise.
QPainterPath arcPath(double cx, double cy, double r, double startDeg, double sweepDeg)
{
    QPainterPath path;
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    // Starts the subpath on the arc itself. Without it arcTo would first draw a straight line from
    // the path's origin (0, 0) to the arc's start.
    path.arcMoveTo(box, startDeg);
    path.arcTo(box, startDeg, sweepDeg);
    return path;
}

// Two arcs chasing each other round the centre.
void paintSyncArrows(QPainter& painter)
{
    // This arc runs from 110 to 270 degrees and the next from -70 to 90, which leaves a 20-degree
    // gap at the top and another at the bottom. They end at (12, 19.5) and (12, 4.5), exactly the
    // middle points of the two arrowheads below, so a change of radius or angle must move the
    // arrowheads too.
    painter.drawPath(arcPath(12, 12, 7.5, 110, 160));
    painter.drawPath(arcPath(12, 12, 7.5, -70, 160));
    painter.drawPath(polyline({{15.5, 3.5}, {12, 4.5}, {15, 7.5}}));
    painter.drawPath(polyline({{8.5, 20.5}, {12, 19.5}, {9, 16.5}}));
}

// A window panel with a column split off at `dividerX`.
void paintPanel(QPainter& painter, double dividerX)
{
    painter.drawPath(roundedRect(3.5, 4.5, 17, 15, 2.5));
    // The divider uses the frame's own top and bottom, 4.5 and 4.5 + 15 = 19.5, so its ends merge
    // into the outline.
    painter.drawLine(QPointF(dividerX, 4.5), QPointF(dividerX, 19.5));
}

// A small chevron in a panel's wide column, its tip at `tipX`, pointing right (1) or left (-1).
void paintPanelChevron(QPainter& painter, double tipX, double direction)
{
    // `direction` puts the arms 2.6 units behind the tip. Tip 16.3 pointing right has its arms at
    // 13.7, and tip 13.7 pointing left has them at 16.3, so the expand and collapse chevrons fill
    // the same space.
    painter.drawPath(polyline({{tipX - 2.6 * direction, 9.1}, {tipX, 12}, {tipX - 2.6 * direction, 14.9}}));
}

} // namespace

// The painter's state is saved on entry and restored at the end, so callers keep their own pen,
// brush, transform and composition mode. The box's top left corner becomes the grid's origin.
void paintLineIcon(QPainter& painter, LineIcon icon, const QRectF& box, const QColor& color, bool filled)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // Only the width sets the scale; the height is not read. In a box that is not square the icon
    // keeps its proportions and stays at the top left, so callers should pass a square to have it
    // centred.
    const double scale = box.width() / 24.0;
    painter.scale(scale, scale);
    QPen pen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The outline is stroked in both variants, so a filled icon has the same outer size as its
    // line form. The brush is cleared again because drawPath fills open paths as well, and later
    // strokes such as a chevron would otherwise become solid triangles.
    const auto fillOrStroke = [&](const QPainterPath& path) {
        if (filled)
            painter.setBrush(color);
        painter.drawPath(path);
        painter.setBrush(Qt::NoBrush);
    };
    // Inner lines of a filled shape are drawn in the background's place: cut them out.
    const auto cutLine = [&](const QPainterPath& path) {
        // Clear mode ignores the pen's colour and takes the covered pixels to full transparency.
        // The mode must return to SourceOver straight away, or the next ordinary stroke would
        // erase too.
        if (filled) {
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.drawPath(path);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            painter.drawPath(path);
        }
    };

    // Cases end in break, not return, so the restore after the switch runs. Those that call the
    // painter directly instead of fillOrStroke look the same whether or not `filled` is set.
    switch (icon) {
    case LineIcon::Plus:
        painter.drawLine(QPointF(12, 5), QPointF(12, 19));
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case LineIcon::Article:
        // The body has to come before its cut lines: a line cleared first would be covered again
        // by the fill.
        fillOrStroke(roundedRect(4.5, 3.5, 15, 17, 2.5));
        cutLine(polyline({{8, 8.5}, {16, 8.5}}));
        cutLine(polyline({{8, 12}, {16, 12}}));
        cutLine(polyline({{8, 15.5}, {13, 15.5}}));
        break;
    case LineIcon::Unread:
        fillOrStroke(roundedRect(3, 6, 18, 13, 2.5));
        cutLine(polyline({{3.8, 7.2}, {12, 13}, {20.2, 7.2}}));
        break;
    case LineIcon::Star:
        // A five-pointed star reaches 9 units up but only about 7.3 down, so its centre sits at
        // 12.6, below the grid's middle. It then spans roughly 3.6 to 19.9.
        fillOrStroke(star({12, 12.6}, 9.0, 4.1));
        break;
    case LineIcon::History:
        // The negative sweep goes clockwise from 200 degrees over the top and round to -110,
        // leaving a 50-degree gap at the lower left. The arrowhead below sits just above the arc's
        // start.
        painter.drawPath(arcPath(12.5, 12, 8, 200, -310));
        painter.drawPath(polyline({{2.6, 9.2}, {4.7, 12.6}, {7.6, 10.1}}));
        painter.drawPath(polyline({{12.5, 7.5}, {12.5, 12}, {15.5, 14}}));
        break;
    case LineIcon::Lightbulb: {
        QPainterPath bulb;
        bulb.moveTo(9, 16.5);
        bulb.cubicTo(9, 14, 5.5, 12.5, 5.5, 9.2);
        bulb.cubicTo(5.5, 5.5, 8.5, 3, 12, 3);
        bulb.cubicTo(15.5, 3, 18.5, 5.5, 18.5, 9.2);
        bulb.cubicTo(18.5, 12.5, 15, 14, 15, 16.5);
        bulb.closeSubpath();
        fillOrStroke(bulb);
        // The base lines lie under the bulb, clear of its fill, so they are ordinary strokes in
        // both variants instead of cuts.
        painter.drawLine(QPointF(9.5, 19.2), QPointF(14.5, 19.2));
        painter.drawLine(QPointF(10.5, 21.5), QPointF(13.5, 21.5));
        break;
    }
    case LineIcon::Insights:
        painter.drawPath(polyline({{3.5, 17.5}, {9, 11.5}, {13, 14.5}, {20.5, 6.5}}));
        painter.drawPath(polyline({{16, 6.5}, {20.5, 6.5}, {20.5, 11}}));
        painter.drawLine(QPointF(3.5, 21), QPointF(20.5, 21));
        break;
    case LineIcon::Bin: {
        painter.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        painter.drawPath(polyline({{9.5, 6.5}, {9.5, 4}, {14.5, 4}, {14.5, 6.5}}));
        // Left open at the top because the lid line at y 6.5 already closes it visually. When
        // filled, the painter joins the two ends by itself, along that same line.
        QPainterPath body;
        body.moveTo(6, 6.5);
        body.lineTo(7, 19);
        body.quadTo(7.2, 20.5, 8.8, 20.5);
        body.lineTo(15.2, 20.5);
        body.quadTo(16.8, 20.5, 17, 19);
        body.lineTo(18, 6.5);
        fillOrStroke(body);
        cutLine(polyline({{10.2, 10}, {10.5, 17}}));
        cutLine(polyline({{13.8, 10}, {13.5, 17}}));
        break;
    }
    case LineIcon::Folder:
        fillOrStroke(folderOutline());
        break;
    case LineIcon::FolderMove:
        fillOrStroke(folderOutline());
        cutLine(polyline({{8, 13}, {15.5, 13}}));
        cutLine(polyline({{12.8, 10.3}, {15.5, 13}, {12.8, 15.7}}));
        break;
    case LineIcon::FolderNew:
        fillOrStroke(folderOutline());
        cutLine(polyline({{12, 10}, {12, 16}}));
        cutLine(polyline({{9, 13}, {15, 13}}));
        break;
    case LineIcon::ChevronDown:
        painter.drawPath(polyline({{7, 9.5}, {12, 14.5}, {17, 9.5}}));
        break;
    case LineIcon::ChevronRight:
        painter.drawPath(polyline({{9.5, 7}, {14.5, 12}, {9.5, 17}}));
        break;
    case LineIcon::Sync:
        paintSyncArrows(painter);
        break;
    case LineIcon::CloudDone: {
        QPainterPath cloud;
        cloud.moveTo(7, 18.5);
        cloud.cubicTo(4, 18.5, 2.5, 16.5, 2.5, 14.3);
        cloud.cubicTo(2.5, 12, 4.3, 10.3, 6.5, 10.3);
        cloud.cubicTo(7.2, 7, 9.6, 5.5, 12.3, 5.5);
        cloud.cubicTo(15.6, 5.5, 17.8, 7.8, 18.2, 10.6);
        cloud.cubicTo(20.2, 10.9, 21.5, 12.6, 21.5, 14.6);
        cloud.cubicTo(21.5, 16.8, 19.8, 18.5, 17.5, 18.5);
        cloud.closeSubpath();
        painter.drawPath(cloud);
        painter.drawPath(polyline({{9, 12.8}, {11.2, 15}, {15.2, 11}}));
        break;
    }
    case LineIcon::SyncProblem:
        paintSyncArrows(painter);
        painter.drawLine(QPointF(12, 8.8), QPointF(12, 12.8));
        // With no pen the dot keeps its exact 1.1 radius; a stroked outline would add 0.9 all
        // round. The changed pen and brush need no reset, as nothing else is drawn before the
        // restore.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(12, 15.6), 1.1, 1.1);
        break;
    case LineIcon::Receipt: {
        QPainterPath paper;
        paper.moveTo(5.5, 3.5);
        paper.lineTo(18.5, 3.5);
        paper.lineTo(18.5, 20.5);
        // The torn lower edge: the points alternate between y 19 and 20.5, about 2.1 units apart,
        // from the right side to the left.
        paper.lineTo(16.3, 19);
        paper.lineTo(14.2, 20.5);
        paper.lineTo(12, 19);
        paper.lineTo(9.8, 20.5);
        paper.lineTo(7.7, 19);
        paper.lineTo(5.5, 20.5);
        paper.closeSubpath();
        painter.drawPath(paper);
        painter.drawLine(QPointF(9, 8.5), QPointF(15, 8.5));
        painter.drawLine(QPointF(9, 12), QPointF(15, 12));
        painter.drawLine(QPointF(9, 15.5), QPointF(12.5, 15.5));
        break;
    }
    case LineIcon::Settings:
        painter.drawPath(gear());
        painter.drawPath(circle(12, 12, 3));
        break;
    case LineIcon::Moon: {
        QPainterPath moon;
        moon.moveTo(19.5, 14.5);
        // The first three curves trace the inner edge of the crescent up to its upper tip, and the
        // last three return round the outer rim to the start.
        moon.cubicTo(18.3, 15.1, 17, 15.4, 15.6, 15.4);
        moon.cubicTo(11.3, 15.4, 8.6, 12.7, 8.6, 8.4);
        moon.cubicTo(8.6, 7, 8.9, 5.7, 9.5, 4.5);
        moon.cubicTo(6, 5.6, 3.5, 8.8, 3.5, 12.6);
        moon.cubicTo(3.5, 17.2, 6.8, 20.5, 11.4, 20.5);
        moon.cubicTo(15.2, 20.5, 18.4, 18, 19.5, 14.5);
        moon.closeSubpath();
        fillOrStroke(moon);
        break;
    }
    case LineIcon::Sun:
        painter.drawPath(circle(12, 12, 4));
        // Eight rays, 45 degrees apart. The disc's stroke ends at 4.9 units from the centre and
        // the rays' round caps begin at 6.1, which keeps a visible gap between them.
        for (int i = 0; i < 8; ++i) {
            const double angle = qDegreesToRadians(45.0 * i);
            painter.drawLine(QPointF(12 + 7 * std::cos(angle), 12 + 7 * std::sin(angle)),
                             QPointF(12 + 9.3 * std::cos(angle), 12 + 9.3 * std::sin(angle)));
        }
        break;
    case LineIcon::Sidebar:
        paintPanel(painter, 9.5);
        break;
    case LineIcon::Search:
        painter.drawPath(circle(10, 10, 6));
        // The handle starts about 6.4 units from the lens centre, within the ring's stroke (5.1 to
        // 6.9), so the two join without a gap.
        painter.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case LineIcon::Clear:
        painter.drawLine(QPointF(7, 7), QPointF(17, 17));
        painter.drawLine(QPointF(17, 7), QPointF(7, 17));
        break;
    case LineIcon::Inbox: {
        painter.drawPath(roundedRect(3.5, 3.5, 17, 17, 2.5));
        QPainterPath tray;
        // The tray's ends lie on the frame's left and right edges, x 3.5 and 20.5, so it must move
        // with the frame.
        tray.moveTo(3.5, 13.5);
        tray.lineTo(8, 13.5);
        tray.quadTo(9, 16.5, 12, 16.5);
        tray.quadTo(15, 16.5, 16, 13.5);
        tray.lineTo(20.5, 13.5);
        painter.drawPath(tray);
        break;
    }
    case LineIcon::Back:
        pen.setWidthF(2.2);
        // The painter holds its own copy of the pen, so the wider width takes effect only once the
        // pen is set again.
        painter.setPen(pen);
        painter.drawPath(polyline({{15, 5.4}, {8.4, 12}, {15, 18.6}}));
        break;
    case LineIcon::SidebarExpand:
        paintPanel(painter, 9.5);
        paintPanelChevron(painter, 16.3, 1);
        break;
    case LineIcon::SidebarCollapse:
        paintPanel(painter, 9.5);
        paintPanelChevron(painter, 13.7, -1);
        break;
    case LineIcon::Typography: {
        QFont font = AppTheme::font();
        // Pixels here are grid units, since the painter is already scaled: a 48-wide box shows the
        // letters at 28 pixels. A point size would also depend on the device's resolution.
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("Aa"));
        break;
    }
    case LineIcon::Inspector:
        paintPanel(painter, 14.5);
        painter.drawLine(QPointF(16.6, 8.7), QPointF(18.2, 8.7));
        painter.drawLine(QPointF(16.6, 11.8), QPointF(18.2, 11.8));
        break;
    case LineIcon::More:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (const double x : {5.5, 12.0, 18.5})
            painter.drawEllipse(QPointF(x, 12), 1.75, 1.75);
        break;
    case LineIcon::Link: {
        // Two rounded links crossing at 45 degrees.
        painter.save();
        // Rotation turns about the origin, so the origin is moved to the grid's middle first and
        // the links are given in coordinates round it. The nested save and restore keeps this
        // inside the case.
        painter.translate(12, 12);
        painter.rotate(-45);
        // A radius of 3.5 is half the height of 7, which makes each link a capsule. They span -9.5
        // to 0.5 and -0.5 to 9.5, overlapping by one unit in the middle.
        painter.drawPath(roundedRect(-9.5, -3.5, 10, 7, 3.5));
        painter.drawPath(roundedRect(-0.5, -3.5, 10, 7, 3.5));
        painter.restore();
        break;
    }
    case LineIcon::Paste:
        painter.drawPath(roundedRect(5, 5, 14, 16, 2.5));
        painter.drawPath(roundedRect(9, 3, 6, 4, 1.5));
        painter.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
        painter.drawLine(QPointF(8.5, 16), QPointF(13.5, 16));
        break;
    case LineIcon::Note:
        // The sheet's outline stays open between (13, 4) and (18, 12) to leave room for the
        // pencil, the closed shape drawn next.
        painter.drawPath(polyline({{13, 4}, {6, 4}, {6, 20}, {18, 20}, {18, 12}}));
        painter.drawPath(polyline({{17.5, 3.5}, {20.5, 6.5}, {13, 14}, {10, 14}, {10, 11}}, true));
        break;
    case LineIcon::TitleText:
        painter.drawLine(QPointF(5, 6), QPointF(19, 6));
        painter.drawLine(QPointF(12, 6), QPointF(12, 19));
        break;
    case LineIcon::Palette: {
        QPainterPath palette;
        palette.moveTo(12, 3.5);
        palette.cubicTo(6.8, 3.5, 3.5, 7.4, 3.5, 12);
        palette.cubicTo(3.5, 16.9, 7.3, 20.5, 11.6, 20.5);
        palette.cubicTo(13.3, 20.5, 13.6, 19.2, 12.9, 18.1);
        palette.cubicTo(12.1, 16.9, 12.8, 15.3, 14.4, 15.3);
        palette.lineTo(16.3, 15.3);
        palette.cubicTo(18.8, 15.3, 20.5, 13.6, 20.5, 11.2);
        palette.cubicTo(20.5, 6.9, 16.7, 3.5, 12, 3.5);
        palette.closeSubpath();
        fillOrStroke(palette);
        painter.setPen(Qt::NoPen);
        painter.setBrush(filled ? Qt::transparent : color);
        for (const QPointF& dot : {QPointF(7.8, 11.2), QPointF(10, 7.5), QPointF(14.3, 7.5)})
            painter.drawEllipse(dot, 1.3, 1.3);
        break;
    }
    case LineIcon::Sparkles: {
        const auto sparkle = [](double cx, double cy, double r) {
            QPainterPath path;
            path.moveTo(cx, cy - r);
            // Each side uses the centre as its control point, which pulls it inwards. With r 7,
            // the middle of a side is only 1.75 units from the centre along each axis, while the
            // tips stay 7 away.
            path.quadTo(cx, cy, cx + r, cy);
            path.quadTo(cx, cy, cx, cy + r);
            path.quadTo(cx, cy, cx - r, cy);
            path.quadTo(cx, cy, cx, cy - r);
            path.closeSubpath();
            return path;
        };
        fillOrStroke(sparkle(10, 13, 7));
        fillOrStroke(sparkle(18, 6, 3.2));
        break;
    }
    case LineIcon::Download:
        painter.drawPath(circle(12, 12, 8.5));
        painter.drawLine(QPointF(12, 7.5), QPointF(12, 15));
        painter.drawPath(polyline({{8.8, 12}, {12, 15.2}, {15.2, 12}}));
        painter.drawLine(QPointF(8.5, 17.2), QPointF(15.5, 17.2));
        break;
    case LineIcon::Info:
        painter.drawPath(circle(12, 12, 8.5));
        painter.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(12, 7.8), 1.1, 1.1);
        break;
    case LineIcon::Feedback:
        painter.drawPath(
            polyline({{4, 5.5}, {20, 5.5}, {20, 16.5}, {10, 16.5}, {6, 20}, {6, 16.5}, {4, 16.5}}, true));
        painter.drawLine(QPointF(12, 8.5), QPointF(12, 11.5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(12, 13.9), 1, 1);
        break;
    case LineIcon::Broom:
        painter.drawLine(QPointF(17.5, 3.5), QPointF(12.5, 11));
        painter.drawPath(polyline({{9, 10}, {16, 13.5}, {13.5, 20.5}, {4.5, 16}}, true));
        painter.drawLine(QPointF(9.5, 15), QPointF(8.3, 18.3));
        painter.drawLine(QPointF(12.5, 16.3), QPointF(11.2, 19.6));
        break;
    case LineIcon::Person:
        fillOrStroke(circle(12, 8.5, 4));
        // The shoulders stay an open stroke even when the head is filled.
        painter.drawPath(
            polyline({{4.5, 20}, {5.5, 16.5}, {8.5, 14.5}, {15.5, 14.5}, {18.5, 16.5}, {19.5, 20}}));
        break;
    case LineIcon::Key:
        fillOrStroke(circle(8, 15.5, 4.5));
        // The shaft starts on the ring's edge, about 4.5 units from its centre, and runs at 45
        // degrees. Both teeth below start on it: x + y is 23.5 at (16.5, 7) and at (14, 9.5), just
        // as along the shaft.
        painter.drawPath(polyline({{11.2, 12.3}, {19.5, 4}}));
        painter.drawPath(polyline({{16.5, 7}, {19, 9.5}}));
        painter.drawPath(polyline({{14, 9.5}, {16, 11.5}}));
        break;
    case LineIcon::BookmarkAdd:
        // The outline stops short of the top right corner, where the plus sign goes.
        painter.drawPath(polyline({{13, 4}, {6.5, 4}, {6.5, 20.5}, {12, 16.5}, {17.5, 20.5}, {17.5, 11}}));
        painter.drawLine(QPointF(17.5, 2.5), QPointF(17.5, 8.5));
        painter.drawLine(QPointF(14.5, 5.5), QPointF(20.5, 5.5));
        break;
    case LineIcon::CardList:
        painter.drawRoundedRect(QRectF(4, 4, 16, 7), 2, 2);
        painter.drawRoundedRect(QRectF(4, 13, 16, 7), 2, 2);
        break;
    case LineIcon::Grid:
        // Tiles of 6.5 units cover 4 to 10.5 and 13.5 to 20 on both axes, with a gap of 3 between
        // them.
        for (const QPointF corner : {QPointF(4, 4), QPointF(13.5, 4), QPointF(4, 13.5), QPointF(13.5, 13.5)})
            painter.drawRoundedRect(QRectF(corner, QSizeF(6.5, 6.5)), 1.5, 1.5);
        break;
    case LineIcon::FolderOpen: {
        // The back starts at (3, 18.5), where the front also starts and ends, and stops at (19.5,
        // 10) on the front's top edge. The two open paths therefore read as one closed folder.
        QPainterPath back;
        back.moveTo(3, 18.5);
        back.lineTo(3, 5.5);
        back.quadTo(3, 4, 4.5, 4);
        back.lineTo(9, 4);
        back.lineTo(11, 6.5);
        back.lineTo(18, 6.5);
        back.quadTo(19.5, 6.5, 19.5, 8);
        back.lineTo(19.5, 10);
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
    case LineIcon::FolderStar:
        painter.drawPath(tabbedFolder());
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(star({12, 13.6}, 4.2, 1.9));
        break;
    case LineIcon::CheckCircle:
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawPolyline(QPolygonF({{8, 12.2}, {11, 15}, {16.2, 9.4}}));
        break;
    case LineIcon::Check:
        painter.drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19, 7}}));
        break;
    case LineIcon::Edit: {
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
        // Both ends lie on the pencil's long edges, where x + y is 20.8 and 27.2; moving an edge
        // means moving this line as well.
        painter.drawLine(QPointF(13.5, 7.3), QPointF(16.7, 10.5));
        break;
    }
    case LineIcon::PhotoLibrary:
        painter.drawRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
        // Only the left and bottom edges of the picture behind are drawn, so it seems covered by
        // the front one.
        painter.drawPolyline(QPolygonF({{3, 7}, {3, 19.5}, {3.5, 21}, {17, 21}}));
        painter.drawPolyline(QPolygonF({{9.5, 14.5}, {12.5, 10.5}, {15, 13}, {16.5, 11.5}, {18.5, 14.5}}));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(16.5, 7), 1.3, 1.3);
        break;
    }
    painter.restore();
}

// `size` is in logical pixels: size 20 at ratio 2 gives a bitmap of 40 by 40 that still measures
// 20 in a layout. The ratio is the application's, the highest among its screens, or 1.0 when there
// is no application object.
QPixmap lineIconPixmap(LineIcon icon, const QColor& color, int size, bool filled)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    // Set before the painter is created, so that painting happens in logical coordinates and the
    // box below can be `size` wide at any ratio.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, and the filled icons need an alpha channel for their
    // cut lines.
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is returned; a pixmap should not be
        // copied or handed on while it is being painted.
        QPainter painter(&pixmap);
        paintLineIcon(painter, icon, QRectF(0, 0, size, size), color, filled);
    }
    return pixmap;
}

QIcon lineIcon(LineIcon icon, const QColor& color, int size, bool filled)
{
    const QPixmap pixmap = lineIconPixmap(icon, color, size, filled);
    QIcon result;
    result.addPixmap(pixmap, QIcon::Normal);
    result.addPixmap(pixmap, QIcon::Active);
    // Given explicitly because QIcon otherwise lets the style derive a greyed pixmap for disabled
    // buttons. Here the colour stays the caller's in all three modes.
    result.addPixmap(pixmap, QIcon::Disabled);
    return result;
}
