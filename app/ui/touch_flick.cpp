#include "app/ui/touch_flick.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QScrollBar>
#include <QScroller>
#include <QScrollerProperties>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kDragSlop = 8;
constexpr char kFlickViewport[] = "lumoraTouchFlick";

bool fromFinger(const QMouseEvent* event)
{
    const QPointingDevice* device = event->pointingDevice();
    return device && device->type() == QInputDevice::DeviceType::TouchScreen;
}

// The flick viewports `widget` lies in, innermost first.
QList<QWidget*> flickViewportsAround(QWidget* widget)
{
    QList<QWidget*> viewports;
    for (QWidget* at = widget; at; at = at->parentWidget())
        if (at->property(kFlickViewport).toBool())
            viewports.append(at);
    return viewports;
}

bool scrollsAlong(QWidget* viewport, Qt::Orientation axis)
{
    auto* area = qobject_cast<QAbstractScrollArea*>(viewport->parentWidget());
    if (!area)
        return false;
    const QScrollBar* bar = axis == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    return bar->maximum() > bar->minimum();
}

// A slider, a text field or a spin box drags for itself: selecting, moving its handle.
bool draggedByItself(QWidget* widget, QWidget* viewport)
{
    for (QWidget* at = widget; at && at != viewport; at = at->parentWidget())
        if (qobject_cast<QAbstractSlider*>(at) || qobject_cast<QLineEdit*>(at) ||
            qobject_cast<QTextEdit*>(at) || qobject_cast<QPlainTextEdit*>(at) ||
            qobject_cast<QAbstractSpinBox*>(at))
            return true;
    return false;
}

// One finger at a time over every flick area of the app: it watches the mouse events Qt makes of
// touches, on whichever widget of an area they land.
class TouchFlickRouter final : public QObject {
public:
    static void ensure()
    {
        static QPointer<TouchFlickRouter> router;
        if (!router)
            router = new TouchFlickRouter;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window hands each event on to its widget; that is where it is taken or left.
        if (cancelling_ || !watched->isWidgetType())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return press(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove:
            return move(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease:
            return release(static_cast<QMouseEvent*>(event));
        default:
            return false;
        }
    }

private:
    enum class Phase { Idle, Pressed, Flicking, StoppedGlide };

    TouchFlickRouter()
        : QObject(qApp)
    {
        qApp->installEventFilter(this);
    }

    bool press(QWidget* widget, QMouseEvent* event)
    {
        // The same press goes on to the parents when a widget leaves it, and a double click
        // follows its press: neither is a new touch.
        if (phase_ != Phase::Idle && event->timestamp() == pressTime_ &&
            event->globalPosition() == pressGlobal_)
            return phase_ != Phase::Pressed;
        // A touch whose release never came this way (its window went away) ends here.
        if (phase_ == Phase::Flicking)
            drag_.end(local(event), event->timestamp());
        phase_ = Phase::Idle;
        if (event->button() != Qt::LeftButton || !fromFinger(event))
            return false;
        const QList<QWidget*> viewports = flickViewportsAround(widget);
        if (viewports.isEmpty())
            return false;
        bool stopped = false;
        for (QWidget* viewport : viewports)
            stopped = KineticDrag::stopGlide(viewport) || stopped;
        pressGlobal_ = event->globalPosition();
        pressTime_ = event->timestamp();
        if (stopped) {
            phase_ = Phase::StoppedGlide;
            return true;
        }
        if (draggedByItself(widget, viewports.first()))
            return false;
        phase_ = Phase::Pressed;
        pressed_ = widget;
        return false;
    }

    bool move(QMouseEvent* event)
    {
        switch (phase_) {
        case Phase::Idle:
            return false;
        case Phase::StoppedGlide:
            return true;
        case Phase::Flicking:
            drag_.move(local(event), event->timestamp());
            return true;
        case Phase::Pressed:
            break;
        }
        const QPointF travel = event->globalPosition() - pressGlobal_;
        if (travel.manhattanLength() <= kDragSlop)
            return false;
        const Qt::Orientation axis =
            std::abs(travel.y()) >= std::abs(travel.x()) ? Qt::Vertical : Qt::Horizontal;
        const QList<QWidget*> viewports = pressed_ ? flickViewportsAround(pressed_) : QList<QWidget*>();
        const auto viewport = std::find_if(viewports.begin(), viewports.end(), [axis](QWidget* candidate) {
            return scrollsAlong(candidate, axis);
        });
        if (viewport == viewports.end()) {
            phase_ = Phase::Idle;
            return false;
        }
        takeOver(*viewport, event);
        return true;
    }

    bool release(QMouseEvent* event)
    {
        const Phase phase = std::exchange(phase_, Phase::Idle);
        if (phase == Phase::Flicking)
            drag_.end(local(event), event->timestamp());
        pressed_ = nullptr;
        return phase == Phase::Flicking || phase == Phase::StoppedGlide;
    }

    void takeOver(QWidget* viewport, QMouseEvent* event)
    {
        phase_ = Phase::Flicking;
        if (pressed_) {
            // Released far outside it: no widget counts that as a tap, and each drops its press.
            const QPointF away(-100000, -100000);
            QMouseEvent cancel(QEvent::MouseButtonRelease, away, away, pressed_->mapToGlobal(away),
                               Qt::LeftButton, Qt::NoButton, event->modifiers(), event->pointingDevice());
            cancel.setTimestamp(event->timestamp());
            cancelling_ = true;
            QCoreApplication::sendEvent(pressed_, &cancel);
            cancelling_ = false;
        }
        drag_.begin(viewport, viewport->mapFromGlobal(pressGlobal_), pressTime_, event->timestamp());
        drag_.move(local(event), event->timestamp());
    }

    QPointF local(const QMouseEvent* event) const
    {
        QWidget* viewport = drag_.viewport();
        return viewport ? viewport->mapFromGlobal(event->globalPosition()) : event->position();
    }

    Phase phase_ = Phase::Idle;
    QPointer<QWidget> pressed_;
    QPointF pressGlobal_;
    ulong pressTime_ = 0;
    bool cancelling_ = false;
    KineticDrag drag_;
};

} // namespace

void KineticDrag::prepare(QWidget* viewport)
{
    QScroller* scroller = QScroller::scroller(viewport);
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::DragStartDistance, 0.0);
    scroller->setScrollerProperties(properties);
}

bool KineticDrag::stopGlide(QWidget* viewport)
{
    if (!QScroller::hasScroller(viewport))
        return false;
    QScroller* scroller = QScroller::scroller(viewport);
    if (scroller->state() != QScroller::Scrolling)
        return false;
    scroller->stop();
    return true;
}

void KineticDrag::begin(QWidget* viewport, QPointF pressPos, ulong pressTime, ulong now)
{
    viewport_ = viewport;
    // From where the finger came down, so the drag so far scrolls too.
    QScroller::scroller(viewport)->handleInput(QScroller::InputPress, pressPos, std::min(pressTime, now));
}

void KineticDrag::move(QPointF pos, ulong time)
{
    if (viewport_)
        QScroller::scroller(viewport_)->handleInput(QScroller::InputMove, pos, time);
}

void KineticDrag::end(QPointF pos, ulong time)
{
    if (viewport_)
        QScroller::scroller(viewport_)->handleInput(QScroller::InputRelease, pos, time);
    viewport_ = nullptr;
}

void enableTouchFlick(QAbstractScrollArea* area)
{
    QWidget* viewport = area->viewport();
    viewport->setProperty(kFlickViewport, true);
    KineticDrag::prepare(viewport);
    TouchFlickRouter::ensure();
}
