// The recall screen over a real library at phone width: the pool, the draws with a generator the
// test drives, the card's texts, the time texts, opening the reader and the empty library.

#include "app/features/mine/recall_paper_stack.h"
#include "app/features/mine/recall_pool.h"
#include "app/features/mine/recall_screen.h"
#include "app/ui/empty_state_view.h"
#include "tests/app/features/mine/mine_tab_fixture.h"

#include <QPushButton>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

// Seeds a library through the fixture, lets the screen load its pool, and checks what a scripted
// generator makes it draw. A test adds its rows and fills draws_ before open(), because loading
// ends with the first draw, which already calls the generator. After that bounds_ shows how many
// items each draw chose from, and opened_ shows what was passed to the reader. The time texts and
// the dark page test are checked as plain functions, without a screen.
TEST(RecallTextsTest, TimeTextsByAge)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000);
    // Ages are cut down to whole units, not rounded: 86'399 seconds is one second short of a day
    // and still reads as 23 hours, and 45 days is one month. Twenty minutes gets the "just now"
    // text instead of a count.
    const struct {
        qint64 secondsAgo;
        QString text;
    } cases[] = {{400LL * 86'400, u"1 年前回顾"_s}, {45LL * 86'400, u"1 个月前回顾"_s},
                 {3LL * 86'400, u"3 天前回顾"_s},   {5LL * 3600, u"5 小时前记录"_s},
                 {20LL * 60, u"刚刚重温"_s},        {86'399, u"23 小时前记录"_s},
                 {730LL * 86'400, u"2 年前回顾"_s}};
    for (const auto& c : cases)
        EXPECT_EQ(recallTimeText(now.addSecs(-c.secondsAgo), now), c.text) << c.secondsAgo;
}

namespace {

struct ReaderOpened {
    QString articleId;
    // Place in the article as a fraction: 0.0 is the start, 1.0 the end.
    double anchor;
};

// Stands in for the reader. The article is taken by value so that the coroutine owns it, and
// nothing is awaited, so the task finishes as soon as the call is recorded.
QCoro::Task<> recordReader(QList<ReaderOpened>* opened, Article article, double anchor)
{
    opened->append({article.id, anchor});
    co_return;
}

class RecallScreenTest : public MineTabTest {
protected:
    ~RecallScreenTest() override
    {
        // A load still running uses the repository and database lent by the fixture, so it has to
        // end before the screen is deleted. The posted events are then run while the fixture's
        // members still exist.
        if (screen_)
            waitFor([this] { return !screen_->loading(); });
        delete screen_;
        waitForPostedEvents();
    }

    RecallScreen& open()
    {
        screen_ = new RecallScreen({.repository = &repository_,
                                    .database = database_.get(),
                                    .theme = &theme_,
                                    .clock = &clock_,
                                    .openReader =
                                        [this](QWidget*, Article article, double anchor) {
                                            return recordReader(&opened_, std::move(article), anchor);
                                        },
                                    .onBack = {},
                                    .random =
                                        [this](int bound) {
                                            bounds_.append(bound);
                                            // An empty queue picks index 0, so a test that scripts
                                            // nothing gets the first candidate. The modulo keeps a
                                            // scripted value inside the range: 2 with a bound of 3
                                            // stays 2, while 5 would also become 2.
                                            return draws_.isEmpty() ? 0 : draws_.takeFirst() % bound;
                                        }},
                                   &window_);
        window_.layout()->addWidget(screen_);
        EXPECT_TRUE(waitFor([this] { return !screen_->loading(); }));
        return *screen_;
    }
    RecallScreen* screen_ = nullptr;
    QList<int> draws_;
    QList<int> bounds_;
    QList<ReaderOpened> opened_;
};

TEST_F(RecallScreenTest, PoolHoldsArticlesHighlightsAndNotesWithTheirTypes)
{
    addArticle(u"a1"_s, u"旧文"_s, 60 * 24 * 3);
    addArticle(u"a2"_s, u"新文"_s, 10);
    // Ages are in minutes. The last thought on this highlight is only spaces, so the item counts
    // as a plain highlight even though an earlier thought has text.
    addHighlight(u"hl-blank"_s, u"a1"_s, u"只有划线"_s, 50, {u"先写的"_s, u"   "_s}, 0.25);
    addHighlight(u"hl-written"_s, u"a1"_s, u"被思考的句子"_s, 40, {u"最后的想法"_s}, 0.75);
    addNote(u"anote-1"_s, u"a1"_s, u"读后记"_s, 30);

    RecallScreen& screen = open();
    QStringList ids;
    for (const RecallItem& item : screen.pool())
        ids.append(item.poolId);
    // Pool ids are the row id behind a prefix for its kind, which is why "hl-blank" turns into
    // "hl-hl-blank". Articles come first, the newer before the older, then highlights, then
    // article notes.
    EXPECT_EQ(ids, (QStringList{u"art-a2"_s, u"art-a1"_s, u"hl-hl-blank"_s, u"hl-hl-written"_s,
                                u"note-anote-1"_s}));
    const RecallItem& blank = screen.pool()[2];
    EXPECT_EQ(blank.type, RecallType::highlight);
    EXPECT_DOUBLE_EQ(blank.anchor, 0.25);
    const RecallItem& written = screen.pool()[3];
    EXPECT_EQ(written.type, RecallType::thought);
    EXPECT_EQ(written.thought, u"最后的想法"_s);
    EXPECT_EQ(written.quote, u"被思考的句子"_s);
    EXPECT_EQ(screen.pool()[4].type, RecallType::thought);
    // A note on the whole article has no place in the text, so it points to the end, while an
    // article item points to the start.
    EXPECT_DOUBLE_EQ(screen.pool()[4].anchor, 1.0);
    EXPECT_DOUBLE_EQ(screen.pool()[1].anchor, 0.0);
    EXPECT_EQ(bounds_, QList<int>{5}) << "the first item is drawn from the whole pool";
}

TEST_F(RecallScreenTest, CardsShowTheThoughtOverItsQuoteAndTheQuoteAlone)
{
    addArticle(u"a1"_s, u"一篇文章"_s, 60 * 24 * 400);
    addHighlight(u"hl-blank"_s, u"a1"_s, u"只有划线"_s, 60 * 5, {u" "_s});
    addHighlight(u"hl-written"_s, u"a1"_s, u"被思考的句子"_s, 20, {u"最后的想法"_s});
    // The written highlight first (the pool: the article, the blank one, the written one).
    draws_ = {2};
    RecallScreen& screen = open();
    ASSERT_EQ(screen.current()->poolId, u"hl-hl-written"_s);
    const QStringList texts = screen.cardTexts();
    // Label, time, thought, quote and article title, in that order; the quote and the title get
    // their own quotation marks.
    ASSERT_EQ(texts.size(), 5) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts[0].contains(u"💭"_s) && texts[0].contains(u"往昔思考"_s));
    EXPECT_EQ(texts.mid(1),
              (QStringList{u"刚刚重温"_s, u"最后的想法"_s, u"“被思考的句子”"_s, u"《一篇文章》"_s}));

    // Of the other two (the article and the blank highlight) the second.
    draws_ = {1};
    screen.shuffle();
    ASSERT_EQ(screen.current()->poolId, u"hl-hl-blank"_s);
    EXPECT_TRUE(screen.cardTexts().contains(u"“只有划线”"_s));
    EXPECT_TRUE(screen.cardTexts().contains(u"5 小时前记录"_s));
    // The card on show is left out of the next draw, so three items give a bound of 2.
    EXPECT_EQ(bounds_.last(), 2);
}

TEST_F(RecallScreenTest, OneArticleShufflesToTheSameCardAnimatedAndLogsIt)
{
    addArticle(u"a1"_s, u"唯一"_s, 60 * 24 * 45);
    RecallScreen& screen = open();
    ASSERT_EQ(screen.pool().size(), 1);
    // Kept to prove that a new card widget is built even when the same item is drawn again.
    QWidget* before = screen.stack()->card();
    EXPECT_TRUE(screen.cardTexts().contains(u"1 个月前回顾"_s));
    screen.shuffleButton()->click();
    EXPECT_EQ(screen.current()->poolId, u"art-a1"_s);
    // Only the click is counted; the draw made while opening is not a shuffle.
    EXPECT_EQ(screen.shuffles(), 1);
    EXPECT_NE(screen.stack()->card(), before) << "every draw replaces the card";
    EXPECT_TRUE(screen.stack()->swapRunning());
    EXPECT_TRUE(waitFor([&] { return !screen.stack()->swapRunning(); }));
    EXPECT_TRUE(screen.stack()->card()->isVisible());
    const auto shuffled = behaviors("recall_shuffled");
    ASSERT_EQ(shuffled.size(), 1u);
    EXPECT_EQ(shuffled[0]["input"]["type"], "article");
}

TEST_F(RecallScreenTest, ArticleNoteOpensTheReaderAtTheEnd)
{
    addArticle(u"a1"_s, u"文"_s, 10);
    addNote(u"anote-1"_s, u"a1"_s, u"读后记"_s, 5);
    // The pool is the article, then its note, so index 1 of 2 draws the note.
    draws_ = {1};
    RecallScreen& screen = open();
    ASSERT_EQ(screen.current()->poolId, u"note-anote-1"_s);
    screen.openButton()->click();
    ASSERT_TRUE(waitFor([&] { return !opened_.isEmpty(); }));
    EXPECT_EQ(opened_[0].articleId, u"a1"_s);
    EXPECT_DOUBLE_EQ(opened_[0].anchor, 1.0);
    const auto logged = behaviors("recall_open_article");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["input"]["id"], "a1");
    // The logged value is the same fraction the reader receives, so the end is 1.0 and not 100.
    EXPECT_DOUBLE_EQ(logged[0]["input"]["anchorPercent"].get<double>(), 1.0);
}

TEST_F(RecallScreenTest, EmptyLibraryShowsTheEmptyStateWithoutButtons)
{
    RecallScreen& screen = open();
    EXPECT_TRUE(screen.pool().isEmpty());
    EmptyStateView* empty = screen.findChild<EmptyStateView*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(waitFor([&] { return empty->isVisible(); }));
    EXPECT_EQ(empty->title(), u"暂无漫游沉淀"_s);
    EXPECT_FALSE(screen.shuffleButton()->isVisible());
    EXPECT_FALSE(screen.openButton()->isVisible());
    // With nothing to draw, a direct call must return without counting a shuffle, even though the
    // hidden button cannot trigger it.
    screen.shuffle();
    EXPECT_EQ(screen.shuffles(), 0);
}

TEST_F(RecallScreenTest, AFailedPoolLoadShowsTheEmptyState)
{
    addArticle(u"a1"_s, u"文"_s, 10);
    // The article itself is still readable, yet the pool ends up empty: one failing query gives up
    // the whole load instead of showing part of it.
    await(database_->execute(u"DROP TABLE highlights"_s));
    RecallScreen& screen = open();
    EXPECT_TRUE(screen.pool().isEmpty());
    // A load that fails at once ends before the window's layout has shown the screen.
    EXPECT_TRUE(waitFor([&] { return screen.findChild<EmptyStateView*>()->isVisible(); }));
}

TEST(RecallPaperTest, DarkPagesByLuminance)
{
    EXPECT_TRUE(recallDarkPage(paperThemeData(PaperTheme::night).page));
    EXPECT_FALSE(recallDarkPage(paperThemeData(PaperTheme::warmPaper).page));
    // The limit lies between the two greys: 0x60 counts as dark, 0x80 no longer does.
    EXPECT_FALSE(recallDarkPage(QColor(0x80, 0x80, 0x80)));
    EXPECT_TRUE(recallDarkPage(QColor(0x60, 0x60, 0x60)));
}

} // namespace
