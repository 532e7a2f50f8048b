#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

// A card the start-up gate lays at the bottom of the window (a new version, a campaign notice). It
// comes in 250 ms after it is first shown: over 320 ms it slides up from one bar height below its
// place while fading in. The card is inset by shadowWidth() on every side, for its soft shadow.
class VaskBottomBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kShadow = 8;

    // Where the bar rests once it has slid in.
    void setRestingGeometry(const QRect& geometry);
    // 0 before the entrance, 1 once it is over.
    qreal entrance() const { return entrance_; }

protected:
    VaskBottomBar(bool dark, qreal radius, QWidget* parent);

    bool dark() const { return dark_; }
    // Paints the shadow and the card (white, near-black when dark); answers the card's rectangle.
    QRectF paintCard(QPainter& painter) const;
    void showEvent(QShowEvent* event) override;

private:
    void setEntrance(qreal value);

    bool dark_;
    qreal radius_;
    QRect resting_;
    qreal entrance_ = 0;
    bool entranceScheduled_ = false;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    QPointer<QVariantAnimation> animation_;
};
