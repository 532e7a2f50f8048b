// Pictures of the collections tab for a person to look at, in warm paper and night: taken only
// when LUMORA_SCREENSHOT_DIR names a folder.

#include "app/core/theme/app_theme.h"
#include "tests/app/features/shell/collections_list_fixture.h"
#include "tests/app/features/shell/screenshot_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Draws a cover picture, fills a temporary library with collections that differ in description,
// reading state and cover, and photographs the screen in each state a user can bring it to. The
// tests drive the real widgets by click and long press and call shoot once the expected button or
// the absence of a sheet has been seen. Both passes of a test, light and night, share one library,
// one window and one set of preferences, so whatever a pass leaves behind has to be undone before
// the next.
class CollectionsListScreenshots : public ScreenshotFixture<CollectionsListTest> {
protected:
    void fillLibrary()
    {
        const QString photo = dataDir_ + u"/articles/p/images/cover.png"_s;
        // Saving an image does not create missing folders, so the path is made first.
        QDir().mkpath(QFileInfo(photo).path());
        QImage image(480, 320, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 320);
        sky.setColorAt(0, QColor(0x8F, 0xB8, 0xD8));
        sky.setColorAt(1, QColor(0xE8, 0xD6, 0xB0));
        painter.fillRect(image.rect(), sky);
        painter.setBrush(QColor(0x4C, 0x6B, 0x4A));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(120, 360), 260, 150);
        painter.end();
        image.save(photo);

        const Collection slow = addCollection(u"慢读长文"_s, u"值得周末整块时间读完的深度调查"_s);
        const char16_t* titles[] = {u"为什么慢阅读正在回归：一份关于注意力的长篇调查", u"城市里的树",
                                    u"一封好信的写法", u"安静的软件", u"纸张的温度"};
        // The first two articles stay unread and the other three are read. The clock moves a
        // second after each link, so the times of adding differ and the order inside the
        // collection is settled.
        for (int i = 0; i < 5; ++i) {
            const QString id = u"s"_s + QString::number(i);
            addArticle(id, QString::fromUtf16(titles[i]), i < 2 ? 0 : 2, 0, 10 - i);
            addToCollection(id, slow.id);
            clock_.advance(std::chrono::seconds(1));
        }
        const Collection ai = addCollection(u"AI 观察"_s);
        addArticle(u"r1"_s, u"模型评测的十个误区"_s, 1, 0.62);
        addArticle(u"r2"_s, u"Designing calm software"_s, 0);
        addToCollection(u"r1"_s, ai.id);
        addToCollection(u"r2"_s, ai.id);
        clock_.advance(std::chrono::seconds(1));
        const Collection photos = addCollection(u"旅行随笔"_s, u"带图的游记"_s);
        ArticleRow row = liveRow(u"p"_s, clock_.now().toMSecsSinceEpoch());
        row.title = u"山里的一周"_s;
        insert(row);
        addToCollection(u"p"_s, photos.id);
        await(collections_.setCollectionCoverPreference(photos.id, photo));
        clock_.advance(std::chrono::seconds(1));
        addCollection(u"   "_s);
        addCollection(u"空的合集"_s, u"还没有文章"_s);
    }
};

} // namespace

TEST_F(CollectionsListScreenshots, BothStylesTheStyleSheetAndTheEmptyView)
{
    fillLibrary();
    for (bool night : {false, true}) {
        themed(night);
        // The pass below ends in the grid style and that choice is stored. Without this removal
        // the night pass would start in the grid, and its digest picture would show the wrong
        // style. It has to come before makeScreen, because a screen reads the style when it is
        // made.
        preferences_.remove(CollectionViewStyleStore::kKey);
        CollectionsListScreen& screen = makeScreen();
        shoot(u"collections_digest"_s);
        QTest::mouseClick(screen.styleButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([this] { return visibleButton(u"双列画廊"_s) != nullptr; }));
        shoot(u"collections_style_sheet"_s);
        ASSERT_TRUE(click(u"双列画廊"_s));
        ASSERT_TRUE(waitFor([&] { return !sheetOpen(); }));
        shoot(u"collections_grid"_s);
        longPress(screen.gridCards().value(0));
        ASSERT_TRUE(waitFor([this] { return visibleButton(u"删除合集"_s) != nullptr; }));
        shoot(u"collections_menu"_s);
        // The next pass replaces only the screen, not the window, and a menu left open would still
        // be the topmost sheet that button lookups search.
        closeSheet();
    }
}

TEST_F(CollectionsListScreenshots, TheEmptyView)
{
    for (bool night : {false, true}) {
        themed(night);
        makeScreen();
        shoot(u"collections_empty"_s);
    }
}
