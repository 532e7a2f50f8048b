#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// A selection handle: a bar over the selected line's height with a round drop at its outer end
// (above the first line's top for the start, below the last line's bottom for the end). It is
// drawn in a 38 × 48 box centred on the handle's point.
class WaterdropHandlePainter {
public:
    static constexpr double kBoxWidth = 38;
    static constexpr double kBoxHeight = 48;

    WaterdropHandlePainter(QColor color, bool isStart, double lineHeight)
        : color_(color)
        , isStart_(isStart)
        , lineHeight_(lineHeight)
    {}

    void paint(QPainter& painter, const QRectF& box) const;
    bool shouldRepaint(const WaterdropHandlePainter& old) const
    {
        return old.color_ != color_ || old.isStart_ != isStart_ || old.lineHeight_ != lineHeight_;
    }

private:
    QColor color_;
    bool isStart_;
    double lineHeight_;
};
