#include "app/ui/toggle_switch.h"

#include <QPainter>
#include <QPainterPath>

ToggleSwitch::ToggleSwitch(QColor accent, bool dark, QWidget* parent)
    : HoverButton(parent)
    , accent_(accent)
    , dark_(dark)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = sizeHint();
    const QRectF track(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    QColor trackColor = accent_;
    trackColor.setAlphaF(0.35f);
    if (!isChecked())
        trackColor = dark_ ? QColor(0x48, 0x48, 0x4A) : QColor(0xD9, 0xD9, 0xDE);
    if (!isEnabled())
        trackColor.setAlphaF(trackColor.alphaF() * 0.5f);
    QPainterPath shape;
    shape.addRoundedRect(track, track.height() / 2, track.height() / 2);
    painter.fillPath(shape, trackColor);
    if (hasFocus()) {
        QColor ring = accent_;
        ring.setAlphaF(0.5f);
        painter.strokePath(shape, QPen(ring, 1.5));
    }

    const qreal diameter = track.height() - 6;
    const qreal x = isChecked() ? track.right() - 3 - diameter : track.left() + 3;
    const QRectF thumb(x, track.top() + 3, diameter, diameter);
    QColor thumbColor = isChecked() ? accent_ : QColor(Qt::white);
    if (isHovered() || isDown())
        thumbColor = thumbColor.lighter(isChecked() ? 110 : 97);
    painter.setPen(QPen(QColor(0, 0, 0, 30), 0.8));
    painter.setBrush(thumbColor);
    painter.drawEllipse(thumb);
}
