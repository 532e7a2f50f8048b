/*
 * Draws the agent screen's icons as vector shapes on a 24-unit grid and renders them into a pixmap
 * of the requested size. The size and the screen's pixel ratio are handled once in
 * agentIconPixmap(), so the shapes need only grid coordinates.
 */
#include "app/features/agent/agent_access_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kAgentIconStroke = 1.8;

void paintAgentIcon(QPainter& painter, AgentIcon icon, const QColor& color)
{
    // The width is in grid units and scales with the icon: at size 48 the line is 3.6 wide.
    painter.setPen(QPen(color, kAgentIconStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case AgentIcon::Copy:
        painter.drawRoundedRect(QRectF(8.5, 8.5, 11.5, 11.5), 2, 2);
        painter.drawPolyline(
            QPolygonF({{15.5, 5.5}, {15.5, 5}, {14.5, 4}, {5, 4}, {4, 5}, {4, 14.5}, {5, 15.5}}));
        break;
    case AgentIcon::Upload:
        painter.drawLine(QPointF(12, 15), QPointF(12, 4));
        painter.drawPolyline(QPolygonF({{7.5, 8.5}, {12, 4}, {16.5, 8.5}}));
        painter.drawPolyline(QPolygonF({{4.5, 14.5}, {4.5, 19.5}, {19.5, 19.5}, {19.5, 14.5}}));
        break;
    case AgentIcon::Quote: {
        // Two closing quotation marks: a round head with a tail each.
        painter.setBrush(color);
        for (const double x : {5.0, 13.5}) {
            painter.drawEllipse(QRectF(x, 7, 5, 5));
            QPainterPath tail;
            tail.moveTo(x + 5, 9.5);
            tail.cubicTo(x + 5.2, 13.5, x + 3.5, 16, x + 0.8, 17);
            // The tail is an open curve, and a brush would fill the area it encloses. The fill
            // comes back afterwards for the second mark's head.
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tail);
            painter.setBrush(color);
        }
        break;
    }
    }
}

} // namespace

QPixmap agentIconPixmap(AgentIcon icon, const QColor& color, int size)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Allocated in device pixels: size 24 at ratio 2 gives 48x48, still drawn and laid out as 24.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 24.0, size / 24.0);
        paintAgentIcon(painter, icon, color);
    }
    return pixmap;
}

QIcon agentIcon(AgentIcon icon, const QColor& color, int size)
{
    return QIcon(agentIconPixmap(icon, color, size));
}
