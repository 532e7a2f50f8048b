/*
 * Checks the menu row alone and inside a sheet. Alone, it is clicked near its edge and measured
 * for colour and height against the style's fonts. Inside a sheet, each row closes the sheet with
 * its own value, and that value arrives in the result that open() returned.
 */
#include "account/src/ui/vask_menu_row.h"
#include "tests/account/ui/sheet_fixture.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TEST_F(SheetFixture, MenuRowsRespondOverTheirWholeWidthAndTakeTheErrorColourForDanger)
{
    // The plain row adds 1 and the danger row 10, so the total shows which callback ran: 1 after
    // the first click, 11 after the second.
    int taps = 0;
    VaskMenuRow row(
        QIcon(), u"分享"_s, u"复制链接"_s, [&] { ++taps; }, false, &window_);
    VaskMenuRow danger(
        QIcon(), u"删除"_s, std::nullopt, [&] { taps += 10; }, true, &window_);
    row.resize(400, row.sizeHint().height());
    row.show();

    // At x = 390 of 400 the click lands far to the right of the short label.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(390, row.height() / 2));
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(&danger, Qt::LeftButton);
    EXPECT_EQ(taps, 11);

    const VaskStyle style = VaskStyle::of(&window_);
    EXPECT_EQ(danger.contentColor(), style.error);
    EXPECT_EQ(row.contentColor(), style.onSurface);
    // 12 above and below the label and its subtitle.
    const int text =
        QFontMetrics(style.bodyLarge()).lineSpacing() + 2 + QFontMetrics(style.bodySmall()).lineSpacing();
    EXPECT_EQ(row.sizeHint().height(), 24 + text);
    // Without a subtitle the content is at least 22 high: a line spacing of 18 gives 24 + 22 = 46,
    // one of 26 gives 50.
    EXPECT_EQ(danger.sizeHint().height(), 24 + qMax(22, QFontMetrics(style.bodyLarge()).lineSpacing()));
}

TEST_F(SheetFixture, AMenuOfRowsInASheet)
{
    QString chosen;
    // The rows keep a reference to the sheet's scope, so the scope has to live as long as they can
    // be clicked.
    const auto menu = [&](VaskSheetScope& sheet) {
        auto* body = new QWidget();
        auto* rows = new QVBoxLayout(body);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        rows->addWidget(new VaskMenuRow(
            QIcon(), u"复制链接"_s, u"https://example.com/a-very-long-article-address"_s,
            [&sheet] { sheet.close(u"copy"_s); }, false, body));
        rows->addWidget(new VaskMenuRow(
            QIcon(), u"移到收藏夹"_s, std::nullopt, [&sheet] { sheet.close(u"move"_s); }, false, body));
        rows->addWidget(new VaskMenuRow(
            QIcon(), u"删除"_s, u"可在回收站找回"_s, [&sheet] { sheet.close(u"delete"_s); }, true, body));
        return body;
    };
    auto result = open({.title = u"文章操作"_s}, menu);
    snapshot(u"sheet-menu"_s);

    const QList<VaskMenuRow*> rows = overlay_->sheet()->body()->findChildren<VaskMenuRow*>();
    ASSERT_EQ(rows.size(), 3);
    // The card's 20 of inset on either side is all that the rows leave free.
    EXPECT_EQ(rows[0]->width(), overlay_->card()->width() - 40);
    // Rows are found in the order they were added, so index 2 is the delete row.
    QTest::mouseClick(rows[2], Qt::LeftButton);
    ASSERT_TRUE(closed(result));
    EXPECT_EQ(result->value, u"delete"_s);
}
