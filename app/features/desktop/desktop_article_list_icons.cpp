/*
 * Draws the list pane's icons as vector shapes in 24-unit coordinates. paintDesktopListIcon maps
 * those coordinates onto any box of any painter, and desktopListIcon uses it on a transparent
 * pixmap to make an icon for buttons.
 */
#include "app/features/desktop/desktop_article_list_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <numbers>

namespace {

QPainterPath starPath()
{
    // Ten corners 36 degrees apart alternate between radius 9.5 and 4.2. Point 0 lies at -90
    // degrees, which is the top because y grows downwards: (12, 3.1). Point 1 lies at -54 degrees
    // on the inner radius, about (14.5, 9.2).
    QPainterPath path;
    for (int point = 0; point < 10; ++point) {
        const double radius = point % 2 == 0 ? 9.5 : 4.2;
        const double angle = -std::numbers::pi / 2 + point * std::numbers::pi / 5;
        const QPointF at(12 + radius * std::cos(angle), 12.6 + radius * std::sin(angle));
        if (point == 0)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    path.closeSubpath();
    return path;
}

} // namespace

void paintDesktopListIcon(QPainter& painter, DesktopListIcon icon, const QRectF& box, const QColor& color)
{
    // Paired with restore() at the end, so the caller's pen, brush, hints and transform come back
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // The pen is scaled with the shapes: in a 48 by 48 box the 1.9 stroke comes out 3.8 wide. A
    // box that is not square stretches both.
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    const QPen pen(color, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case DesktopListIcon::Search:
        painter.drawEllipse(QPointF(10, 10), 6, 6);
        painter.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case DesktopListIcon::Clear:
        painter.drawLine(QPointF(7, 7), QPointF(17, 17));
        painter.drawLine(QPointF(17, 7), QPointF(7, 17));
        break;
    case DesktopListIcon::Inbox: {
        painter.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2.5, 2.5);
        QPainterPath tray;
        tray.moveTo(3.5, 13.5);
        tray.lineTo(8, 13.5);
        tray.quadTo(9, 16.5, 12, 16.5);
        tray.quadTo(15, 16.5, 16, 13.5);
        tray.lineTo(20.5, 13.5);
        painter.drawPath(tray);
        break;
    }
    case DesktopListIcon::Sidebar:
        painter.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2.5, 2.5);
        painter.drawLine(QPointF(9.5, 4.5), QPointF(9.5, 19.5));
        break;
    case DesktopListIcon::Star:
        // The star is a solid shape, so it drops the outline pen and fills with the colour that
        // the other icons use for their strokes.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(starPath());
        break;
    case DesktopListIcon::FolderMove: {
        QPainterPath folder;
        folder.moveTo(3.5, 7);
        folder.lineTo(3.5, 18);
        folder.quadTo(3.5, 19.5, 5, 19.5);
        folder.lineTo(19, 19.5);
        folder.quadTo(20.5, 19.5, 20.5, 18);
        folder.lineTo(20.5, 9.5);
        folder.quadTo(20.5, 8, 19, 8);
        folder.lineTo(11.5, 8);
        folder.lineTo(9.5, 5.5);
        folder.lineTo(5, 5.5);
        folder.quadTo(3.5, 5.5, 3.5, 7);
        painter.drawPath(folder);
        painter.drawLine(QPointF(8.5, 13.8), QPointF(15.5, 13.8));
        painter.drawLine(QPointF(13, 11.3), QPointF(15.5, 13.8));
        painter.drawLine(QPointF(13, 16.3), QPointF(15.5, 13.8));
        break;
    }
    }
    painter.restore();
}

QIcon desktopListIcon(DesktopListIcon icon, const QColor& color, int size)
{
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    // The pixmap holds device pixels while painting stays in logical ones: size 16 at ratio 2
    // allocates 32 by 32, and the painter still sees 16 by 16.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap starts with undefined content, so it has to be cleared before the strokes go
    // on.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintDesktopListIcon(painter, icon, QRectF(0, 0, size, size), color);
    // The painter has to let go of the pixmap before the icon takes its copy.
    painter.end();
    return QIcon(pixmap);
}
