#include "app/ui/progress_spinner.h"

#include <QPainter>
#include <QVariantAnimation>

ProgressSpinner::ProgressSpinner(int diameter, double stroke, QWidget* parent)
    : QWidget(parent)
    , diameter_(diameter)
    , stroke_(stroke)
    , turn_(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(1000);
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ProgressSpinner::setColor(const QColor& color)
{
    color_ = color;
    update();
}

QSize ProgressSpinner::sizeHint() const
{
    return {diameter_, diameter_};
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color_, stroke_, Qt::SolidLine, Qt::RoundCap));
    const double inset = stroke_ / 2 + 0.5;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const double angle = turn_->currentValue().toDouble();
    // Qt counts sixteenths of a degree, counter-clockwise.
    painter.drawArc(ring, int((90 - angle) * 16), int(-270 * 16));
}

void ProgressSpinner::showEvent(QShowEvent* event)
{
    turn_->start();
    QWidget::showEvent(event);
}

void ProgressSpinner::hideEvent(QHideEvent* event)
{
    turn_->stop();
    QWidget::hideEvent(event);
}
