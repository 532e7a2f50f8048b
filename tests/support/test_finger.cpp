/*
 * Plays touch gestures on a widget and uses them to check that a scroll area follows a flick,
 * glides on and stops at a touch. A gesture maps its starting place to the window once, sends its
 * events as touch point 0 of one device and then lets posted events run. The glide check works on
 * the area's viewport and reads the outcome from its vertical scroll bar.
 */
#include "tests/support/test_finger.h"

#include "tests/support/wait_for.h"

#include <QAbstractScrollArea>
#include <QPointingDevice>
#include <QScrollBar>
#include <QScroller>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {

constexpr int kSteps = 8;

} // namespace

TestFinger::TestFinger()
    : device_(QTest::createTouchDevice())
{}

void TestFinger::tap(QWidget* widget, QPoint at)
{
    QWidget* window = widget->window();
    const QPoint point = widget->mapTo(window, at);
    QTest::touchEvent(window, device_).press(0, point);
    QTest::touchEvent(window, device_).release(0, point);
    waitForPostedEvents();
}

void TestFinger::hold(QWidget* widget, QPoint at, std::chrono::milliseconds span)
{
    QWidget* window = widget->window();
    const QPoint point = widget->mapTo(window, at);
    QTest::touchEvent(window, device_).press(0, point);
    bool held = false;
    QTimer::singleShot(span, window, [&held] { held = true; });
    // Keeps the event loop running, so timers that tell a long press from a tap can fire while the
    // finger is down.
    waitFor([&held] { return held; });
    QTest::touchEvent(window, device_).release(0, point);
    waitForPostedEvents();
}

void TestFinger::flick(QWidget* widget, QPoint at, QPoint travel)
{
    QWidget* window = widget->window();
    QPoint point = widget->mapTo(window, at);
    const QPoint start = point;
    QTest::touchEvent(window, device_).press(0, point);
    for (int step = 1; step <= kSteps; ++step) {
        // A frame apart: the scroller measures the finger's pace by the events' times.
        QTest::qWait(16);
        // Counted from the start rather than added up, so rounding does not build up and the last
        // step lands on start + travel. A travel of -360 px moves 45 px a step.
        point = start + travel * step / kSteps;
        QTest::touchEvent(window, device_).move(0, point);
    }
    QTest::touchEvent(window, device_).release(0, point);
    waitForPostedEvents();
}

testing::AssertionResult flickGlides(TestFinger& finger, QAbstractScrollArea* area)
{
    QWidget* viewport = area->viewport();
    const QScrollBar* bar = area->verticalScrollBar();
    // A window resized just before lays its viewport out later on a busy machine; a flick over a
    // viewport still a few pixels high stays under the scroller's drag threshold.
    if (!waitFor([&] { return viewport->height() >= 200; }, std::chrono::seconds(5), "the viewport's layout"))
        return testing::AssertionFailure() << "the viewport is only " << viewport->height() << " px high";
    // At most half the height, so a flick starting at three quarters ends no higher than a quarter
    // and stays inside the viewport. A height of 200 gives 100 px, one of 800 gives 360.
    const int travel = std::min(360, viewport->height() / 2);
    const int before = bar->value();
    // The 200 px beyond the finger's travel leave room for the glide of more than 100 px awaited
    // below.
    if (bar->maximum() - before < travel + 200)
        return testing::AssertionFailure() << "too little to scroll: " << bar->maximum() - before << " px";
    finger.flick(viewport, QPoint(viewport->width() / 2, viewport->height() * 3 / 4), QPoint(0, -travel));
    const int released = bar->value();
    if (released < before + travel * 2 / 3)
        return testing::AssertionFailure()
               << "followed the finger " << released - before << " px of " << travel;
    if (!waitFor([&] { return bar->value() > released + 100; }, std::chrono::seconds(3), "the glide"))
        return testing::AssertionFailure() << "did not glide on";
    // On a busy machine the glide may be over already; then there is nothing to stop.
    if (QScroller::scroller(viewport)->state() != QScroller::Scrolling)
        return testing::AssertionSuccess();
    finger.tap(viewport, viewport->rect().center());
    // Read right after the touch; events handled later must not change it.
    const int stopped = bar->value();
    if (QScroller::scroller(viewport)->state() == QScroller::Scrolling)
        return testing::AssertionFailure() << "a touch did not stop the glide";
    waitForPostedEvents();
    if (bar->value() != stopped)
        return testing::AssertionFailure() << "moved on after the touch that stopped it";
    return testing::AssertionSuccess();
}

QAbstractScrollArea* scrollAreaAround(QWidget* widget)
{
    // Being a child of a scroll area is not enough, since its scroll bars are inside it too; the
    // child has to be its viewport.
    for (QWidget* at = widget; at; at = at->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(at->parentWidget());
            area && area->viewport() == at)
            return area;
    return nullptr;
}
