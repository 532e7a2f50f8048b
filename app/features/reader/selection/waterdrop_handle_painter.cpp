/*
 * Draws a selection handle as a round-capped bar over the line's height, with a drop at the end
 * that faces away from the selected text.
 */
#include "app/features/reader/selection/waterdrop_handle_painter.h"

#include <QPainter>

namespace {

constexpr double kHandleBarWidth = 2.2;
constexpr double kHandleDotRadius = 5.5;
constexpr double kHandleDotGap = 4.5;

} // namespace

void WaterdropHandlePainter::paint(QPainter& painter, const QRectF& box) const
{
    const double x = box.left() + box.width() / 2;
    // The start's bar ends at the box's bottom (the first line's bottom); the end's begins at its top.
    const double barTop = isStart_ ? box.top() + kBoxHeight - lineHeight_ : box.top();
    const double barBottom = isStart_ ? box.top() + kBoxHeight : box.top() + lineHeight_;
    // With a line height of 20 in a box at top 100, the start's bar runs from 128 to 148 and its
    // drop centres at 123.5. The gap is 1 less than the drop's radius, so the two overlap.
    const double dotY = isStart_ ? barTop - kHandleDotGap : barBottom + kHandleDotGap;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color_, kHandleBarWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(x, barTop), QPointF(x, barBottom));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QPointF(x, dotY), kHandleDotRadius, kHandleDotRadius);
    painter.restore();
}
