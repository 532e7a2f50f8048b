// The phone library under a finger: touches reach the list as taps, long presses and drags, and a
// quick drag flicks the list on after the finger has left it.

#include "app/features/shell/phone/library_list_model.h"
#include "app/features/shell/phone/library_list_view.h"
#include "app/features/shell/phone/library_screen_parts.h"
#include "app/ui/touch_scrolling.h"
#include "tests/app/features/shell/phone_fixture.h"
#include "tests/support/test_finger.h"

#include <QAbstractButton>
#include <QPointingDevice>
#include <QScrollBar>
#include <QScroller>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class LibraryTouchTest : public PhoneTest {
protected:
    LibraryListView& list() { return *library().list(); }
    QPoint centreOf(int row) { return list().visualRect(list().model()->index(row, 0)).center(); }
    // A finger held still on `at` of `widget` for longer than a long press.
    void holdFinger(QWidget* widget, QPoint at)
    {
        finger_.hold(widget, at, std::chrono::milliseconds(LibraryListView::kLongPressMs + 80));
    }
    void tapFinger(QWidget* widget, QPoint at) { finger_.tap(widget, at); }

    TestFinger finger_;
    QPointingDevice* device_ = finger_.device();
};

} // namespace

TEST_F(LibraryTouchTest, ALongPressOpensTheSheetIntoMultiSelectAndTapsThenPickCards)
{
    for (int i = 0; i < 4; ++i)
        insert(articleRow(u"a%1"_s.arg(i), i));
    makeShell();

    holdFinger(list().viewport(), centreOf(rowOf(u"a1"_s)));
    QAbstractButton* choose = nullptr;
    ASSERT_TRUE(waitFor([&] { return (choose = visibleButton(u"选择多项"_s)) != nullptr; }));
    tapFinger(choose, choose->rect().center());
    ASSERT_TRUE(waitFor([&] { return state().multiSelect(); }));
    waitUntilQuiet();
    EXPECT_EQ(state().selection(), QSet<QString>{u"a1"_s});

    tapFinger(list().viewport(), centreOf(rowOf(u"a3"_s)));
    holdFinger(list().viewport(), centreOf(rowOf(u"a0"_s)));
    EXPECT_EQ(state().selection(), (QSet<QString>{u"a0"_s, u"a1"_s, u"a3"_s}))
        << "in multi-select a tap and a long press both pick a card";
    EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(LibraryTouchTest, AQuickDragFlicksTheListOnAndTheNextTouchStopsIt)
{
    for (int i = 0; i < 60; ++i)
        insert(articleRow(u"a%1"_s.arg(i, 2, 10, QChar(u'0')), i));
    makeShell();
    QScrollBar* bar = list().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 2000) << "a list much longer than the window";
    QWidget* viewport = list().viewport();
    const int x = viewport->width() / 2;

    // Up the screen fast: 45 px every frame.
    QPoint at(x, viewport->height() - 40);
    QTest::touchEvent(viewport, device_).press(0, at);
    for (int step = 0; step < 8; ++step) {
        QTest::qWait(16);
        at.ry() -= 45;
        QTest::touchEvent(viewport, device_).move(0, at);
    }
    QTest::touchEvent(viewport, device_).release(0, at);
    const int released = bar->value();
    EXPECT_GE(released, 6 * 45) << "the list followed the finger";
    EXPECT_EQ(QScroller::scroller(viewport)->state(), QScroller::Scrolling);
    ASSERT_TRUE(waitFor([&] { return bar->value() > released + 200; })) << "the flick glides on";

    // A touch while it glides stops it and opens nothing.
    const QPoint stop(x, viewport->height() / 2);
    QTest::touchEvent(viewport, device_).press(0, stop);
    EXPECT_NE(QScroller::scroller(viewport)->state(), QScroller::Scrolling);
    const int stopped = bar->value();
    QTest::touchEvent(viewport, device_).release(0, stop);
    waitForPostedEvents();
    EXPECT_EQ(bar->value(), stopped);
    EXPECT_TRUE(opened_.isEmpty());

    // A plain tap opens its article again.
    const QModelIndex index = list().indexAt(stop);
    ASSERT_TRUE(index.isValid());
    tapFinger(viewport, stop);
    ASSERT_TRUE(waitFor([this] { return opened_.size() == 1; }));
    EXPECT_EQ(opened_.first(), library().model()->articleAt(index.row())->id);
}

// A swipe from the left edge is the phone's back: it ends multi-select.
TEST_F(LibraryTouchTest, ASwipeFromTheLeftEdgeEndsMultiSelect)
{
    insert(articleRow(u"a"_s));
    insert(articleRow(u"b"_s, 1));
    makeShell();
    state().enterMultiSelect(u"a"_s);
    waitUntilQuiet();
    QWidget* viewport = list().viewport();
    const int y = viewport->height() / 2;

    // Starting away from the edge it is no back gesture.
    QPoint at(EdgeSwipeBack::kEdgeWidth + 20, y);
    QTest::touchEvent(viewport, device_).press(0, at);
    for (int step = 0; step < 6; ++step) {
        at.rx() += 30;
        QTest::touchEvent(viewport, device_).move(0, at);
    }
    QTest::touchEvent(viewport, device_).release(0, at);
    waitForPostedEvents();
    EXPECT_TRUE(state().multiSelect());

    at = QPoint(4, y);
    QTest::touchEvent(viewport, device_).press(0, at);
    for (int step = 0; step < 6; ++step) {
        at.rx() += 30;
        QTest::touchEvent(viewport, device_).move(0, at);
    }
    QTest::touchEvent(viewport, device_).release(0, at);
    ASSERT_TRUE(waitFor([this] { return !state().multiSelect(); }));
    EXPECT_EQ(shell_->currentTab(), 0);
}
