/*
 * Watches the whole application's events for a swipe that starts at a page's left edge, then runs
 * a callback. eventFilter() sorts the input; press() decides whether a gesture may begin and notes
 * where, and move() measures the travel from there. They share tracking_ and start_, so a move
 * counts only after an accepted press.
 */
#include "app/ui/touch_scrolling.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QTouchEvent>
#include <QWidget>
#include <cmath>

EdgeSwipeBack::EdgeSwipeBack(QWidget* page, std::function<void()> back)
    : QObject(page)
    , page_(page)
    , back_(std::move(back))
{
    // The press may land on any widget of the page, a web view's own among them.
    qApp->installEventFilter(this);
}

EdgeSwipeBack::~EdgeSwipeBack()
{
    qApp->removeEventFilter(this);
}

bool EdgeSwipeBack::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            press(watched, mouse->globalPosition());
        break;
    }
    case QEvent::TouchBegin: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (touch->pointCount() == 1)
            press(watched, touch->point(0).globalPosition());
        break;
    }
    case QEvent::MouseMove:
        if (tracking_)
            move(static_cast<QMouseEvent*>(event)->globalPosition());
        break;
    case QEvent::TouchUpdate: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (tracking_ && touch->pointCount() > 0)
            move(touch->point(0).globalPosition());
        break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        tracking_ = false;
        break;
    default:
        break;
    }
    return false;
}

void EdgeSwipeBack::press(QObject* watched, QPointF globalPos)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    // The application filter also sees events sent to objects that are not widgets, which the cast
    // turns into null.
    if (!page_ || !widget || !page_->isVisible() || (widget != page_ && !page_->isAncestorOf(widget)))
        return;
    const QPointF local = page_->mapFromGlobal(globalPos);
    // Accepts 0 up to but not including 24 pixels from the page's left edge.
    tracking_ = local.x() >= 0 && local.x() < kEdgeWidth;
    start_ = globalPos;
}

void EdgeSwipeBack::move(QPointF globalPos)
{
    const QPointF travel = globalPos - start_;
    // 100 across and 40 down passes; 100 across and 60 down does not, since 100 is below 120, and
    // tracking goes on.
    if (travel.x() < kDistance || travel.x() < 2 * std::abs(travel.y()))
        return;
    // Cleared first, so further moves of the same press queue no second call.
    tracking_ = false;
    // After this event is delivered: going back may take the page away.
    QTimer::singleShot(0, this, [this] {
        if (back_)
            back_();
    });
}
