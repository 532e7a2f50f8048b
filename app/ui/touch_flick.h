#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;

// A drag handed to the kinetic scroller of a scroll area's viewport: the content follows the
// finger from where it came down, and a quick release lets it glide on. No overshoot: a phone
// page stops at its ends. Positions are in the viewport's coordinates.
class KineticDrag {
public:
    // Readies the scroller of `viewport`; the caller decides what counts as a drag.
    static void prepare(QWidget* viewport);
    // Stops a glide still running; true when there was one (the touch that stops it is no tap).
    static bool stopGlide(QWidget* viewport);

    void begin(QWidget* viewport, QPointF pressPos, ulong pressTime, ulong now);
    void move(QPointF pos, ulong time);
    void end(QPointF pos, ulong time);
    bool active() const { return viewport_ != nullptr; }
    QWidget* viewport() const { return viewport_; }

private:
    QPointer<QWidget> viewport_;
};

// Lets a finger flick `area` with kinetic scrolling while every tap and long press still reaches
// the widget under the finger. A touch becomes a flick once it has moved a few pixels along an
// axis the area scrolls; the widget it pressed then gets its press taken back (a release far
// outside it), so it neither opens nor holds. Mostly sideways drags stay with the widgets (a
// swipe back, a strip that scrolls across). Of nested areas the innermost that can scroll takes
// the flick. A touch while the area glides stops it and is no tap. The mouse keeps its wheel and
// its clicks.
void enableTouchFlick(QAbstractScrollArea* area);
