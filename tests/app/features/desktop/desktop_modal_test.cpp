// The desktop modal frame: its size, its page stack and Escape, the barrier, the theme, and the
// sync history frame the sync bar opens.

#include "account/src/utils/preferences.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_modal_shell.h"
#include "app/features/desktop/desktop_page_stack.h"
#include "app/features/desktop/workspace/desktop_sync_history_frame.h"
#include "app/ui/coming_soon_pane.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// A 600 × 600 window leaves 552 × 516, which is 48 and 84 less than the window. The floor of 360
// wins over the window, so a 300 × 300 window still gets a 360 × 360 frame. There is a ceiling as
// well: 1200 × 1000 is cut to 960 × 860 even though a 2400 × 1600 window has room for it.
TEST(DesktopModalSizeTest, ThePreferredSizeIsKeptInsideTheWindowAndAbove360)
{
    const struct {
        QSize window;
        QSize preferred;
        QSize frame;
    } cases[] = {
        {{1280, 820}, {620, 680}, {620, 680}},    {{600, 600}, {620, 680}, {552, 516}},
        {{400, 800}, {620, 680}, {360, 680}},     {{300, 300}, {620, 680}, {360, 360}},
        {{2400, 1600}, {1200, 1000}, {960, 860}}, {{1280, 820}, {200, 100}, {360, 360}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.window.width()).arg(c.window.height()).toStdString());
        EXPECT_EQ(desktopModalFrameSize(c.window, c.preferred), c.frame);
    }
}

namespace {

// Gives each test a shown 1280 × 820 window with its own preferences in a temporary home. A test
// keeps the task it gets from opening the modal and waits for it to become ready after closing, so
// the frame is finished before the fixture is torn down.
class DesktopModalTest : public testing::Test {
protected:
    DesktopModalTest()
    {
        window_.resize(1280, 820);
        window_.show();
    }

    // Opens `child` and waits until the frame has grown to its full size.
    QCoro::Task<> open(QWidget* child, QSize preferred = {620, 680})
    {
        // A QCoro task runs at once up to its first suspension, so the shell can be looked up
        // right after the call.
        QCoro::Task<> showing = showDesktopModal(&window_, child, u"同步历史与诊断日志"_s, preferred, theme_);
        shell_ = window_.findChild<DesktopModalShell*>();
        EXPECT_NE(shell_, nullptr);
        // The graphics effect is there only while the frame grows; once it is gone, geometry and
        // pixels can be measured.
        EXPECT_TRUE(waitFor([&] { return shell_->frame()->graphicsEffect() == nullptr; }));
        return showing;
    }
    // The name serves as both text and object name, so tests can tell which page is showing. It is
    // static so that a lambda without captures can call it.
    static QWidget* page(const QString& name)
    {
        auto* widget = new QLabel(name);
        widget->setObjectName(name);
        return widget;
    }
    void escape()
    {
        // The key goes to the focused widget, as a real key press would, and to the shell only
        // when nothing has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shell_.data(),
                        Qt::Key_Escape);
    }

    // The order matters: the preferences need the home's path and the theme needs the preferences.
    // Destruction runs in reverse, so the window and any open shell go before the theme they use.
    TempHome home_;
    Preferences preferences_{home_.path() + u"/config/lumora.conf"_s};
    PaperThemeController theme_{preferences_};
    QWidget window_;
    // A QPointer becomes null when the shell is deleted, which lets a test check that closing
    // really removed it.
    QPointer<DesktopModalShell> shell_;
};

} // namespace

// Centring 620 × 680 in 1280 × 820 puts the box at (330, 70); the 1 px border moves the content to
// (331, 71) and takes 2 from each dimension.
TEST_F(DesktopModalTest, TheFrameIsCentredWithItsHeaderAndPagesFillTheRest)
{
    auto showing = open(page(u"first"_s));
    // The frame's box is 620 × 680; its content sits inside the 1 px border.
    EXPECT_EQ(shell_->frame()->geometry(), QRect(331, 71, 618, 678));
    EXPECT_EQ(shell_->title(), u"同步历史与诊断日志"_s);
    EXPECT_EQ(shell_->closeButton()->toolTip(), u"关闭 (Esc)"_s);
    EXPECT_GE(shell_->closeButton()->width(), 28);
    EXPECT_EQ(shell_->pages()->geometry().top(), DesktopModalShell::kHeaderHeight);
    EXPECT_EQ(shell_->pages()->height(), 678 - DesktopModalShell::kHeaderHeight);

    // The frame follows the window.
    window_.resize(600, 600);
    // The size rule gives 552 × 516 for this window, less the border on both sides.
    EXPECT_EQ(shell_->frame()->size(), QSize(550, 514));
    shell_->closeButton()->click();
    ASSERT_TRUE(waitFor([&] { return showing.isReady(); }));
    EXPECT_TRUE(shell_.isNull());
}

// Escape undoes one level at a time: with two pages it only pops, and the modal's task stays
// pending. With just the first page left, it starts the closing.
TEST_F(DesktopModalTest, EscapePopsAPushedPageThenClosesTheFrame)
{
    auto showing = open(page(u"first"_s));
    QWidget* second = page(u"second"_s);
    DesktopPageStack* stack = shell_->pages();
    // A page pushes from inside through the stack that holds it.
    DesktopPageStack::of(stack->currentWidget())->push(second);
    EXPECT_EQ(stack->currentWidget(), second);
    EXPECT_EQ(stack->depth(), 2);

    escape();
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(stack->currentWidget()->objectName(), u"first"_s);
    EXPECT_FALSE(showing.isReady());
    EXPECT_FALSE(shell_->closing());

    escape();
    EXPECT_TRUE(shell_->closing());
    ASSERT_TRUE(waitFor([&] { return showing.isReady(); }));
}

TEST_F(DesktopModalTest, TheBarrierClosesAndTheFrameDoesNot)
{
    auto showing = open(page(u"first"_s));
    // Both clicks are sent to the shell itself, so it has to tell by position whether the frame
    // was hit. The point (10, 10) lies well outside a frame that starts near (330, 70).
    QTest::mouseClick(shell_, Qt::LeftButton, {}, shell_->frame()->geometry().center());
    EXPECT_FALSE(shell_->closing());
    QTest::mouseClick(shell_, Qt::LeftButton, {}, {10, 10});
    EXPECT_TRUE(shell_->closing());
    ASSERT_TRUE(waitFor([&] { return showing.isReady(); }));
}

TEST_F(DesktopModalTest, ASwitchOfThePaperThemeRecoloursTheOpenFrame)
{
    auto showing = open(page(u"first"_s));
    // Grabs the window anew on each call, so it sees what is painted now. The offset of (200, 10)
    // lands in the header strip, near the top edge.
    auto frameFill = [&] {
        const QPoint inside = shell_->frame()->geometry().topLeft() + QPoint(200, 10);
        return window_.grab().toImage().pixelColor(inside);
    };
    auto titleColour = [&] {
        return shell_->findChild<QLabel*>(u"desktopModalTitle"_s)->palette().color(QPalette::WindowText);
    };
    EXPECT_EQ(frameFill(), QColor::fromRgba(0xFFF7F7F8));
    EXPECT_EQ(titleColour(), paperThemeData(PaperTheme::warmPaper).muted);

    theme_.setTheme(PaperTheme::night);
    EXPECT_EQ(frameFill(), paperThemeData(PaperTheme::night).surface);
    EXPECT_EQ(titleColour(), paperThemeData(PaperTheme::night).muted);
    shell_->closeFrame();
    ASSERT_TRUE(waitFor([&] { return showing.isReady(); }));
}

TEST_F(DesktopModalTest, TheSyncHistoryFrameHoldsItsPageOrTheComingSoonPane)
{
    // An empty page builder selects the coming soon pane.
    QCoro::Task<> empty = showDesktopSyncHistory(&window_, theme_, {});
    shell_ = window_.findChild<DesktopModalShell*>();
    ASSERT_NE(shell_, nullptr);
    auto* pane = qobject_cast<ComingSoonPane*>(shell_->pages()->currentWidget());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->title(), u"同步历史与诊断日志"_s);
    shell_->closeFrame();
    ASSERT_TRUE(waitFor([&] { return empty.isReady(); }));

    QCoro::Task<> filled = showDesktopSyncHistory(&window_, theme_, [] { return page(u"history"_s); });
    ASSERT_TRUE(waitFor([&] {
        // Looks for a shell that is not closing, so that the one from the first half cannot be
        // taken for the new one.
        for (DesktopModalShell* shell : window_.findChildren<DesktopModalShell*>())
            if (!shell->closing())
                shell_ = shell;
        return shell_ && !shell_->closing();
    }));
    EXPECT_EQ(shell_->pages()->currentWidget()->objectName(), u"history"_s);
    shell_->closeFrame();
    ASSERT_TRUE(waitFor([&] { return filled.isReady(); }));
}
