#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>

// The longest side an image is decoded at for cropping.
inline constexpr int kAvatarDecodeLongestSide = 1024;
// The side of the cropped picture.
inline constexpr int kAvatarOutputSide = 512;

// The size an image of `source` pixels is decoded at: a longer side above 1024 brings both sides
// down by the same factor (rounded down); a smaller image keeps its size.
QSize avatarDecodeSize(QSize source);

// Where the image lies under the crop circle: its scale (drawing points per image pixel) and its
// top-left corner in the drawing area. The circle's diameter is 0.72 of the area's shorter side,
// centred; the image always covers the circle, at 1 to 5 times the scale at which its shorter side
// just spans it.
class AvatarCropView {
public:
    static constexpr double kMaxZoom = 5;

    // A new image: the scale and position are laid out again at the next viewport.
    void setImageSize(QSize pixels);
    // The drawing area changed: the circle follows at once; the first one lays the image out
    // (centred at the smallest scale).
    void setViewport(QSizeF viewport);

    QSize imageSize() const { return image_; }
    QSizeF viewport() const { return viewport_; }
    double scale() const { return scale_; }
    double minScale() const { return minScale_; }
    double maxScale() const { return maxScale_; }
    QPointF offset() const { return offset_; }
    double circleDiameter() const;
    QPointF center() const;

    // A drag or pinch: its start, then each step with the gesture's scale (1 for a drag). A zoom
    // keeps the point under the focal point in place; the image is clamped after each step.
    void beginGesture(QPointF focal);
    void updateGesture(QPointF focal, double gestureScale);
    // Keeps the circle inside the image at a scale within the bounds of the current viewport.
    void clampTransform();

    // The image pixels under the circle's bounding square: a whole-pixel square inside the image.
    QRect sourceSquare() const;

private:
    void layOut();
    double smallestScale() const;

    QSize image_;
    QSizeF viewport_;
    double scale_ = 1;
    double minScale_ = 1;
    double maxScale_ = kMaxZoom;
    QPointF offset_;
    bool laidOut_ = false;
    QPointF startFocal_;
    double startScale_ = 1;
    QPointF startOffset_;
};
