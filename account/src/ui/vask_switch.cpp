/*
 * Paints two small controls by hand, a checkable switch and an endlessly turning ring. The switch
 * looks up its style at each paint, so a changed theme or palette shows at the next repaint. The
 * ring's animation starts in the constructor, writes the angle and asks for a repaint at each
 * step.
 */
#include "account/src/ui/vask_switch.h"

#include "account/src/ui/vask_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

VaskSwitch::VaskSwitch(QWidget* parent)
    : HoverButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void VaskSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = isChecked() ? style.primary : vaskFaded(style.onSurfaceVariant, 0.35);
    if (!isEnabled())
        fill = vaskFaded(fill, 0.4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At 44 by 26 the track is 42 by 24 and the knob 20, which leaves 2 around it. Its left edge
    // is at 3 when off and at 43 - 20 - 2 = 21 when on.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

VaskProgressRing::VaskProgressRing(int size, QColor color, QWidget* parent)
    : QWidget(parent)
    , size_(size)
    , color_(std::move(color))
{
    setFixedSize(size, size);
    auto* spin = new QVariantAnimation(this);
    spin->setStartValue(0.0);
    spin->setEndValue(360.0);
    spin->setDuration(900);
    spin->setLoopCount(-1);
    connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        update();
    });
    spin->start();
}

void VaskProgressRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = color_.isValid() ? color_ : VaskStyle::of(this).primary;
    // A size of 40 gives a pen of 4, and sizes below 20 stay at 2. The ring is inset by a full pen
    // so its stroke is not cut at the edge.
    const qreal pen = std::max(2.0, size_ / 10.0);
    painter.setPen(QPen(ink, pen, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // drawArc() counts in sixteenths of a degree, counter-clockwise; the minus makes the ring turn
    // clockwise. The arc spans 270 degrees and leaves a quarter open.
    painter.drawArc(ring, static_cast<int>(-angle_ * 16), 270 * 16);
}
