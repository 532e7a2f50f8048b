/*
 * Draws a rounded card with a shadow and brings it in once by sliding and fading. One number, the
 * entrance from 0 to 1, drives both: the animation and setRestingGeometry go through setEntrance,
 * which derives opacity and position from it. So a new resting place, such as after a window
 * resize, can be set at any moment, even in mid-slide.
 */
#include "account/src/ui/vask_bottom_bar.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace {

constexpr int kBottomBarEntranceDelayMs = 250;
constexpr int kBottomBarEntranceMs = 320;

} // namespace

VaskBottomBar::VaskBottomBar(bool dark, qreal radius, QWidget* parent)
    : QWidget(parent)
    , dark_(dark)
    , radius_(radius)
{
    opacity_ = new QGraphicsOpacityEffect(this);
    opacity_->setOpacity(0);
    setGraphicsEffect(opacity_);
}

void VaskBottomBar::setRestingGeometry(const QRect& geometry)
{
    resting_ = geometry;
    setEntrance(entrance_);
}

void VaskBottomBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (entranceScheduled_)
        return;
    // Set before the timer starts, so showing the bar again does not play the entrance twice.
    entranceScheduled_ = true;
    QTimer::singleShot(kBottomBarEntranceDelayMs, this, [this] {
        if (!isVisible())
            return;
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(kBottomBarEntranceMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        connect(animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { setEntrance(value.toReal()); });
        animation_ = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void VaskBottomBar::setEntrance(qreal value)
{
    entrance_ = value;
    opacity_->setOpacity(value);
    // With a height of 80 and an entrance of 0.25 the bar sits 60 pixels below its place. Until a
    // resting rectangle is set, only the opacity changes.
    if (resting_.isValid())
        setGeometry(resting_.translated(0, qRound((1.0 - value) * resting_.height())));
}

QRectF VaskBottomBar::paintCard(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    // A soft shadow: a few widening, fading outlines under the card.
    for (int ring = kShadow; ring > 0; --ring) {
        QPainterPath halo;
        // Rings run from 8 down to 1 and overlap, so their faint fills add up towards the card.
        // The shift of 2 makes the shadow fall downwards.
        halo.addRoundedRect(card.adjusted(-ring, -ring + 2, ring, ring + 2), radius_ + ring, radius_ + ring);
        painter.fillPath(halo, QColor(0, 0, 0, dark_ ? 10 : 5));
    }
    QPainterPath shape;
    shape.addRoundedRect(card, radius_, radius_);
    painter.fillPath(shape, dark_ ? QColor(0x1F, 0x20, 0x24) : QColor(Qt::white));
    return card;
}
