#include "account/src/lifecycle/first_frame_watcher.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

void FirstFrameWatcher::watch(QWidget* widget, std::function<void()> callback)
{
    new FirstFrameWatcher(widget, std::move(callback));
}

FirstFrameWatcher::FirstFrameWatcher(QWidget* widget, std::function<void()> callback)
    : QObject(widget)
    , widget_(widget)
    , topLevel_(widget->window())
    , callback_(std::move(callback))
{
    // A widget shown in a window that is already on screen is painted with the window's next
    // repaint, which Qt asks for with an update request to the top-level widget.
    topLevel_->installEventFilter(this);
    watchWindowHandle();
    if (topLevel_->isVisible())
        widget_->update();
}

void FirstFrameWatcher::watchWindowHandle()
{
    QWindow* handle = topLevel_ ? topLevel_->windowHandle() : nullptr;
    if (handle == nullptr || handle == handle_)
        return;
    if (handle_)
        handle_->removeEventFilter(this);
    handle_ = handle;
    handle_->installEventFilter(this);
}

bool FirstFrameWatcher::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WinIdChange:
        // The native window exists from the first show on.
        if (watched == topLevel_)
            watchWindowHandle();
        break;
    case QEvent::Expose:
    case QEvent::UpdateRequest:
        // Seen before Qt paints for it: the check runs after that paint.
        checkSoon();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FirstFrameWatcher::checkSoon()
{
    if (checkPending_ || done_)
        return;
    checkPending_ = true;
    QTimer::singleShot(0, this, [this] {
        checkPending_ = false;
        check();
    });
}

void FirstFrameWatcher::check()
{
    if (done_ || !widget_ || !handle_ || !handle_->isExposed() || !widget_->isVisible())
        return;
    done_ = true;
    if (topLevel_)
        topLevel_->removeEventFilter(this);
    handle_->removeEventFilter(this);
    std::function<void()> callback = std::move(callback_);
    deleteLater();
    callback();
}
