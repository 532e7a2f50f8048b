/*
 * Lays out single sheets without an overlay and measures the result: where buttons go, which
 * actions are shown, how titles are cut and what space surrounds the body. Each test describes a
 * sheet's content, has the fixture build it 520 wide, and then reads positions and colours from
 * its parts. Clicks end in a recording scope instead of closing anything, so a test can check how
 * often a close was asked for and with which value.
 */
#include "tests/account/ui/sheet_fixture.h"

using namespace Qt::StringLiterals;

namespace {

class VaskSheetLayoutTest : public SheetFixture {
protected:
    // A sheet laid out at the dialog's full width.
    VaskSheet* sheet(VaskSheetContent content, VaskBodyBuilder body = text(u"正文"_s))
    {
        // The window is the parent and keeps every sheet a test makes, so several can stand side
        // by side. They all report to the same scope_, whose count therefore runs on across them.
        auto* sheet = new VaskSheet(scope_, std::move(content), body, VaskStyle::of(&window_), &window_);
        // The height follows from the width, as text wraps, so it has to be asked for at the same
        // 520 that the sheet gets.
        sheet->resize(520, sheet->heightForWidth(520));
        sheet->show();
        // Lets pending layout work finish; positions read earlier could be stale.
        waitForPostedEvents();
        return sheet;
    }

    static void pressed(VaskSheetScope&) {}

    RecordingScope scope_;
    // Can be read from window_ here because the base fixture, with its window, is constructed
    // before this member.
    VaskStyle style_ = VaskStyle::of(&window_);
};

} // namespace

TEST_F(VaskSheetLayoutTest, SecondaryAndDangerFilledGiveAFullWidthDangerButtonOverACentredTextButton)
{
    VaskSheet* view =
        sheet({.title = u"退出登录"_s,
               .actions = {VaskAction::closing(u"取消"_s, VaskActionStyle::Secondary),
                           VaskAction::closing(u"退出"_s, VaskActionStyle::DangerFilled, u"out"_s)}});

    VaskActionsBar* bar = view->actionsBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->mainRow().isEmpty());
    ASSERT_NE(bar->dangerButton(), nullptr);
    EXPECT_EQ(bar->dangerButton()->text(), u"退出"_s);
    EXPECT_EQ(bar->dangerButton()->kind(), VaskButton::Kind::Filled);
    EXPECT_EQ(bar->dangerButton()->fillColor(), style_.error);
    // The sheet's insets of 20 on either side leave 480 for the button.
    EXPECT_EQ(bar->dangerButton()->width(), 520 - 40);
    EXPECT_GE(bar->dangerButton()->height(), 50);

    ASSERT_EQ(bar->secondaryButtons().size(), 1);
    VaskButton* cancel = bar->secondaryButtons()[0];
    EXPECT_EQ(cancel->kind(), VaskButton::Kind::Text);
    EXPECT_EQ(cancel->contentColor(), style_.onSurfaceVariant);
    // Both rectangles are mapped into the bar, since x and y count from a widget's own parent and
    // the two buttons need not share one.
    const QRect danger(bar->dangerButton()->mapTo(bar, QPoint()), bar->dangerButton()->size());
    const QRect below(cancel->mapTo(bar, QPoint()), cancel->size());
    // QRect::bottom() is the last row inside, so 1 is added before the gap of 4. A button from 0
    // with a height of 50 has its bottom at 49, and the next one starts at 54.
    EXPECT_EQ(below.top(), danger.bottom() + 1 + 4);
    EXPECT_NEAR(below.center().x(), danger.center().x(), 1);

    QTest::mouseClick(bar->dangerButton(), Qt::LeftButton);
    EXPECT_EQ(scope_.closes, 1);
    // The value given to closing() reaches the scope unchanged as a QString.
    EXPECT_EQ(std::any_cast<QString>(scope_.last), u"out"_s);
}

TEST_F(VaskSheetLayoutTest, OutlineAndPrimaryShareTheMainRowEqually)
{
    VaskSheet* view =
        sheet({.actions = {VaskAction::closing(u"稍后"_s, VaskActionStyle::Outline),
                           VaskAction::closing(u"立即更新并重启"_s, VaskActionStyle::Primary)}});

    const QList<VaskButton*>& row = view->actionsBar()->mainRow();
    ASSERT_EQ(row.size(), 2);
    EXPECT_EQ(row[0]->text(), u"稍后"_s);
    EXPECT_EQ(row[0]->kind(), VaskButton::Kind::Outlined);
    EXPECT_EQ(row[0]->contentColor(), style_.primary);
    EXPECT_EQ(row[1]->kind(), VaskButton::Kind::Filled);
    // Compared with a literal colour and not with style_.primary, so a change of the palette shows
    // up here.
    EXPECT_EQ(row[1]->fillColor(), QColor(QRgb(0xFFC33E2B)));
    // An odd remainder may leave one button a pixel wider. In a row of 480 the gap of 12 leaves
    // 468, which is 234 for each.
    EXPECT_LE(qAbs(row[0]->width() - row[1]->width()), 1);
    EXPECT_LT(row[0]->x(), row[1]->x());
    EXPECT_EQ(row[1]->x() - (row[0]->x() + row[0]->width()), 12);
    EXPECT_EQ(view->actionsBar()->dangerButton(), nullptr);
}

TEST_F(VaskSheetLayoutTest, OnlyTheFirstOfEachSingleStyleIsShown)
{
    // Every style is given twice. Primary, DangerOutline and DangerFilled keep their first action
    // only, while Outline and Secondary keep both.
    VaskSheet* view = sheet({.actions = {
                                 VaskAction::closing(u"第一"_s, VaskActionStyle::Primary),
                                 VaskAction::closing(u"第二"_s, VaskActionStyle::Primary),
                                 VaskAction::closing(u"删除"_s, VaskActionStyle::DangerOutline),
                                 VaskAction::closing(u"再删"_s, VaskActionStyle::DangerOutline),
                                 VaskAction::closing(u"甲"_s, VaskActionStyle::Outline),
                                 VaskAction::closing(u"乙"_s, VaskActionStyle::Outline),
                                 VaskAction::closing(u"清空"_s, VaskActionStyle::DangerFilled),
                                 VaskAction::closing(u"又清空"_s, VaskActionStyle::DangerFilled),
                                 VaskAction::closing(u"说明"_s, VaskActionStyle::Secondary),
                                 VaskAction::closing(u"帮助"_s, VaskActionStyle::Secondary),
                             }});

    VaskActionsBar* bar = view->actionsBar();
    QStringList main;
    for (VaskButton* button : bar->mainRow())
        main.append(button->text());
    // The row's order comes from the styles, not from the list: the danger outline leads, the
    // outlines follow as given, and the primary closes the row although it was passed first.
    EXPECT_EQ(main, (QStringList{u"删除"_s, u"甲"_s, u"乙"_s, u"第一"_s}));
    EXPECT_GE(bar->mainRow()[0]->width(), 88);
    EXPECT_GE(bar->mainRow()[0]->height(), 48);
    EXPECT_EQ(bar->mainRow()[0]->contentColor(), style_.error);
    // An outline and the primary are compared, as these share the width equally; the danger
    // outline before them is only held to its minimum.
    EXPECT_LE(qAbs(bar->mainRow()[1]->width() - bar->mainRow()[3]->width()), 1);
    EXPECT_EQ(bar->dangerButton()->text(), u"清空"_s);
    EXPECT_EQ(bar->secondaryButtons().size(), 2);
    // The danger row sits 8 below the main row.
    EXPECT_EQ(bar->dangerButton()->y(), bar->mainRow()[0]->geometry().bottom() + 1 + 8);
}

TEST_F(VaskSheetLayoutTest, AnActionWithoutCallbackIsDisabled)
{
    // The empty braces are the callback. Without one the button is still shown, but disabled, and
    // a click on it never reaches the scope.
    VaskSheet* view = sheet({.actions = {VaskAction{u"提交"_s, {}, VaskActionStyle::Primary}}});
    VaskButton* submit = view->actionsBar()->mainRow().at(0);
    EXPECT_FALSE(submit->isEnabled());
    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_EQ(scope_.closes, 0);
}

TEST_F(VaskSheetLayoutTest, TheCloseButtonNeedsATitle)
{
    VaskSheet* untitled = sheet({.subtitle = u"只有副标题"_s, .showClose = true});
    EXPECT_EQ(untitled->closeButton(), nullptr);
    EXPECT_EQ(untitled->titleText(), nullptr);
    ASSERT_NE(untitled->subtitleText(), nullptr);

    VaskSheet* titled = sheet({.title = u"标题"_s, .showClose = true});
    ASSERT_NE(titled->closeButton(), nullptr);
    EXPECT_EQ(titled->closeButton()->toolTip(), u"关闭"_s);
    QTest::mouseClick(titled->closeButton(), Qt::LeftButton);
    // The untitled sheet before it used the same scope but closed nothing, so the count is 1.
    EXPECT_EQ(scope_.closes, 1);
    // The close button passes no value, which tells it apart from an action that closes with a
    // result.
    EXPECT_FALSE(scope_.last.has_value());

    EXPECT_EQ(sheet({.title = u"标题"_s, .showClose = false})->closeButton(), nullptr);
}

TEST_F(VaskSheetLayoutTest, ALongTitleIsCutAfterItsLines)
{
    const QString title = QString(200, u'长');
    VaskSheet* view = sheet({.title = title, .titleMaxLines = 2});
    // Asks for the lines at the width the title really got, as the break depends on it. 200 wide
    // characters need far more than two lines, so the second must end in an ellipsis.
    const QStringList lines = view->titleText()->linesAt(view->titleText()->width());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(u'…'));
    EXPECT_EQ(view->titleText()->height(), 2 * QFontMetrics(style_.titleLarge()).lineSpacing());

    VaskSheet* short_ = sheet({.title = u"短标题"_s});
    EXPECT_EQ(short_->titleText()->linesAt(short_->titleText()->width()), QStringList{u"短标题"_s});
}

TEST_F(VaskSheetLayoutTest, TheBodyKeepsItsInsets)
{
    // With neither title nor actions, the body itself keeps 16 to the top edge and 20 to the
    // bottom.
    VaskSheet* bare = sheet({});
    const QRect body(bare->body()->mapTo(bare, QPoint()), bare->body()->size());
    EXPECT_EQ(body.left(), 20);
    EXPECT_EQ(body.top(), 16);
    EXPECT_EQ(bare->height() - (body.bottom() + 1), 20);

    VaskSheet* full =
        sheet({.title = u"标题"_s, .actions = {VaskAction::closing(u"好"_s, VaskActionStyle::Primary)}});
    const QRect inner(full->body()->mapTo(full, QPoint()), full->body()->size());
    // With actions below it, the body leaves just 4 before the bar.
    EXPECT_EQ(full->actionsBar()->y() - (inner.bottom() + 1), 4);
    EXPECT_EQ(full->width() - (inner.right() + 1), 20);
}
