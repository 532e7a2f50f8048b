/*
 * Covers a window with a widget that paints the barrier, shadow and frame itself and keeps the
 * content in a child widget clipped to the frame. One value, shown_, drives size, opacity and
 * darkness together: animateTo() moves it between 0 and 1, and each step calls place(), which lays
 * out the frame and repaints. An application-wide event filter holds back shortcuts and focus
 * meant for the rest of the window. closeFrame() only starts the fade out; the end of that
 * animation gives the answer and deletes the overlay.
 */
#include "app/features/desktop/desktop_modal_overlay.h"

#include "account/src/ui/vask_sheet_host.h"
#include "account/src/ui/vask_style.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVariantAnimation>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kOverlayTransitionMs = 180;
constexpr qreal kOverlayStartScale = 0.97;
const QColor kOverlayLightFill = QColor::fromRgba(0xFFF7F7F8);
constexpr int kOverlayShadowLayers = 16;

// The widget an event for `receiver` concerns: the receiver, or the widget owning a shortcut.
QWidget* overlayEventWidget(QObject* receiver)
{
    for (QObject* at = receiver; at != nullptr; at = at->parent())
        if (auto* widget = qobject_cast<QWidget*>(at))
            return widget;
    return nullptr;
}

} // namespace

DesktopModalOverlay::DesktopModalOverlay(QWidget* window, PaperThemeController& theme, DesktopModalLook look)
    : QWidget(window)
    , window_(window)
    , theme_(theme)
    , look_(look)
    , answer_(this)
{
    setFocusPolicy(Qt::StrongFocus);
    frame_ = new QWidget(this);
    frame_->setObjectName(u"desktopModalFrame"_s);
    connect(&theme_, &Notifier::changed, this, qOverload<>(&QWidget::update));
    window->installEventFilter(this);
    // An application filter sees events before their receivers do, which is what lets the overlay
    // stop shortcuts that belong to widgets outside it.
    qApp->installEventFilter(this);

    // Escape also while a field of the page has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (!closing_)
            goBack();
    });
}

DesktopModalOverlay::~DesktopModalOverlay()
{
    qApp->removeEventFilter(this);
}

void DesktopModalOverlay::open()
{
    // The geometry is set before show(), so the first paint already covers the window, with the
    // frame at its starting scale.
    place();
    raise();
    show();
    setFocus(Qt::OtherFocusReason);
    animateTo(1);
}

bool DesktopModalOverlay::dark() const
{
    return AppTheme::forPaperTheme(theme_.current()).roles().dark;
}

QRect DesktopModalOverlay::frameBox() const
{
    // Measured from the overlay's own size, so place() has to set the geometry before it asks for
    // this box.
    const QSize full = frameSizeIn(size());
    // For a full size of 800 by 600, shown_ 0 gives scale 0.97 and 776 by 582, shown_ 0.5 gives
    // 0.985 and 788 by 591, and shown_ 1 gives the full size.
    const qreal scale = kOverlayStartScale + (1 - kOverlayStartScale) * shown_;
    const QSize scaled(qRound(full.width() * scale), qRound(full.height() * scale));
    return QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
}

void DesktopModalOverlay::place()
{
    if (window_)
        setGeometry(window_->rect());
    // The frame's content sits inside the 1 px border, clipped to its corners.
    const QRect inner = frameBox().adjusted(1, 1, -1, -1);
    frame_->setGeometry(inner);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(inner.size())), kRadius - 1, kRadius - 1);
    // A widget's mask also clips its children, so page content cannot cover the rounded border.
    // The radius is one less than the frame's because this box lies one pixel further in.
    frame_->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    update();
}

void DesktopModalOverlay::animateTo(qreal end)
{
    // Created on first use and then reused, so the handlers are connected once and look at
    // closing_ to tell a fade out from a fade in.
    if (animation_ == nullptr) {
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(kOverlayTransitionMs);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            shown_ = value.toReal();
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(frame_->graphicsEffect()))
                effect->setOpacity(shown_);
            place();
        });
        connect(animation_, &QVariantAnimation::finished, this, [this] {
            if (closing_) {
                answer_.give(true);
                // Deletion waits for the event loop because this runs inside a signal of the
                // animation, which is a child of the overlay.
                deleteLater();
                return;
            }
            // Once fully shown, the content paints directly again instead of through the effect's
            // offscreen buffer.
            frame_->setGraphicsEffect(nullptr);
        });
    }
    auto* effect = new QGraphicsOpacityEffect(frame_);
    // The new effect starts at the present opacity, so the content does not flash before the first
    // animation step. Setting it deletes the previous effect.
    effect->setOpacity(shown_);
    frame_->setGraphicsEffect(effect);
    // Stopping midway does not emit finished, so closing during the fade in does not give the
    // answer early. The new run starts from the current value: closed at 0.4, the frame fades from
    // 0.4 to 0.
    animation_->stop();
    animation_->setStartValue(shown_);
    animation_->setEndValue(end);
    animation_->setEasingCurve(end > shown_ ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    animation_->start();
}

void DesktopModalOverlay::closeFrame()
{
    if (closing_)
        return;
    // Set before the animation starts, since the finished handler reads it. It also makes further
    // close requests do nothing.
    closing_ = true;
    animateTo(0);
}

bool DesktopModalOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Resize) {
        place();
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::Shortcut && type != QEvent::ShortcutOverride && type != QEvent::FocusIn)
        return false;
    // From the start of the fade out, the window gets its shortcuts and focus back.
    if (closing_)
        return false;
    QWidget* target = overlayEventWidget(watched);
    // Events for other windows, for the overlay itself and for its descendants pass through.
    if (target == nullptr || target->window() != window() || target == this || isAncestorOf(target))
        return false;
    // Another frame over the same window keeps its own input.
    for (QWidget* at = target; at != nullptr; at = at->parentWidget())
        if (qobject_cast<DesktopModalOverlay*>(at) != nullptr)
            return false;
    // A sheet opened over the frame keeps its own input.
    if (VaskSheetHost::topmost(window()) != nullptr)
        return false;
    if (type == QEvent::FocusIn) {
        // Focus that lands elsewhere in the window is pulled back. The FocusIn this causes on the
        // overlay passes the target check above, so it does not loop.
        setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

void DesktopModalOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool isDark = dark();
    const PaperThemeData& colors = paperThemeData(theme_.current());
    const qreal barrier = isDark ? look_.barrierDark : look_.barrierLight;
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(barrier * 255 * shown_)));

    // The half-pixel inset centres the one-pixel border on whole pixels, which keeps its straight
    // edges sharp.
    const QRectF box = QRectF(frameBox()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The shadow: layers growing out to the blur's reach, together about the shadow's opacity.
    const double shadowOpacity = (isDark ? look_.shadowDark : look_.shadowLight) * shown_;
    // Sixteen stacked layers of alpha a cover 1 - (1 - a)^16, and this solves for a. An opacity of
    // 0.16 needs about 0.011 per layer, which rounds to 3 of 255.
    const double layerAlpha = 1 - std::pow(1 - shadowOpacity, 1.0 / kOverlayShadowLayers);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(layerAlpha * 255)));
    for (int layer = kOverlayShadowLayers; layer >= 1; --layer) {
        // With a blur of 32, the layers reach from 16 units out down to 1. The outer rim is
        // covered by one layer and the middle by all, so the shadow fades outwards.
        const qreal spread = look_.shadowBlur / 2.0 * layer / kOverlayShadowLayers;
        const QRectF shade = box.translated(0, look_.shadowOffset).adjusted(-spread, -spread, spread, spread);
        painter.drawRoundedRect(shade, kRadius + spread, kRadius + spread);
    }

    QColor fill = !isDark ? kOverlayLightFill : look_.darkFillIsPage ? colors.page : colors.surface;
    QColor border = vaskFaded(colors.border, look_.borderAlpha);
    fill.setAlphaF(float(shown_));
    border.setAlphaF(float(border.alphaF() * shown_));
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(box, kRadius, kRadius);
}

void DesktopModalOverlay::mousePressEvent(QMouseEvent* event)
{
    // Only a press outside the frame asks to close. It goes through requestClose(), which a
    // subclass may override.
    if (!closing_ && !frameBox().contains(event->position().toPoint()))
        requestClose();
    // An unaccepted press would go on to the parent window under the barrier.
    event->accept();
}

void DesktopModalOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (!closing_)
            goBack();
        // Accepted during the fade out too, so a second Escape does not travel on to the window.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
