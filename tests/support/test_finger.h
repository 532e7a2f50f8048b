#pragma once

#include <QPoint>
#include <chrono>
#include <gtest/gtest.h>

class QAbstractScrollArea;
class QPointingDevice;
class QWidget;

// A finger on a touch screen of the test's own. Its touches go to the window at the place of
// `at` on `widget` when they start, as a real finger's would: the widget under it gets them, and
// content that scrolls away under the finger does not drag the finger along.
class TestFinger {
public:
    TestFinger();

    void tap(QWidget* widget, QPoint at);
    // Held still for `span`, then lifted.
    void hold(QWidget* widget, QPoint at, std::chrono::milliseconds span);
    // A quick drag along `travel` in eight steps a frame apart, lifted while still moving.
    void flick(QWidget* widget, QPoint at, QPoint travel);

    QPointingDevice* device() const { return device_; }

private:
    QPointingDevice* device_;
};

// A quick flick up over `area`: the content follows the finger and glides on after it is lifted,
// and a touch while it still glides stops it where it is.
testing::AssertionResult flickGlides(TestFinger& finger, QAbstractScrollArea* area);

// The scroll area `widget` lies in (its viewport's owner); null when none.
QAbstractScrollArea* scrollAreaAround(QWidget* widget);
