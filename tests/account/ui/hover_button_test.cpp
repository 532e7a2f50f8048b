/*
 * Sends made-up enter and leave events to a button and checks that its hover state follows and its
 * hook runs only on a change.
 */
#include "account/src/ui/hover_button.h"

#include <QApplication>
#include <QEnterEvent>
#include <gtest/gtest.h>

namespace {

class CountingHoverButton : public HoverButton {
public:
    int changes = 0;

protected:
    void hoverChanged() override { ++changes; }
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

TEST(HoverButtonTest, KnowsThePointerIsOverItAndSaysWhenThatChanges)
{
    CountingHoverButton button;
    button.resize(40, 40);
    button.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);

    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovered());
    // The button is already hovered, so the count stays at 1 and only the leave raises it to 2.
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.changes, 1) << "a second enter changes nothing";
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isHovered());
    EXPECT_EQ(button.changes, 2);
}
