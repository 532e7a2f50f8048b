/*
 * Moves keyboard focus and the mouse over a live window and checks which widget a FocusRing rings,
 * where the ring lies and what colour it has. The fixture stacks four controls, and the tests
 * shift focus among them, mostly waiting until the ring reports the expected widget before reading
 * its geometry or pixels. The ring is handed neither the window nor the controls, so what it shows
 * comes from following the application's focus. The theme is application-wide state, set by the
 * fixture on entry and again on exit.
 */
#include "app/core/theme/app_theme.h"
#include "app/ui/focus_ring.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class FocusRingTest : public testing::Test {
protected:
    FocusRingTest()
    {
        AppTheme::forPaperTheme(PaperTheme::warmPaper).applyTo(*qApp);
        auto* layout = new QVBoxLayout(&window_);
        field_ = new QLineEdit;
        button_ = new QPushButton(u"保存"_s);
        check_ = new QCheckBox(u"自动备份"_s);
        list_ = new QListWidget;
        list_->addItems({u"第一篇"_s, u"第二篇"_s, u"第三篇"_s});
        // Adding the controls makes the window their owner and puts them in its focus chain in
        // this order, which is the Tab order the first test walks.
        for (QWidget* widget : std::initializer_list<QWidget*>{field_, button_, check_, list_})
            layout->addWidget(widget);
        // Buttons take Tab focus on every platform style.
        button_->setFocusPolicy(Qt::StrongFocus);
        check_->setFocusPolicy(Qt::StrongFocus);
        window_.resize(480, 420);
        window_.show();
        window_.activateWindow();
        // A widget has focus only in an active window, so no test starts before that.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    ~FocusRingTest() override { AppTheme::forPaperTheme(PaperTheme::warmPaper).applyTo(*qApp); }

    // Where the widget stands in the window.
    QRect placeOf(const QWidget* widget) const { return {widget->mapTo(&window_, QPoint()), widget->size()}; }

    // The colour of the ring's left edge, half way down.
    QColor ringColour() const
    {
        // Callers wait for a ring first, because a null one would be dereferenced on the next
        // line.
        QWidget* ring = ring_.visibleRing();
        const QImage image = ring->grab().toImage();
        return image.pixelColor(1, image.height() / 2);
    }

    // Declared before the window, so it is there before the first focus event and outlives the
    // controls it may be ringing.
    FocusRing ring_;
    QWidget window_;
    QLineEdit* field_ = nullptr;
    QPushButton* button_ = nullptr;
    QCheckBox* check_ = nullptr;
    QListWidget* list_ = nullptr;
};

} // namespace

TEST_F(FocusRingTest, TabRingsEachControlAroundItsEdgeInTheAccent)
{
    // The window gave the field its focus as it opened: no ring for that.
    ASSERT_TRUE(waitFor([&] { return field_->hasFocus(); }));
    EXPECT_EQ(ring_.visibleRing(), nullptr);
    // The two keys take focus off the field and back again, this time by keyboard. The second goes
    // to whichever widget the first one reached.
    QTest::keyClick(field_, Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    for (QWidget* control : std::initializer_list<QWidget*>{field_, button_, check_}) {
        SCOPED_TRACE(control->metaObject()->className());
        ASSERT_TRUE(waitFor([&] { return ring_.ringedWidget() == control; }));
        const QRect ring = ring_.visibleRing()->geometry();
        EXPECT_TRUE(ring.contains(placeOf(control)));
        // A control at (12, 12) sized 100 by 30 must have its ring at (8, 8) sized 108 by 38.
        EXPECT_EQ(ring, placeOf(control).adjusted(-4, -4, 4, 4));
        QTest::keyClick(control, Qt::Key_Tab);
    }
    // A list gets the ring round its current row, inside the row.
    ASSERT_TRUE(waitFor([&] { return ring_.ringedWidget() == list_; }));
    list_->setCurrentRow(1);
    const QRect row = list_->visualItemRect(list_->item(1));
    // visualItemRect() answers in viewport coordinates, so the mapping starts from the viewport
    // and not from the list.
    const QRect rowInWindow(list_->viewport()->mapTo(&window_, row.topLeft()), row.size());
    EXPECT_TRUE(
        waitFor([&] { return ring_.visibleRing() && ring_.visibleRing()->geometry() == rowInWindow; }));
    QTest::keyClick(list_, Qt::Key_Down);
    const QRect next = list_->visualItemRect(list_->item(2));
    EXPECT_TRUE(waitFor([&] {
        return ring_.visibleRing() && ring_.visibleRing()->geometry().top() ==
                                          list_->viewport()->mapTo(&window_, next.topLeft()).y();
    }));
}

TEST_F(FocusRingTest, TheRingTakesTheAccentOfTheThemeInForce)
{
    for (const PaperTheme paper : {PaperTheme::warmPaper, PaperTheme::night}) {
        SCOPED_TRACE(static_cast<int>(paper));
        const AppTheme theme = AppTheme::forPaperTheme(paper);
        theme.applyTo(*qApp);
        button_->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return ring_.ringedWidget() == button_; }));
        const QColor seen = ringColour();
        const QColor accent = theme.roles().accent;
        // Each channel may be off by 40, so an accent red of 100 accepts 60 to 140 and a blended
        // edge still passes.
        EXPECT_NEAR(seen.red(), accent.red(), 40);
        EXPECT_NEAR(seen.green(), accent.green(), 40);
        EXPECT_NEAR(seen.blue(), accent.blue(), 40);
        // Takes focus off the button, since setFocus() on a widget that already has it sends no
        // focus event in the next pass.
        field_->setFocus(Qt::MouseFocusReason);
    }
}

TEST_F(FocusRingTest, APointerLeavesNoRingUntilTheKeyboardMovesFocusAgain)
{
    button_->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return ring_.visibleRing() != nullptr; }));

    QTest::mouseClick(field_, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return field_->hasFocus(); }));
    EXPECT_EQ(ring_.visibleRing(), nullptr);
    // Focus a program moves after a click shows no ring either.
    check_->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(ring_.visibleRing(), nullptr);
    // Arrow keys in a list are the keyboard at work.
    list_->setFocus(Qt::OtherFocusReason);
    // The list got its focus from code and has no ring yet, so the key press alone must bring it.
    QTest::keyClick(list_, Qt::Key_Down);
    EXPECT_TRUE(waitFor([&] { return ring_.ringedWidget() == list_; }));

    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, list_->visualItemRect(list_->item(0)).center());
    EXPECT_EQ(ring_.visibleRing(), nullptr);
    QTest::keyClick(list_, Qt::Key_Tab);
    EXPECT_TRUE(waitFor([&] { return ring_.visibleRing() != nullptr; }));
}

TEST_F(FocusRingTest, TheRingFollowsItsControlAndLeavesItWhenItHides)
{
    button_->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return ring_.ringedWidget() == button_; }));
    // The layout moves or stretches the button while focus stays put, so the ring has to follow
    // geometry as well as focus.
    window_.resize(640, 500);
    EXPECT_TRUE(
        waitFor([&] { return ring_.visibleRing()->geometry() == placeOf(button_).adjusted(-4, -4, 4, 4); }));
    // Hidden, it hands focus on, and the ring goes with the focus.
    button_->hide();
    EXPECT_TRUE(waitFor([&] { return ring_.ringedWidget() != button_; }));
}
