#include "account/src/ui/avatar/avatar_crop_view.h"

#include <algorithm>
#include <cmath>

QSize avatarDecodeSize(QSize source)
{
    const int longer = std::max(source.width(), source.height());
    if (longer <= kAvatarDecodeLongestSide)
        return source;
    const double factor = double(kAvatarDecodeLongestSide) / longer;
    return {int(std::floor(source.width() * factor)), int(std::floor(source.height() * factor))};
}

void AvatarCropView::setImageSize(QSize pixels)
{
    image_ = pixels;
    laidOut_ = false;
    if (!viewport_.isEmpty())
        layOut();
}

void AvatarCropView::setViewport(QSizeF viewport)
{
    viewport_ = viewport;
    if (!laidOut_ && !image_.isEmpty() && !viewport_.isEmpty())
        layOut();
}

double AvatarCropView::circleDiameter() const
{
    return 0.72 * std::min(viewport_.width(), viewport_.height());
}

QPointF AvatarCropView::center() const
{
    return {viewport_.width() / 2, viewport_.height() / 2};
}

double AvatarCropView::smallestScale() const
{
    return circleDiameter() / std::min(image_.width(), image_.height());
}

void AvatarCropView::layOut()
{
    minScale_ = smallestScale();
    scale_ = minScale_;
    maxScale_ = kMaxZoom * minScale_;
    offset_ = center() - QPointF(image_.width() * scale_ / 2, image_.height() * scale_ / 2);
    laidOut_ = true;
}

void AvatarCropView::beginGesture(QPointF focal)
{
    startFocal_ = focal;
    startScale_ = scale_;
    startOffset_ = offset_;
}

void AvatarCropView::updateGesture(QPointF focal, double gestureScale)
{
    scale_ = std::clamp(startScale_ * gestureScale, minScale_, maxScale_);
    // The image point under the starting focal point stays under the moving one.
    const double ratio = scale_ / startScale_;
    offset_ = focal - (startFocal_ - startOffset_) * ratio;
    clampTransform();
}

void AvatarCropView::clampTransform()
{
    if (image_.isEmpty() || viewport_.isEmpty())
        return;
    minScale_ = smallestScale();
    maxScale_ = kMaxZoom * minScale_;
    scale_ = std::clamp(scale_, minScale_, maxScale_);
    const double radius = circleDiameter() / 2;
    const QPointF c = center();
    const auto clampAxis = [radius](double value, double centre, double length) {
        const double lo = centre + radius - length;
        const double hi = centre - radius;
        return lo <= hi ? std::clamp(value, lo, hi) : (lo + hi) / 2;
    };
    offset_.setX(clampAxis(offset_.x(), c.x(), image_.width() * scale_));
    offset_.setY(clampAxis(offset_.y(), c.y(), image_.height() * scale_));
}

QRect AvatarCropView::sourceSquare() const
{
    const double half = circleDiameter() / (2 * scale_);
    const QPointF c = center();
    const double middleX = (c.x() - offset_.x()) / scale_;
    const double middleY = (c.y() - offset_.y()) / scale_;
    const double x0 = std::clamp(middleX - half, 0.0, double(image_.width()));
    const double x1 = std::clamp(middleX + half, 0.0, double(image_.width()));
    const double y0 = std::clamp(middleY - half, 0.0, double(image_.height()));
    const double y1 = std::clamp(middleY + half, 0.0, double(image_.height()));
    // Whole pixels (a scale of floating steps lands a hair off them), kept inside the image.
    const int side = std::max(1, int(std::lround(std::min(x1 - x0, y1 - y0))));
    const int left = std::clamp(int(std::lround(x0)), 0, std::max(0, image_.width() - side));
    const int top = std::clamp(int(std::lround(y0)), 0, std::max(0, image_.height() - side));
    return {left, top, side, side};
}
