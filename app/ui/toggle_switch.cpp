#include "app/ui/toggle_switch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kSwitchWidth = 44;
constexpr int kSwitchHeight = 26;
constexpr int kSwitchThumbInset = 3;

} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::setColors(const QColor& accent, const QColor& offTrack, const QColor& offThumb)
{
    accent_ = accent;
    offTrack_ = offTrack;
    offThumb_ = offThumb;
    update();
}

void ToggleSwitch::setInteractive(bool interactive)
{
    interactive_ = interactive;
    setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ToggleSwitch::mousePressEvent(QMouseEvent* event)
{
    if (interactive_)
        QAbstractButton::mousePressEvent(event);
    else
        event->ignore();
}

void ToggleSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (interactive_)
        QAbstractButton::mouseReleaseEvent(event);
    else
        event->ignore();
}

void ToggleSwitch::keyPressEvent(QKeyEvent* event)
{
    if (interactive_)
        QAbstractButton::keyPressEvent(event);
    else
        event->ignore();
}

QSize ToggleSwitch::sizeHint() const
{
    return {kSwitchWidth, kSwitchHeight};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(0, 0, kSwitchWidth, kSwitchHeight)
                             .translated((width() - kSwitchWidth) / 2.0, (height() - kSwitchHeight) / 2.0);
    QColor trackColor = accent_;
    trackColor.setAlphaF(0.38f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? trackColor : offTrack_);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    const qreal diameter = track.height() - 2 * kSwitchThumbInset;
    const qreal left =
        isChecked() ? track.right() - kSwitchThumbInset - diameter : track.left() + kSwitchThumbInset;
    const QRectF thumb(left, track.top() + kSwitchThumbInset, diameter, diameter);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(thumb.translated(0, 1));
    painter.setBrush(isChecked() ? accent_ : offThumb_);
    painter.drawEllipse(thumb);
    if (!isEnabled()) {
        painter.setBrush(QColor(255, 255, 255, 90));
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    }
}
