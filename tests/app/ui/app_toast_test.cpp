/*
 * Checks how long a toast stays, where it stands and that taps reach the screen below it.
 * Durations run on a fake clock moved by hand, so a limit is tested to the millisecond without
 * sleeping, while the entrance animation has to be waited for. One window is filled by a button
 * that lies under the capsule, the other is plain white so that the dark capsule can be found in a
 * grab of its pixels. A QPointer turns null when its toast is deleted, which is how the tests see
 * it go.
 */
#include "app/ui/app_toast.h"
#include "app/ui/note_input_sheet.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/wait_for.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class AppToastTest : public testing::Test {
protected:
    AppToastTest()
    {
        window_.resize(800, 600);
        window_.setAutoFillBackground(true);
        QPalette palette = window_.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window_.setPalette(palette);
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        button_ = new QPushButton(u"下面的按钮"_s);
        button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button_);
        window_.show();
        plain_.resize(800, 600);
        plain_.setAutoFillBackground(true);
        plain_.setPalette(palette);
        plain_.show();
    }

    // The rows of the plain window's middle column painted dark, once the entrance has run.
    QList<int> darkRowsAtCentre()
    {
        QWidget* capsule = toast_.visibleToast();
        // The capsule has an animation as its child only while the entrance runs; grabbed earlier,
        // it might not yet have its final place and colour.
        EXPECT_TRUE(waitFor([capsule] { return !capsule->findChild<QVariantAnimation*>(); }));
        const QImage image = plain_.grab().toImage();
        QList<int> rows;
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(image.width() / 2, y)) < 100)
                rows.append(y);
        }
        return rows;
    }

    // Members are destroyed in reverse order, so the windows, and a toast still shown as a child
    // of one, go before toast_ and the clock it was given.
    FakeClock clock_;
    AppToast toast_{clock_};
    QWidget window_;
    QPushButton* button_ = nullptr;
    QWidget plain_;
};

} // namespace

TEST_F(AppToastTest, ANewToastReplacesTheVisibleOneAndKeepsItsOwnDuration)
{
    toast_.show(button_, u"已复制"_s);
    QPointer<QWidget> first = toast_.visibleToast();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), &window_);

    clock_.advance(500ms);
    toast_.show(button_, u"已保存"_s);
    QPointer<QWidget> second = toast_.visibleToast();
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);

    // The first toast's 1400 ms are over; the second stays.
    clock_.advance(900ms);
    // Now at 500 + 900 = 1400 ms. The second toast began at 500, so it ends at 1900: still there
    // at 1899, gone 1 ms later.
    EXPECT_TRUE(second);
    clock_.advance(499ms);
    EXPECT_TRUE(second);
    clock_.advance(1ms);
    EXPECT_FALSE(second);
    EXPECT_EQ(toast_.visibleToast(), nullptr);
}

TEST_F(AppToastTest, ACustomDurationIsKept)
{
    toast_.show(&window_, u"正文抓取失败"_s, {.duration = 3000ms, .icon = {}});
    QPointer<QWidget> shown = toast_.visibleToast();
    clock_.advance(2999ms);
    EXPECT_TRUE(shown);
    clock_.advance(1ms);
    EXPECT_FALSE(shown);
}

TEST_F(AppToastTest, AShowWithoutContextShowsNothingAndRemovesTheVisibleToast)
{
    toast_.show(&window_, u"已复制"_s);
    QPointer<QWidget> visible = toast_.visibleToast();

    toast_.show(nullptr, u"看不见"_s);

    EXPECT_FALSE(visible);
    EXPECT_EQ(toast_.visibleToast(), nullptr);
}

TEST_F(AppToastTest, TapsGoThroughTheCapsuleToTheScreenBelow)
{
    toast_.show(&window_, u"已复制"_s);
    QWidget* capsule = toast_.visibleToast();
    const QPoint centre = capsule->geometry().center();

    EXPECT_TRUE(capsule->testAttribute(Qt::WA_TransparentForMouseEvents));
    // childAt passes over widgets that are transparent for mouse events, so it finds what a tap
    // would reach.
    EXPECT_EQ(window_.childAt(centre), button_);
    EXPECT_EQ(capsule->focusPolicy(), Qt::NoFocus);
}

// Every toast stands in one place: centred, 24 px above the window's lower edge; a sheet open
// over the window that reaches down there sends it 24 px below the top edge instead.
TEST_F(AppToastTest, TheCapsuleStandsAtTheBottomCentreAndKeepsOffAnOpenSheet)
{
    toast_.show(&plain_, u"已复制"_s);
    QList<int> rows = darkRowsAtCentre();
    ASSERT_FALSE(rows.isEmpty());
    // In a 600 px high window the last dark row should be 600 - 1 - 24 = 575, counting rows from
    // 0.
    EXPECT_NEAR(rows.last(), plain_.height() - 1 - 24, 1);
    const int height = rows.last() - rows.first() + 1;
    EXPECT_GE(height, 36);
    EXPECT_LE(height, 48);

    QPointer<NoteInputSheet> sheet = new NoteInputSheet(
        &plain_, {.quote = u"一段话"_s, .accent = Qt::darkRed, .background = Qt::white, .ink = Qt::black});
    // The toast's place depends on the panel's, so the panel needs its size before the toast is
    // shown.
    ASSERT_TRUE(waitFor([&] { return sheet->panel()->isVisible() && sheet->panel()->height() > 0; }));
    toast_.show(&plain_, u"已保存"_s);
    const QRect capsule = toast_.visibleToast()->geometry();
    const QRect panel(sheet->panel()->mapTo(&plain_, QPoint()), sheet->panel()->size());
    // The widget reaches 20 px beyond the painted capsule on each side, so that margin comes off
    // before comparing; a capsule 24 px from the top has its widget's top at 4.
    EXPECT_FALSE(capsule.adjusted(20, 20, -20, -20).intersects(panel));
    EXPECT_NEAR(capsule.top() + 20, 24, 1);
    delete sheet.data();
}

TEST_F(AppToastTest, TheCapsuleFollowsTheWindowSize)
{
    toast_.show(&window_, u"已复制"_s);
    window_.resize(1000, 700);
    // Read without waiting: the toast must have moved by the time resize returns.
    const QRect geometry = toast_.visibleToast()->geometry();
    EXPECT_NEAR(geometry.center().x(), 500, 1);
    EXPECT_NEAR(geometry.bottom() - 20, 700 - 1 - 24, 1);
}
