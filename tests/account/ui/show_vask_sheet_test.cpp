/*
 * Drives sheets through real clicks and keys over the fixture's window and checks how they close,
 * how large they are and how they look. Most tests open a sheet without waiting, act on overlay_,
 * then call closed() before reading the result, because the opener resumes only from the event
 * loop. A sheet left without a choice ends in nullopt. The last test needs no window: it checks
 * the rule that picks the dialog form from platform and size.
 */
#include "tests/account/ui/sheet_fixture.h"

#include <QPushButton>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

class ShowVaskSheetTest : public SheetFixture {
protected:
    // The card is centred and at most 520 wide, so in the 1280 wide window its left edge is at 380
    // or beyond, well clear of this point.
    QPoint outsideTheCard() const { return QPoint(10, 10); }

    // Valid only after open() has set overlay_; null when the policy gives the sheet no close
    // button.
    VaskCloseButton* closeButton() const { return overlay_->sheet()->closeButton(); }
};

// One row per policy, with the ways out it must offer when the sheet asks for a close button.
struct PolicyCase {
    VaskClosable closable;
    bool closesOnClickOutside;
    bool closesOnEscape;
    bool hasCloseButton;
};

} // namespace

TEST_F(ShowVaskSheetTest, AnActionClosesTheSheetWithItsValue)
{
    auto result =
        open({.title = u"删除这篇文章？"_s,
              .subtitle = u"删除后可在回收站找回"_s,
              .actions = {VaskAction::closing(u"取消"_s, VaskActionStyle::Secondary),
                          VaskAction::closing(u"删除"_s, VaskActionStyle::DangerFilled, u"delete"_s)}});
    snapshot(u"sheet-delete"_s);

    QTest::mouseClick(overlay_->sheet()->actionsBar()->dangerButton(), Qt::LeftButton);

    ASSERT_TRUE(closed(result));
    EXPECT_EQ(result->value, u"delete"_s);
    EXPECT_TRUE(waitFor([&] { return VaskSheetOverlay::topmost(&window_) == nullptr; }));
}

TEST_F(ShowVaskSheetTest, EachPolicyClosesOnlyAsItAllows)
{
    const std::vector<PolicyCase> cases = {
        {VaskClosable::Dismissible, true, true, true},
        {VaskClosable::Prompted, false, true, true},
        {VaskClosable::Gated, false, false, true},
        {VaskClosable::Forced, false, false, false},
    };
    // Each round tries the ways out in turn until one works. Dismissible ends at the click
    // outside, Prompted at Escape, Gated at the close button, and Forced is left for the close by
    // its own action.
    for (const PolicyCase& policy : cases) {
        SCOPED_TRACE(static_cast<int>(policy.closable));
        auto clicked = open({.title = u"标题"_s, .showClose = true, .closable = policy.closable});
        // Fetched before the click, since closing may take the overlay and its sheet away.
        VaskCloseButton* close = closeButton();
        EXPECT_EQ(close != nullptr, policy.hasCloseButton);
        QTest::mouseClick(overlay_, Qt::LeftButton, {}, outsideTheCard());
        // A sheet that closed has answered; its opener resumes from the event loop.
        ASSERT_TRUE(waitForPostedEvents());
        EXPECT_EQ(clicked->done, policy.closesOnClickOutside);
        EXPECT_EQ(clicked->value, std::nullopt);

        // Once the sheet is done, overlay_ must not be used again in this round.
        if (!clicked->done) {
            QTest::keyClick(overlay_->sheet(), Qt::Key_Escape);
            ASSERT_TRUE(waitForPostedEvents());
            EXPECT_EQ(clicked->done, policy.closesOnEscape);
        }
        if (!clicked->done && close) {
            QTest::mouseClick(close, Qt::LeftButton);
            ASSERT_TRUE(closed(clicked));
            EXPECT_EQ(clicked->value, std::nullopt);
        }
        if (!clicked->done)
            overlay_->close(u"by its own action"_s);
        ASSERT_TRUE(closed(clicked));
    }
}

TEST_F(ShowVaskSheetTest, TheWindowBehindTakesNoInputWhileASheetIsOpen)
{
    auto* behind = new QPushButton(u"后面"_s, window_.centralWidget());
    behind->show();
    // Focus is on the button before the sheet opens, so without the block the space key would
    // press it.
    behind->setFocus();
    QSignalSpy pressed(behind, &QPushButton::clicked);

    auto result = open({.title = u"标题"_s, .closable = VaskClosable::Gated});
    QTest::keyClick(behind, Qt::Key_Space);
    QTest::mouseClick(behind, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_FALSE(result->done);

    overlay_->close();
    ASSERT_TRUE(closed(result));
    // The same key now gets through, which shows that the zero above came from the sheet and not
    // from a button that never reacts.
    QTest::keyClick(behind, Qt::Key_Space);
    EXPECT_EQ(pressed.count(), 1);
}

TEST_F(ShowVaskSheetTest, TheDialogIsAtMost520WideAndCappedInHeight)
{
    // 4000 wrapped characters need far more height than the window has, so the cap decides the
    // card's height, not the text.
    const auto tall = [](VaskSheetScope&) {
        auto* body = new QLabel(QString(4000, u'字'));
        body->setWordWrap(true);
        return body;
    };
    auto wide = open({.title = u"很长的正文"_s}, tall);
    EXPECT_EQ(overlay_->card()->width(), 520);
    // 820 * 0.86 is 705.2, cut to 705. The locked ratio of 0.5 below gives 410 in the same way.
    EXPECT_EQ(overlay_->card()->height(), static_cast<int>(820 * 0.86));
    EXPECT_EQ(overlay_->card()->geometry().center(), window_.rect().center());
    overlay_->close();
    ASSERT_TRUE(closed(wide));

    auto locked = open({.title = u"半高"_s, .lockedHeightRatio = 0.5}, tall);
    EXPECT_EQ(overlay_->card()->height(), 410);
    overlay_->close();
    ASSERT_TRUE(closed(locked));

    // A short body keeps the card short: the locked ratio is no minimum in the dialog form.
    auto small = open({.title = u"短"_s, .lockedHeightRatio = 0.5});
    EXPECT_LT(overlay_->card()->height(), 300);
    snapshot(u"sheet-short"_s);
    overlay_->close();
    ASSERT_TRUE(closed(small));

    // Too narrow for 520, so the card takes the window's width less a margin on each side.
    // Widening the window while the sheet is open must bring it back to 520.
    window_.resize(400, 600);
    waitForPostedEvents();
    auto narrow = open({.title = u"窄窗口"_s});
    EXPECT_EQ(overlay_->card()->width(), 400 - 2 * VaskSheetOverlay::kMargin);
    window_.resize(1000, 700);
    waitForPostedEvents();
    EXPECT_EQ(overlay_->card()->width(), 520);
    overlay_->close();
    ASSERT_TRUE(closed(narrow));
}

TEST_F(ShowVaskSheetTest, ASheetWhoseWindowGoesAwayEndsWithoutAValue)
{
    // A window of its own, because the test deletes it and window_ is a member of the fixture.
    // open() always uses window_, so openInto() is called directly.
    auto* other = new QMainWindow();
    other->setCentralWidget(new QLabel(u"另一个窗口"_s));
    other->show();
    auto result = std::make_shared<Result>();
    openInto(other->centralWidget(), text(u"正文"_s), {.title = u"标题"_s}, result);
    EXPECT_FALSE(result->done);

    delete other;

    ASSERT_TRUE(closed(result));
    EXPECT_EQ(result->value, std::nullopt);
}

TEST_F(ShowVaskSheetTest, RendersARoundedCardOverTheDimmedWindow)
{
    auto result = open({.title = u"更新到 2.0"_s,
                        .actions = {VaskAction::closing(u"稍后"_s, VaskActionStyle::Outline),
                                    VaskAction::closing(u"更新"_s, VaskActionStyle::Primary)}});
    const QImage shot = window_.grab().toImage();
    const QRect card = overlay_->card()->geometry();

    // The barrier dims the window; the card's corner is rounded away, its middle is the surface.
    EXPECT_LT(QColor(shot.pixel(5, 5)).lightness(), 140);
    EXPECT_LT(QColor(shot.pixel(card.topLeft() + QPoint(1, 1))).lightness(), 140);
    EXPECT_EQ(QColor(shot.pixel(card.center().x(), card.top() + 30)), QColor(Qt::white));
    // The second action, the primary one. The sample lies 8 pixels in at half height, to miss the
    // rounded corners and the label.
    VaskButton* primary = overlay_->sheet()->actionsBar()->mainRow().at(1);
    const QPoint inPrimary = primary->mapTo(&window_, QPoint(8, primary->height() / 2));
    EXPECT_EQ(QColor(shot.pixel(inPrimary)), QColor(QRgb(0xFFC33E2B)));

    overlay_->close();
    ASSERT_TRUE(closed(result));
}

TEST_F(ShowVaskSheetTest, ADarkWindowGetsADarkSheet)
{
    // Set before opening; the window's palette is the only thing here that asks for a dark sheet.
    QPalette dark = window_.palette();
    dark.setColor(QPalette::Window, QColor(QRgb(0xFF16171B)));
    window_.setPalette(dark);
    auto result = open({.title = u"清空回收站？此操作会永久删除其中的全部文章，且无法恢复，请确认后再继续"_s,
                        .subtitle = u"共 12 篇"_s,
                        .actions = {VaskAction::closing(u"永久删除"_s, VaskActionStyle::DangerOutline),
                                    VaskAction::closing(u"移回书架"_s, VaskActionStyle::Outline),
                                    VaskAction::closing(u"保留"_s, VaskActionStyle::Primary),
                                    VaskAction::closing(u"了解回收站"_s, VaskActionStyle::Secondary),
                                    VaskAction::closing(u"不再提示"_s, VaskActionStyle::Secondary)}});
    snapshot(u"sheet-dark"_s);
    const QImage shot = window_.grab().toImage();
    const QRect card = overlay_->card()->geometry();
    // Sampled 4 pixels above the card's bottom edge. The surface is slightly lighter than the
    // window's own 16171B.
    EXPECT_EQ(QColor(shot.pixel(card.center().x(), card.bottom() - 4)), QColor(QRgb(0xFF1C1D21)));
    // The long title has to wrap at the width it was given, into exactly two lines.
    EXPECT_EQ(overlay_->sheet()->titleText()->linesAt(overlay_->sheet()->titleText()->width()).size(), 2);
    overlay_->close();
    ASSERT_TRUE(closed(result));
}

TEST(VaskSheetFormTest, PhonesUseTheDialogFromASixHundredWideScreenOnly)
{
    // Desktop platforms get the dialog even at sizes far below the phone limit.
    EXPECT_TRUE(vaskUseCenteredDialog(VaskPlatform::Linux, QSizeF(320, 480)));
    EXPECT_TRUE(vaskUseCenteredDialog(VaskPlatform::MacOS, QSizeF(200, 200)));
    EXPECT_FALSE(vaskUseCenteredDialog(VaskPlatform::Android, QSizeF(390, 844)));
    // The shorter side decides and 600 itself is enough: 1024 × 600 gets the dialog, 1024 × 599
    // does not, nor does 390 × 844 despite its long side.
    EXPECT_TRUE(vaskUseCenteredDialog(VaskPlatform::IOS, QSizeF(1024, 600)));
    EXPECT_FALSE(vaskUseCenteredDialog(VaskPlatform::IOS, QSizeF(1024, 599)));
    EXPECT_TRUE(vaskUseCenteredDialog(static_cast<const QWidget*>(nullptr)));
}
