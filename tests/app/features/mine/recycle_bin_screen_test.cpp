// The recycle bin: its texts, and the screen over a real library restoring, purging and emptying
// through the real sheets, and failing without losing the list.

#include "app/features/mine/recycle_bin_list.h"
#include "app/features/mine/recycle_bin_screen.h"
#include "app/features/mine/recycle_bin_texts.h"
#include "app/ui/empty_state_view.h"
#include "app/ui/screen_app_bar.h"
#include "tests/app/features/mine/mine_fixture.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Checks the bin's wording as plain functions, then drives the screen with real clicks on its
// cards and sheets. Each screen test puts articles in the bin first and then calls open(), which
// returns once the list has loaded. An action runs from the click, through a sheet when it
// deletes, to a toast and a changed list; the toast and the list are waited for separately because
// they need not change together. Failures are provoked in the database itself, so the screen's own
// error path runs.
TEST(RecycleBinTextsTest, SizesBannersAndBadges)
{
    const struct {
        qint64 bytes;
        QString text;
    } sizes[] = {{0, {}},
                 {100, u"0 KB"_s},
                 {1536, u"2 KB"_s},
                 {1'048'575, u"1024 KB"_s},
                 {1'048'576, u"1.0 MB"_s},
                 {2'621'440, u"2.5 MB"_s}};
    for (const auto& c : sizes)
        EXPECT_EQ(recycleBinSizeText(c.bytes), c.text) << c.bytes;

    RecycleBinItem item;
    item.article.title = u"标题"_s;
    QList<RecycleBinItem> three(3, item);
    // The sizes are added up before formatting: 2'000'000 + 0 + 621'440 = 2'621'440 bytes, which
    // is 2.5 MB. When the total is zero, the banner drops the size part, as the next check shows.
    three[0].bytes = 2'000'000;
    three[2].bytes = 621'440;
    EXPECT_EQ(recycleBinBanner(three),
              u"移入回收站的文章保留 30 天（共 3 篇 · 占用 2.5 MB），到期自动清理"_s);
    EXPECT_EQ(recycleBinBanner(QList<RecycleBinItem>(2, item)),
              u"移入回收站的文章保留 30 天（共 2 篇），到期自动清理"_s);

    const struct {
        int highlights;
        int notes;
        // A count of zero is left out, and the separator appears only when both parts do.
        QString badge;
    } badges[] = {{0, 0, {}}, {2, 0, u"2 划线"_s}, {0, 1, u"1 想法"_s}, {2, 1, u"2 划线 · 1 想法"_s}};
    for (const auto& c : badges)
        EXPECT_EQ(recycleBinBadge(c.highlights, c.notes), c.badge);
    EXPECT_EQ(recycleBinDaysLeft(1), u"· 1 天后清理"_s);

    // As soon as there are highlights, the message names both counts, even a zero one; with
    // neither, it uses the shorter sentence.
    item.highlightCount = 2;
    EXPECT_EQ(recycleBinPurgeMessage(item),
              u"将永久删除《标题》的本地正文、配图以及 2 条划线、0 条想法，删除后无法找回。"_s);
    item.highlightCount = 0;
    EXPECT_EQ(recycleBinPurgeMessage(item), u"将永久删除《标题》的本地正文与配图，删除后无法找回。"_s);
    EXPECT_EQ(recycleBinEmptyMessage(3),
              u"将永久清理回收站内的 3 篇文章、离线图片及全部划线与想法，操作不可撤销。"_s);
}

namespace {

class RecycleBinScreenTest : public MineScreenTest {
protected:
    // A binned article whose last change lies `daysAgo` whole days back, its folder holding
    // `bytes`.
    void bin(const QString& id, int daysAgo, qint64 bytes = 0)
    {
        ArticleRow row = binnedRow(id);
        row.title = u"文章 "_s + id;
        // The extra minute puts the age just past the whole day, so the count of elapsed days does
        // not hang on an exact boundary: 29 days and one minute leaves 30 - 29 = 1 day.
        row.updatedAt = isoLocalText(clock_.now().addDays(-daysAgo).addSecs(-60));
        insert(row);
        if (bytes > 0) {
            const QString folder = dataDir_ + u"/articles/"_s + id;
            QDir().mkpath(folder);
            // The file is closed when this block ends, so all its bytes are on disk before a
            // screen measures the folder.
            QFile file(folder + u"/content.md"_s);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(bytes, 'x'));
        }
    }
    RecycleBinScreen& open()
    {
        // The window is the parent, but the unique_ptr owns the screen. It is destroyed before the
        // inherited fixture members and takes itself out of the window, so it is not deleted
        // twice.
        screen_ = std::make_unique<RecycleBinScreen>(RecycleBinServices{.repository = &repository_,
                                                                        .recycleBin = &recycleBin_,
                                                                        .theme = &theme_,
                                                                        .toast = toastRecorder()},
                                                     &window_);
        window_.layout()->addWidget(screen_.get());
        waitFor([&] { return screen_->loaded(); });
        return *screen_;
    }
    // Row in the list's model, not index in items(): row 0 is the banner, so the first article is
    // row 1. Callers subtract 1 to get back to items(). Gives -1 for an article that is not shown.
    int rowOf(const QString& id) const
    {
        const QList<RecycleBinItem>& items = screen_->items();
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).article.id == id)
                return i + 1;
        }
        return -1;
    }
    void clickCard(const QString& id, bool restore)
    {
        const int row = rowOf(id);
        ASSERT_GT(row, 0);
        QListView* list = screen_->list();
        const QModelIndex index = list->model()->index(row, 0);
        // The card must be scrolled into view first, since visualRect() is in viewport coordinates
        // and the click has to land inside the viewport.
        list->scrollTo(index);
        const QRect rect = list->visualRect(index);
        // The buttons are not widgets but areas computed by the delegate for a given card width,
        // relative to the card's corner. The same width as the shown row must be passed, or the
        // click would miss.
        const RecycleBinCardLayout layout =
            RecycleBinCardDelegate::layoutOf(screen_->items().at(row - 1), rect.width());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          rect.topLeft() + (restore ? layout.restore : layout.purge).center());
    }
    QStringList ids() const
    {
        QStringList shown;
        for (const RecycleBinItem& item : screen_->items())
            shown.append(item.article.id);
        return shown;
    }
    // Makes SQLite abort each update or delete on the articles table, so restoring, purging and
    // emptying fail while reading still works. Call it once the articles are in place.
    void refuseArticleChanges()
    {
        await(database_->execute(u"CREATE TRIGGER refuse_article_change BEFORE UPDATE ON articles "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
        await(database_->execute(u"CREATE TRIGGER refuse_article_delete BEFORE DELETE ON articles "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    }

    std::unique_ptr<RecycleBinScreen> screen_;
};

} // namespace

TEST_F(RecycleBinScreenTest, TheBannerCountsTheBinAndTheCardsTheDaysLeft)
{
    bin(u"a1"_s, 0, 2'621'440);
    bin(u"a2"_s, 29);
    bin(u"a3"_s, 3);
    RecycleBinScreen& screen = open();
    ASSERT_EQ(screen.items().size(), 3);
    EXPECT_EQ(screen.list()->model()->index(0, 0).data().toString(),
              u"移入回收站的文章保留 30 天（共 3 篇 · 占用 2.5 MB），到期自动清理"_s);
    // An article binned today has the full 30 days, and one binned 29 days ago has its last day.
    EXPECT_EQ(screen.items().at(rowOf(u"a1"_s) - 1).daysLeft, 30);
    EXPECT_EQ(screen.items().at(rowOf(u"a2"_s) - 1).daysLeft, 1);
    EXPECT_TRUE(screen.emptyButton()->isVisible());
    EXPECT_EQ(screen.shownBody(), screen.list());
}

TEST_F(RecycleBinScreenTest, RestoringTheLastArticleLeavesTheEmptyStateWithoutTheEmptyAction)
{
    bin(u"a1"_s, 1);
    bin(u"a2"_s, 2);
    RecycleBinScreen& screen = open();
    clickCard(u"a1"_s, true);
    ASSERT_TRUE(waitForToast(u"已恢复到文章库"_s));
    ASSERT_TRUE(waitFor([&] { return ids() == QStringList{u"a2"_s}; }));
    // The repository finds the article again, so it was really restored and not just removed from
    // the list.
    EXPECT_TRUE(await(repository_.byId(u"a1"_s)).has_value());

    clickCard(u"a2"_s, true);
    ASSERT_TRUE(waitFor([&] { return screen.items().isEmpty(); }));
    EXPECT_EQ(screen.shownBody(), screen.emptyState());
    EXPECT_EQ(screen.emptyState()->title(), u"回收站空空如也"_s);
    EXPECT_FALSE(screen.emptyButton()->isVisible());
}

TEST_F(RecycleBinScreenTest, PurgingAsksFirstAndACancelChangesNothing)
{
    bin(u"a1"_s, 1);
    bin(u"a2"_s, 2);
    RecycleBinScreen& screen = open();
    clickCard(u"a1"_s, false);
    ASSERT_NE(openSheet(), nullptr);
    EXPECT_TRUE(waitFor([&] { return sheetShows(u"彻底删除文章"_s); }));
    pressSheetAction(u"取消"_s);
    ASSERT_TRUE(waitForSheetClosed());
    // Gives any late work from the closed sheet a chance to run, so the checks below would notice
    // a deletion after a cancel.
    waitForPostedEvents();
    EXPECT_EQ(screen.items().size(), 2);
    EXPECT_TRUE(toasts_.isEmpty());

    clickCard(u"a1"_s, false);
    ASSERT_NE(openSheet(), nullptr);
    pressSheetAction(u"彻底删除"_s);
    ASSERT_TRUE(waitForToast(u"已彻底删除"_s));
    ASSERT_TRUE(waitFor([&] { return ids() == QStringList{u"a2"_s}; }));

    screen.emptyButton()->click();
    ASSERT_NE(openSheet(), nullptr);
    EXPECT_TRUE(waitFor([&] { return sheetShows(u"清空回收站"_s); }));
    // The sheet's title and its confirming action share this text.
    pressSheetAction(u"清空回收站"_s);
    ASSERT_TRUE(waitForToast(u"回收站已清空"_s));
    ASSERT_TRUE(waitFor([&] { return screen.items().isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return !screen.emptyButton()->isVisible(); }));
}

TEST_F(RecycleBinScreenTest, FailuresAreLoggedAndToastedAndTheListStays)
{
    bin(u"a1"_s, 1);
    bin(u"a2"_s, 2);
    RecycleBinScreen& screen = open();
    refuseArticleChanges();

    clickCard(u"a1"_s, true);
    ASSERT_TRUE(waitForToast(u"恢复失败，请重试"_s));

    clickCard(u"a1"_s, false);
    pressSheetAction(u"彻底删除"_s);
    ASSERT_TRUE(waitForToast(u"删除失败，请重试"_s));

    screen.emptyButton()->click();
    pressSheetAction(u"清空回收站"_s);
    ASSERT_TRUE(waitForToast(u"操作失败，请重试"_s));

    waitForPostedEvents();
    EXPECT_EQ(ids().size(), 2);
    EXPECT_EQ(screen.shownBody(), screen.list());
    // One entry per failed action, in the order of the clicks; the first two name the article,
    // while emptying concerns the whole bin.
    EXPECT_EQ(messages("RecycleBinScreen", "error"),
              (std::vector<std::string>{"restore failed (a1)", "purge failed (a1)", "empty bin failed"}));
}

TEST_F(RecycleBinScreenTest, AsAPushedPageTheBarHasABackArrow)
{
    // Declared before the screen because the callback holds a reference to it.
    int backs = 0;
    RecycleBinScreen pushed({.repository = &repository_,
                             .recycleBin = &recycleBin_,
                             .theme = &theme_,
                             .toast = toastRecorder(),
                             .onBack =
                                 [&backs] {
                                     ++backs;
                                 }},
                            &window_);
    window_.layout()->addWidget(&pushed);
    ASSERT_TRUE(waitFor([&] { return pushed.loaded(); }));
    ASSERT_TRUE(pushed.appBar()->backButton()->isVisible());
    pushed.appBar()->backButton()->click();
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(pushed.shownBody(), pushed.emptyState());
    EXPECT_FALSE(pushed.emptyButton()->isVisible());
}
