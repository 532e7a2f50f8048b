/*
 * Draws the round icon button, fades a colour between targets, and moves the focus off a widget
 * that is about to go. The fade stores each step in current_ and asks its owner for a repaint, so
 * the owner has to read current() while painting. The button and the fade both scale alpha through
 * desktopWithOpacity.
 */
#include "app/features/desktop/desktop_widgets.h"

#include "app/core/theme/app_theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVariantAnimation>

DesktopColorFade::DesktopColorFade(QWidget* owner, int durationMs)
    : QObject(owner)
    , owner_(owner)
    , animation_(new QVariantAnimation(this))
{
    animation_->setDuration(durationMs);
    animation_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        current_ = value.value<QColor>();
        owner_->update();
    });
}

void DesktopColorFade::setTarget(const QColor& target)
{
    // Compared with the target asked for, not with current_: a fade to a transparent colour ends
    // on the old hue, so current_ may never equal it.
    if (hasTarget_ && target == target_)
        return;
    // An owner that is not visible takes the colour at once, and a fade still running is stopped.
    if (!hasTarget_ || !owner_->isVisible()) {
        hasTarget_ = true;
        animation_->stop();
        target_ = target;
        current_ = target;
        owner_->update();
        return;
    }
    target_ = target;
    animation_->stop();
    // A transparent end point keeps its hue, so the fade does not pass through grey.
    QColor from = current_.alpha() == 0 ? desktopWithOpacity(target, 0) : current_;
    // Blue fading to a transparent target ends at transparent blue; a transparent start towards
    // red begins as transparent red.
    QColor to = target.alpha() == 0 ? desktopWithOpacity(current_, 0) : target;
    animation_->setStartValue(from);
    animation_->setEndValue(to);
    animation_->start();
}

DesktopIconButton::DesktopIconButton(LineIcon icon, int iconSize, QWidget* parent)
    : HoverButton(parent)
    , icon_(icon)
    , iconSize_(iconSize)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void DesktopIconButton::setIcon(LineIcon icon)
{
    icon_ = icon;
    update();
}

void DesktopIconButton::setColors(const QColor& icon, const QColor& hover)
{
    iconColor_ = icon;
    hoverColor_ = hover;
    update();
}

QSize DesktopIconButton::sizeHint() const
{
    // Leaves 6 pixels on each side of the icon, with a floor of 28: an 18 pixel icon gives 30, a
    // 12 pixel one 28.
    const int side = std::max(28, iconSize_ + 12);
    return {side, side};
}

void DesktopIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if ((isHovered() || isDown()) && isEnabled()) {
        painter.setPen(Qt::NoPen);
        // A press deepens the hover fill: alpha 0.12 becomes about 0.19, and the helper caps the
        // result at 1.
        painter.setBrush(desktopWithOpacity(hoverColor_, isDown() ? 1.6 : 1.0));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    const QColor color = isEnabled() ? iconColor_ : desktopWithOpacity(iconColor_, 0.4);
    const QPointF at((width() - iconSize_) / 2.0, (height() - iconSize_) / 2.0);
    painter.drawPixmap(at, lineIconPixmap(icon_, color, iconSize_));
}

QColor desktopWithOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

QFont desktopFont(double pixelSize, QFont::Weight weight)
{
    return AppTheme::font(pixelSize, weight);
}

void desktopHandFocusUp(QWidget* leaving)
{
    if (leaving == nullptr)
        return;
    // The window's own focus widget: it is kept while another window is active.
    const QWidget* focus = leaving->window()->focusWidget();
    if (focus == nullptr || (focus != leaving && !leaving->isAncestorOf(focus)))
        return;
    // If no ancestor accepts focus, it stays where it is.
    for (QWidget* heir = leaving->parentWidget(); heir != nullptr; heir = heir->parentWidget()) {
        if (heir->focusPolicy() != Qt::NoFocus) {
            heir->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}
