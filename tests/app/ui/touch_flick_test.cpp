// A scroll area flicked with a finger: taps still reach its widgets, a drag takes their press
// back, a touch stops a glide, and of nested areas the one that scrolls along the drag moves.

#include "app/ui/touch_flick.h"
#include "tests/support/test_finger.h"
#include "tests/support/wait_for.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A page of 40 buttons, each 56 px high, is at least 2240 px tall in a 480 px window, so a flick
// has room to glide. Each button adds its text to clicked_, which shows the tests which taps came
// through.
class TouchFlickTest : public testing::Test {
protected:
    TouchFlickTest()
    {
        window_.resize(360, 480);
        auto* layout = new QVBoxLayout(&window_);
        // Without margins or a frame, the viewport's origin is the window's, so the same points
        // serve for both.
        layout->setContentsMargins(0, 0, 0, 0);
        area_ = new QScrollArea;
        area_->setWidgetResizable(true);
        area_->setFrameShape(QFrame::NoFrame);
        auto* column = new QWidget;
        rows_ = new QVBoxLayout(column);
        for (int row = 0; row < 40; ++row)
            rows_->addWidget(button(u"第%1行"_s.arg(row)));
        area_->setWidget(column);
        layout->addWidget(area_);
        enableTouchFlick(area_);
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    QPushButton* button(const QString& text)
    {
        auto* made = new QPushButton(text);
        made->setFixedHeight(56);
        // The text is captured by value because the parameter is a reference that may not outlive
        // this call.
        QObject::connect(made, &QPushButton::clicked, [this, text] { clicked_.append(text); });
        return made;
    }
    QPushButton* buttonAt(QPoint at) const
    {
        // Null in the spacing between two rows, where the child found is the column and not a
        // button.
        return qobject_cast<QPushButton*>(area_->viewport()->childAt(at));
    }
    QScrollBar* bar() const { return area_->verticalScrollBar(); }

    QWidget window_;
    QScrollArea* area_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QStringList clicked_;
    TestFinger finger_;
};

} // namespace

TEST_F(TouchFlickTest, AFlickGlidesOnClickingNothingAndTheTouchThatStopsItIsNoTap)
{
    QWidget* viewport = area_->viewport();
    const QPoint low(180, 400);
    QPushButton* pressed = buttonAt(low);
    ASSERT_NE(pressed, nullptr);

    finger_.flick(viewport, low, QPoint(0, -320));
    const int released = bar()->value();
    // The finger travels 320 px, but a scroller may use up part of that before it takes the drag,
    // so 240 is enough.
    EXPECT_GE(released, 240) << "the page followed the finger";
    ASSERT_EQ(QScroller::scroller(viewport)->state(), QScroller::Scrolling);
    EXPECT_FALSE(pressed->isDown()) << "the button pressed first was let go";
    ASSERT_TRUE(waitFor([&] { return bar()->value() > released + 200; })) << "the flick glides on";

    finger_.tap(viewport, QPoint(180, 240));
    EXPECT_NE(QScroller::scroller(viewport)->state(), QScroller::Scrolling);
    const int stopped = bar()->value();
    waitForPostedEvents();
    // The position must hold while events run, which shows that the glide ended and did not just
    // change state.
    EXPECT_EQ(bar()->value(), stopped);
    // Covers both touches so far: the flick, which began on a button, and the tap that stopped the
    // glide.
    EXPECT_TRUE(clicked_.isEmpty()) << clicked_.join(u", "_s).toStdString();

    // On a row, not in the gap between two.
    QPoint on(180, 240);
    // In a gap, 10 px further down is on the next row as long as the spacing is no more than 10
    // px.
    if (!buttonAt(on))
        on.ry() += 10;
    QPushButton* under = buttonAt(on);
    ASSERT_NE(under, nullptr);
    finger_.tap(viewport, on);
    EXPECT_EQ(clicked_, QStringList{under->text()}) << "a plain tap clicks again";
}

TEST_F(TouchFlickTest, TheMouseKeepsItsClicksAndADragOfItScrollsNothing)
{
    QWidget* viewport = area_->viewport();
    QTest::mousePress(viewport->window(), Qt::LeftButton, {}, QPoint(180, 400));
    // Eight steps of 40 px go from y = 400 to y = 80, the same path as the finger's flick in the
    // test above.
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(viewport->window(), QPoint(180, 400 - 40 * step));
    QTest::mouseRelease(viewport->window(), Qt::LeftButton, {}, QPoint(180, 80));
    waitForPostedEvents();
    EXPECT_EQ(bar()->value(), 0);

    QPushButton* first = buttonAt(QPoint(180, 30));
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(clicked_, QStringList{first->text()});
}

// A strip that scrolls across inside the page: sideways it moves the strip, up it moves the page.
TEST_F(TouchFlickTest, TheNestedAreaThatScrollsAlongTheDragTakesIt)
{
    auto* strip = new QScrollArea;
    strip->setFixedHeight(70);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* row = new QWidget;
    auto* chips = new QHBoxLayout(row);
    chips->setContentsMargins(0, 0, 0, 0);
    for (int chip = 0; chip < 12; ++chip) {
        QPushButton* made = button(u"标签%1"_s.arg(chip));
        made->setFixedWidth(120);
        chips->addWidget(made);
    }
    // The strip is not set to resize its widget, so the row keeps its full width and overflows
    // sideways.
    strip->setWidget(row);
    // The strip needs its own call, as the page's flick scrolls only the page.
    enableTouchFlick(strip);
    rows_->insertWidget(0, strip);
    // Laid out at its place in the page.
    ASSERT_TRUE(waitFor([&] { return strip->width() > 300 && strip->width() < area_->viewport()->width(); }));
    // Twelve chips of 120 px are at least 1440 px wide in a strip narrower than the 360 px window,
    // which leaves over 1000 px to scroll.
    ASSERT_GT(strip->horizontalScrollBar()->maximum(), 600);
    const QPoint onStrip = strip->viewport()->rect().center();

    finger_.flick(strip->viewport(), onStrip, QPoint(-200, 10));
    // The glide has to end first, or the next touch would be taken as the one that stops it and
    // not as a new drag.
    ASSERT_TRUE(
        waitFor([&] { return QScroller::scroller(strip->viewport())->state() != QScroller::Scrolling; }));
    EXPECT_GT(strip->horizontalScrollBar()->value(), 150);
    // The drag also drifted 10 px down, and none of that may reach the page.
    EXPECT_EQ(bar()->value(), 0);

    finger_.flick(strip->viewport(), onStrip, QPoint(10, -200));
    EXPECT_GT(bar()->value(), 120);
    // The finger started on the strip, yet its scroller must have let go of the upward drag and
    // left it to the page.
    EXPECT_EQ(QScroller::scroller(strip->viewport())->state(), QScroller::Inactive);
    EXPECT_TRUE(clicked_.isEmpty()) << clicked_.join(u", "_s).toStdString();
}
