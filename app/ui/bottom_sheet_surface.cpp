#include "app/ui/bottom_sheet_surface.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

void paintBottomSheetSurface(QWidget& panel, qreal radius, const QColor& fill, const QColor& edge)
{
    QPainter painter(&panel);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(panel.rect());
    QPainterPath shape;
    // The bottom corners go below the panel's edge and are cut off.
    shape.addRoundedRect(area.adjusted(0, 0, 0, radius), radius, radius);
    painter.setClipRect(area);
    painter.fillPath(shape, fill);
    painter.strokePath(shape.translated(0, 0.5), QPen(edge, 1));
}
