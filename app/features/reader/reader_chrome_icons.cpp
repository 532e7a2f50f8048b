/*
 * Paints the icons of the reader's bar with QPainter. The entry point saves the painter's state,
 * maps a centred square of the box onto the grid and sets one stroke pen. The switch then draws a
 * single icon in grid units, and the final restore undoes all of it for the caller. The panel and
 * chevron helpers rely on that pen and transform being in place.
 */
#include "app/features/reader/reader_chrome_icons.h"

#include "app/core/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Every icon is drawn on a 20 × 20 grid.
constexpr double kGrid = 20.0;

void paintPanel(QPainter& painter, double dividerX)
{
    painter.drawRoundedRect(QRectF(2.5, 3.5, 15, 13), 2.6, 2.6);
    painter.drawLine(QPointF(dividerX, 3.5), QPointF(dividerX, 16.5));
}

// Direction 1 points right and -1 left: a tip at 13.2 has its arms start at 13.2 - 2.2 = 11, and a
// tip at 11 with -1 has them start at 13.2, so both arrows fill the same span.
void paintChevron(QPainter& painter, double tipX, double direction)
{
    QPainterPath chevron;
    chevron.moveTo(tipX - 2.2 * direction, 7.6);
    chevron.lineTo(tipX, 10);
    chevron.lineTo(tipX - 2.2 * direction, 12.4);
    painter.drawPath(chevron);
}

} // namespace

void paintReaderIcon(QPainter& painter, ReaderIcon icon, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(box.width(), box.height());
    // Centres the square along the longer side: a 40 × 20 box gives side 20 and a shift of 10 to
    // the right.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kGrid, side / kGrid);
    QPen pen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    switch (icon) {
    case ReaderIcon::back: {
        QPainterPath chevron;
        chevron.moveTo(12.5, 4.5);
        chevron.lineTo(7, 10);
        chevron.lineTo(12.5, 15.5);
        pen.setWidthF(1.8);
        // The painter holds a copy of the pen, so the wider stroke counts only once it is set
        // again.
        painter.setPen(pen);
        painter.drawPath(chevron);
        break;
    }
    case ReaderIcon::sidebarExpand:
        paintPanel(painter, 7.5);
        paintChevron(painter, 13.2, 1);
        break;
    case ReaderIcon::sidebarCollapse:
        paintPanel(painter, 7.5);
        paintChevron(painter, 11, -1);
        break;
    case ReaderIcon::find:
        painter.drawEllipse(QPointF(8.7, 8.7), 5.2, 5.2);
        painter.drawLine(QPointF(12.6, 12.6), QPointF(16.5, 16.5));
        break;
    case ReaderIcon::typography: {
        QFont font = AppTheme::font();
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, kGrid, kGrid), Qt::AlignCenter, QStringLiteral("Aa"));
        break;
    }
    case ReaderIcon::inspector:
        paintPanel(painter, 12.5);
        painter.drawLine(QPointF(14.3, 7), QPointF(15.6, 7));
        painter.drawLine(QPointF(14.3, 9.6), QPointF(15.6, 9.6));
        break;
    case ReaderIcon::more:
        // Dots are filled without an outline, which would add half the pen's width to their
        // radius.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (const double x : {4.6, 10.0, 15.4})
            painter.drawEllipse(QPointF(x, 10), 1.45, 1.45);
        break;
    }
    painter.restore();
}
