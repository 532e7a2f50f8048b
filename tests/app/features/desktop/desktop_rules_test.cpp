/*
 * Checks the rules behind the desktop article workspace: which layout a width gets, how sections
 * compare and are labelled, which articles a section and query list and in what order, and where
 * the selection lands after a reload or an arrow move. The `article` helper makes the data,
 * several tests run a table of rows through one function, and `idsOf` cuts results down to ids so
 * that membership and order are compared together. filterAndSortDesktopArticles is first held
 * against hand-written lists, then serves as the reference for DesktopArticleFilter, which is
 * built once over a library and asked repeatedly.
 */
#include "app/features/desktop/desktop_article_filter.h"
#include "app/features/desktop/desktop_nav_section.h"
#include "app/features/desktop/desktop_workspace_state.h"
#include "tests/support/qt_printers.h"

#include <QSet>
#include <QStringList>
#include <array>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Saved times count up from a fixed day, so a higher `savedDay` is a later save.
Article article(const QString& id, int savedDay, ArticleStatus status = ArticleStatus::Unread,
                double progress = 0.0, bool starred = false)
{
    // `id` also goes into the title and the URL, so a query for "标题" matches an article whose
    // title is left as made here.
    Article a;
    a.id = id;
    a.title = u"标题 "_s + id;
    a.url = u"https://example.com/"_s + id;
    a.status = status;
    a.readProgress = progress;
    a.starred = starred;
    // Day 0 is 1 March 2024 at 08:00, so a `savedDay` of 5 gives 2024-03-06T08:00:00.
    a.savedAt = QDateTime(QDate(2024, 3, 1), QTime(8, 0)).addDays(savedDay);
    // The updated time is ISO text, and texts of this one shape sort like the times they name.
    // Unless a test overwrites it, updated order equals saved order.
    a.updatedAt = a.savedAt.toString(Qt::ISODate);
    return a;
}

// Keeps the order of the list, so comparing the result with a QStringList checks the sorting as
// well as the membership.
QStringList idsOf(const QList<Article>& articles)
{
    QStringList ids;
    for (const Article& a : articles)
        ids.append(a.id);
    return ids;
}

// ---- layout by width ----

struct WidthCase {
    // A double, so that fractions just under a boundary can be tested, not only whole pixels.
    double width;
    DesktopLayoutMode mode;
};

class LayoutModeTest : public testing::TestWithParam<WidthCase> {};

TEST_P(LayoutModeTest, PicksTheModeByAvailableWidth)
{
    EXPECT_EQ(desktopLayoutModeForWidth(GetParam().width), GetParam().mode) << GetParam().width;
}

// Both boundaries belong to the wider mode: 760 is already TwoPane and 1100 already ThreePane. The
// values 759.9 and 1099.5 show that a width is not rounded up before it is compared.
INSTANTIATE_TEST_SUITE_P(Widths, LayoutModeTest,
                         testing::Values(WidthCase{0, DesktopLayoutMode::CompactMobile},
                                         WidthCase{759, DesktopLayoutMode::CompactMobile},
                                         WidthCase{759.9, DesktopLayoutMode::CompactMobile},
                                         WidthCase{760, DesktopLayoutMode::TwoPane},
                                         WidthCase{840, DesktopLayoutMode::TwoPane},
                                         WidthCase{1099.5, DesktopLayoutMode::TwoPane},
                                         WidthCase{1100, DesktopLayoutMode::ThreePane},
                                         WidthCase{2560, DesktopLayoutMode::ThreePane}));

// ---- sections ----

TEST(DesktopNavSectionTest, EqualityComparesKindAndCollectionId)
{
    EXPECT_EQ(DesktopNavSection::all, DesktopNavSection(DesktopNavKind::All));
    // A default-constructed section means the whole library, so code that never picks a section
    // lists everything.
    EXPECT_EQ(DesktopNavSection::all, DesktopNavSection());
    EXPECT_NE(DesktopNavSection::all, DesktopNavSection::unread);
    EXPECT_EQ(DesktopNavSection::collection(u"c1"_s), DesktopNavSection::collection(u"c1"_s));
    EXPECT_NE(DesktopNavSection::collection(u"c1"_s), DesktopNavSection::collection(u"c2"_s));
    // An id handed to a kind that carries none is dropped, so the section still equals its constant.
    EXPECT_EQ(DesktopNavSection(DesktopNavKind::Starred, u"c1"_s), DesktopNavSection::starred);
    // Only a collection carries an id here; for a fixed section the optional is empty rather than
    // an empty string.
    EXPECT_FALSE(DesktopNavSection::starred.collectionId().has_value());
    EXPECT_EQ(DesktopNavSection::collection(u"c1"_s).collectionId(), std::optional<QString>(u"c1"_s));
}

TEST(DesktopNavSectionTest, KindsCarryWireNamesLabelsAndListFlag)
{
    struct Row {
        DesktopNavSection section;
        QString wire;
        QString label;
        bool libraryView;
    };
    // The last column separates the sections that list articles from the three screens that do
    // not. The collection row calls label() without a name and so gets the generic "合集".
    const Row rows[] = {
        {DesktopNavSection::all, u"all"_s, u"全部文章"_s, true},
        {DesktopNavSection::unread, u"unread"_s, u"未读"_s, true},
        {DesktopNavSection::starred, u"starred"_s, u"标星"_s, true},
        {DesktopNavSection::recent, u"recent"_s, u"最近阅读"_s, true},
        {DesktopNavSection::collection(u"c"_s), u"collection"_s, u"合集"_s, true},
        {DesktopNavSection::thoughts, u"thoughts"_s, u"我的思考"_s, false},
        {DesktopNavSection::stats, u"stats"_s, u"阅读成长"_s, false},
        {DesktopNavSection::recycleBin, u"recycleBin"_s, u"回收站"_s, false},
    };
    // The wire name is checked first because the two checks after it print it to say which row
    // failed.
    for (const Row& row : rows) {
        EXPECT_EQ(desktopNavKindWireName(row.section.kind()), row.wire);
        EXPECT_EQ(row.section.label(), row.label) << row.wire.toStdString();
        EXPECT_EQ(row.section.isLibraryView(), row.libraryView) << row.wire.toStdString();
    }
}

TEST(DesktopNavSectionTest, CollectionLabelUsesTheTrimmedNameOrFallsBack)
{
    // Trimming takes newlines as well as spaces, and a name that is blank after trimming counts as
    // no name, just like nullopt.
    const auto section = DesktopNavSection::collection(u"c1"_s);
    EXPECT_EQ(section.label(u"  周末精读 \n"_s), u"周末精读"_s);
    EXPECT_EQ(section.label(u"   "_s), u"合集"_s);
    EXPECT_EQ(section.label(std::nullopt), u"合集"_s);
    // Other kinds ignore a given name.
    EXPECT_EQ(DesktopNavSection::unread.label(u"周末精读"_s), u"未读"_s);
}

// ---- filter and sort ----

class FilterAndSortTest : public testing::Test {
protected:
    // Saved order, latest first: e, d, c, b, a.
    QList<Article> library_ = {
        article(u"a"_s, 1, ArticleStatus::Unread, 0.0), article(u"b"_s, 2, ArticleStatus::Unread, 0.01, true),
        article(u"c"_s, 3, ArticleStatus::Read, 0.0),   article(u"d"_s, 4, ArticleStatus::Reading, 0.5, true),
        article(u"e"_s, 5, ArticleStatus::Unread, 0.0),
    };
};

TEST_F(FilterAndSortTest, KeepsTheArticlesOfEachSection)
{
    struct Row {
        DesktopNavSection section;
        QStringList expected;
    };
    // Expected ids stand in saved order, latest first. "b" is unread but has progress 0.01, so it
    // is in both the unread and the recent list; "c" has progress 0 and is recent only because its
    // status is Read.
    const Row rows[] = {
        {DesktopNavSection::all, {u"e"_s, u"d"_s, u"c"_s, u"b"_s, u"a"_s}},
        {DesktopNavSection::unread, {u"e"_s, u"b"_s, u"a"_s}},
        {DesktopNavSection::starred, {u"d"_s, u"b"_s}},
        // Progress above 0 or a state other than unread; "a" and "e" (unread, 0) stay out.
        {DesktopNavSection::recent, {u"d"_s, u"c"_s, u"b"_s}},
        {DesktopNavSection::collection(u"c1"_s), {u"d"_s, u"a"_s}},
        {DesktopNavSection::thoughts, {}},
        {DesktopNavSection::stats, {}},
        {DesktopNavSection::recycleBin, {}},
    };
    // The same set is passed for every section, so the rows also show that only a collection looks
    // at it: "all" still lists five articles. "missing" has no article in the library and must
    // simply add nothing.
    const QSet<QString> members{u"a"_s, u"d"_s, u"missing"_s};
    for (const Row& row : rows) {
        EXPECT_EQ(idsOf(filterAndSortDesktopArticles(library_, row.section, members, QString())),
                  row.expected)
            << desktopNavKindWireName(row.section.kind()).toStdString();
    }
}

TEST_F(FilterAndSortTest, CollectionWithoutMembersListsNothing)
{
    // An empty member set means an empty collection, not a missing restriction, so nothing may be
    // listed.
    EXPECT_TRUE(filterAndSortDesktopArticles(library_, DesktopNavSection::collection(u"c1"_s), {}, QString())
                    .isEmpty());
}

TEST_F(FilterAndSortTest, LeavesTheInputUnchanged)
{
    // QList shares its data until one copy is written to. Were the call to sort or trim `library_`
    // itself, that write would detach it from `before` and the comparison would fail.
    const QList<Article> before = library_;
    // The query matches each title, so section and sorting decide the result: d, c, b, which
    // differs from the library's a to e. An in-place change could not go unnoticed.
    filterAndSortDesktopArticles(library_, DesktopNavSection::recent, {}, u"标题"_s);
    EXPECT_EQ(library_, before);
}

TEST(FilterQueryTest, MatchesTitleAuthorSourceLabelAndUrlIgnoringCaseAndBlanks)
{
    // Titles, authors and URLs are overwritten so that a query row can be pinned to one field. The
    // saved days 1 to 4 fix the result order as p, g, t, w.
    Article wechat = article(u"w"_s, 1);
    wechat.title = u"Deep Work 读书笔记"_s;
    wechat.source = ArticleSource::Wechat;
    wechat.url = u"https://mp.weixin.qq.com/s/AbC"_s;
    Article tweet = article(u"t"_s, 2);
    tweet.title = u"一条推文"_s;
    tweet.author = u"Alice Chen"_s;
    tweet.source = ArticleSource::Twitter; // label "X"
    tweet.url = u"https://x.com/alice/status/1"_s;
    Article web = article(u"g"_s, 3);
    web.title = u"Rust 所有权"_s;
    web.source = ArticleSource::Generic; // label "网页"
    web.url = u"https://Blog.Example.org/ownership"_s;
    Article gallery = article(u"p"_s, 4);
    gallery.title = u"图集"_s;
    gallery.source = ArticleSource::WechatGallery; // label "微信公众号" as well
    gallery.url = u"https://mp.weixin.qq.com/s/zzz"_s;
    const QList<Article> library{wechat, tweet, web, gallery};

    struct Row {
        QString query;
        QStringList expected;
    };
    // Blank queries count as no query and list the whole library. Otherwise the trimmed query is
    // looked up as one piece: "读书 笔记" finds nothing, since the title has "读书笔记" without the inner
    // space.
    const Row rows[] = {
        {u""_s, {u"p"_s, u"g"_s, u"t"_s, u"w"_s}},
        {u"   "_s, {u"p"_s, u"g"_s, u"t"_s, u"w"_s}},
        {u"  DEEP work "_s, {u"w"_s}},       // title
        {u"alice chen"_s, {u"t"_s}},         // author
        {u"微信公众号"_s, {u"p"_s, u"w"_s}}, // source label of two sources
        {u"网页"_s, {u"g"_s}},               // generic label
        {u"blog.example.ORG"_s, {u"g"_s}},   // URL, lower-cased on both sides
        {u"abc"_s, {u"w"_s}},                // URL path
        {u"X.COM/"_s, {u"t"_s}},             // host, capital query
        {u"读书 笔记"_s, {}},                // no tokenising
        {u"不存在"_s, {}},
    };
    // The section stays "all" and the member set empty, so the query alone decides which rows
    // remain.
    for (const Row& row : rows) {
        EXPECT_EQ(idsOf(filterAndSortDesktopArticles(library, DesktopNavSection::all, {}, row.query)),
                  row.expected)
            << row.query.toStdString();
    }
}

TEST(FilterQueryTest, ScreensThatAreNotListsStayEmptyWhateverTheQuery)
{
    // This article would pass any other test: it is read, finished, starred, a member of the given
    // set, and its title contains "标题" and "a". An empty result can come only from the section.
    const QList<Article> library{article(u"a"_s, 1, ArticleStatus::Read, 1.0, true)};
    for (const auto& section :
         {DesktopNavSection::thoughts, DesktopNavSection::stats, DesktopNavSection::recycleBin}) {
        for (const QString& query : {QString(), u"标题"_s, u"a"_s})
            EXPECT_TRUE(filterAndSortDesktopArticles(library, section, {u"a"_s}, query).isEmpty());
    }
}

TEST(FilterSortTest, RecentOrdersByUpdatedTextThenSavedTime)
{
    // Saved and updated order disagree on purpose. "newest" was saved first, on day 0, but updated
    // last, on 3 April, so a sort by the wrong key shows at once.
    Article older = article(u"older"_s, 1, ArticleStatus::Read);
    Article tieEarly = article(u"tieEarly"_s, 2, ArticleStatus::Read);
    Article tieLate = article(u"tieLate"_s, 7, ArticleStatus::Reading, 0.3);
    Article newest = article(u"newest"_s, 0, ArticleStatus::Read);
    older.updatedAt = u"2024-04-01T09:00:00"_s;
    tieEarly.updatedAt = u"2024-04-02T10:00:00"_s;
    tieLate.updatedAt = u"2024-04-02T10:00:00"_s;
    newest.updatedAt = u"2024-04-03T07:00:00"_s;

    const QList<Article> library{older, tieEarly, newest, tieLate};
    // "newest" leads with 3 April. The two articles of 2 April at 10:00 tie, so the later save
    // wins: day 7 before day 2. "older", updated on 1 April, comes last.
    EXPECT_EQ(idsOf(filterAndSortDesktopArticles(library, DesktopNavSection::recent, {}, QString())),
              (QStringList{u"newest"_s, u"tieLate"_s, u"tieEarly"_s, u"older"_s}));
    // Every other section goes by saved time only, even when updated times differ.
    EXPECT_EQ(idsOf(filterAndSortDesktopArticles(library, DesktopNavSection::all, {}, QString())),
              (QStringList{u"tieLate"_s, u"tieEarly"_s, u"older"_s, u"newest"_s}));
    // A collection keeps saved order too: "older" (day 1) stands before "newest" (day 0), the
    // reverse of their updated times.
    EXPECT_EQ(idsOf(filterAndSortDesktopArticles(library, DesktopNavSection::collection(u"c"_s),
                                                 {u"newest"_s, u"older"_s}, QString())),
              (QStringList{u"older"_s, u"newest"_s}));
}

// ---- the list's filter over a loaded library ----

// A library out of saved order, with equal saved and updated times, several sources and authors.
QList<Article> mixedLibrary()
{
    QList<Article> library;
    const QStringList titles = {u"城市漫步"_s, u"城市的记忆"_s, u"Deep Work"_s, u"慢读城市"_s, u"本地优先"_s};
    const std::array<ArticleSource, 3> sources = {ArticleSource::Wechat, ArticleSource::Generic,
                                                  ArticleSource::Zhihu};
    // The fields repeat at different periods to mix their combinations. Saved days repeat every 11
    // articles, so a0, a11, a22 and a33 share day 0, while updated texts repeat every 4. Among 40
    // articles no two tie on both.
    for (int i = 0; i < 40; ++i) {
        Article a = article(u"a%1"_s.arg(i), (i * 7) % 11, ArticleStatus(i % 3), (i % 4) / 4.0, i % 5 == 0);
        a.title = titles[i % titles.size()] + u" %1"_s.arg(i);
        // The author can match where the title does not: a24 is titled "本地优先 24" but its author
        // contains "城市", so a search for that word has to look beyond titles.
        a.author = i % 6 == 0 ? u"城市观察"_s : u"Li Ming"_s;
        a.source = sources[size_t(i % 3)];
        // The remainder plus one gives the days 1 to 4, for example 2024-04-02T10:00:00 for i = 5.
        a.updatedAt = u"2024-04-0%1T10:00:00"_s.arg(i % 4 + 1);
        library.append(a);
    }
    return library;
}

TEST(DesktopArticleFilterTest, GivesTheRuleAnswerWhileQueriesGrowShrinkAndSectionsChange)
{
    const QList<Article> unsorted = mixedLibrary();
    // The second library is already in saved order, the first is not. The filter has to agree with
    // the rule over both.
    QList<Article> sorted = filterAndSortDesktopArticles(unsorted, DesktopNavSection::all, {}, QString());
    const QSet<QString> members{u"a3"_s, u"a4"_s, u"a9"_s, u"a12"_s, u"a30"_s};
    const QSet<QString> otherMembers{u"a4"_s, u"a5"_s};
    struct Step {
        DesktopNavSection section;
        QSet<QString> members;
        QString query;
    };
    // The order of the steps matters. Queries grow, shrink, clear and jump to unrelated words;
    // then the section changes under the same query, the members change under the same collection
    // id, and the id changes under the same members. "城市漫" leaves only the 8 "城市漫步" titles, so the
    // "城市" after it must bring back rows the narrower query had dropped.
    const QList<Step> steps = {
        {DesktopNavSection::all, {}, u"城"_s},
        {DesktopNavSection::all, {}, u"城市"_s},
        {DesktopNavSection::all, {}, u" 城市漫 "_s},
        {DesktopNavSection::all, {}, u"城市"_s},
        {DesktopNavSection::all, {}, QString()},
        {DesktopNavSection::all, {}, u"DEEP"_s},
        {DesktopNavSection::all, {}, u"deep w"_s},
        {DesktopNavSection::all, {}, u"微信"_s},
        {DesktopNavSection::unread, {}, u"微信"_s},
        {DesktopNavSection::unread, {}, u"微信公众号"_s},
        {DesktopNavSection::starred, {}, u"城市"_s},
        {DesktopNavSection::recent, {}, QString()},
        {DesktopNavSection::recent, {}, u"li"_s},
        {DesktopNavSection::recent, {}, u"li ming"_s},
        {DesktopNavSection::collection(u"c"_s), members, u"城"_s},
        {DesktopNavSection::collection(u"c"_s), otherMembers, u"城市"_s},
        {DesktopNavSection::collection(u"d"_s), otherMembers, u"城市"_s},
        {DesktopNavSection::stats, {}, u"城市"_s},
        {DesktopNavSection::all, {}, u"example.com/a1"_s},
        {DesktopNavSection::all, {}, u"example.com/a"_s},
    };
    for (const QList<Article>& library : {unsorted, sorted}) {
        // One filter answers the whole run of steps, so anything it remembers from one step meets
        // the next. A new filter for each step would not test that.
        DesktopArticleFilter filter(library);
        for (const Step& step : steps) {
            // The stateless function is worked out afresh for each step and serves as the expected
            // answer, order included.
            EXPECT_EQ(idsOf(filter.visible(step.section, step.members, step.query)),
                      idsOf(filterAndSortDesktopArticles(library, step.section, step.members, step.query)))
                << desktopNavKindWireName(step.section.kind()).toStdString() << " '"
                << step.query.toStdString() << "' over " << (&library == &unsorted ? "unsorted" : "sorted");
        }
    }
}

TEST(DesktopArticleFilterTest, TheWholeLibraryInItsOwnOrderIsTheListItself)
{
    const QList<Article> library =
        filterAndSortDesktopArticles(mixedLibrary(), DesktopNavSection::all, {}, QString());
    DesktopArticleFilter filter(library);
    // A blank query over a library already in saved order removes and moves nothing, so the filter
    // can hand back its own list. Comparing the constData() pointers below proves the sharing;
    // constData() does not detach a shared list, as a non-const data() could.
    const QList<Article> all = filter.visible(DesktopNavSection::all, {}, u"  "_s);
    EXPECT_EQ(all, library);
    // Shared, not copied row by row.
    EXPECT_EQ(all.constData(), filter.articles().constData());
    // A default-constructed filter has no articles and must answer with an empty list.
    EXPECT_TRUE(DesktopArticleFilter().visible(DesktopNavSection::all, {}, u"城"_s).isEmpty());
}

// ---- selection after a reload ----

TEST(ResolveSelectedAfterReloadTest, FollowsItsFourBranches)
{
    // `all` holds three articles while the rows show at most two of them, so "a" can exist without
    // being listed and "gone" does not exist at all.
    const Article a = article(u"a"_s, 3);
    const Article b = article(u"b"_s, 2);
    const Article c = article(u"c"_s, 1);
    const QList<Article> all{a, b, c};
    const std::optional<QString> none;

    // `navigation` tells a change of section from a plain reload of the same one. `visible` is
    // what the list shows afterwards, and `name` labels a failing row.
    struct Row {
        const char* name;
        std::optional<QString> previous;
        bool navigation;
        QList<Article> visible;
        std::optional<QString> expected;
    };
    const Row rows[] = {
        // 1: nothing visible.
        {"empty list, plain reload keeps an existing id", u"c"_s, false, {}, u"c"_s},
        {"empty list, navigation clears", u"c"_s, true, {}, none},
        {"empty list, gone id clears", u"gone"_s, false, {}, none},
        {"empty list, nothing selected", none, false, {}, none},
        // 2: previous id absent or gone.
        {"nothing selected picks the first", none, false, {b, c}, u"b"_s},
        {"gone id picks the first", u"gone"_s, false, {b, c}, u"b"_s},
        {"gone id on navigation picks the first", u"gone"_s, true, {c}, u"c"_s},
        // 3: plain reload keeps an existing article, even one not listed here.
        {"plain reload keeps a listed id", u"c"_s, false, {b, c}, u"c"_s},
        {"plain reload keeps an unlisted id", u"a"_s, false, {b, c}, u"a"_s},
        // 4: navigation keeps it only when listed.
        {"navigation keeps a listed id", u"c"_s, true, {b, c}, u"c"_s},
        {"navigation moves off an unlisted id", u"a"_s, true, {b, c}, u"b"_s},
    };
    // Existence is looked up in `all` and listing in `row.visible`. With "a" selected and b, c
    // visible, a reload keeps "a" but navigation moves to "b", the first row.
    for (const Row& row : rows)
        EXPECT_EQ(resolveSelectedAfterReload(row.previous, all, row.navigation, row.visible), row.expected)
            << row.name;
}

TEST(ResolveSelectedAfterReloadTest, MarkingReadThenSwitchingSections)
{
    // "s" is saved a day after "o", so it heads the unread list; only "o" is starred.
    Article selected = article(u"s"_s, 5);
    const Article other = article(u"o"_s, 4, ArticleStatus::Unread, 0.0, true);
    const QList<Article> before{selected, other};
    auto unread = filterAndSortDesktopArticles(before, DesktopNavSection::unread, {}, QString());
    ASSERT_EQ(resolveSelectedAfterReload(u"s"_s, before, true, unread), std::optional<QString>(u"s"_s));

    // `before` holds its own copy of the article, so the change to `selected` needs a new library
    // list.
    selected.status = ArticleStatus::Read;
    const QList<Article> after{selected, other};
    unread = filterAndSortDesktopArticles(after, DesktopNavSection::unread, {}, QString());
    EXPECT_EQ(idsOf(unread), QStringList{u"o"_s});
    // Marking the open article read drops it from the unread list, yet a plain reload keeps it
    // selected, so reading an article does not make it jump away.
    EXPECT_EQ(resolveSelectedAfterReload(u"s"_s, after, false, unread), std::optional<QString>(u"s"_s));

    const auto starred = filterAndSortDesktopArticles(after, DesktopNavSection::starred, {}, QString());
    // Switching to the starred section is navigation. "s" is not listed there, so the selection
    // moves to the first row, "o".
    EXPECT_EQ(resolveSelectedAfterReload(u"s"_s, after, true, starred), std::optional<QString>(u"o"_s));

    const auto empty =
        filterAndSortDesktopArticles(after, DesktopNavSection::collection(u"c"_s), {}, QString());
    // Navigation to an empty collection clears the selection even though "s" still exists in the
    // library.
    EXPECT_EQ(resolveSelectedAfterReload(u"s"_s, after, true, empty), std::nullopt);
}

// ---- arrow moves ----

TEST(NextSelectionAfterMoveTest, MovesWithinTheListWithoutWrapping)
{
    const QList<Article> visible{article(u"a"_s, 3), article(u"b"_s, 2), article(u"c"_s, 1)};
    const std::optional<QString> none;

    // A positive `step` moves down the list and a negative one up, counted in rows.
    struct Row {
        const char* name;
        QList<Article> visible;
        std::optional<QString> current;
        int step;
        std::optional<QString> expected;
    };
    // With no selection the sign picks the end to start from: -1 gives the last row, while 1 and 0
    // give the first. A selected id that is not listed goes to the first row whatever the sign.
    // From a listed row the target is clamped: "a" at index 0 plus 10 stops at index 2, "c".
    const Row rows[] = {
        {"empty list, down", {}, none, 1, none},
        {"empty list, up with a selection", {}, u"a"_s, -1, none},
        {"nothing selected, up picks the last", visible, none, -1, u"c"_s},
        {"nothing selected, down picks the first", visible, none, 1, u"a"_s},
        {"nothing selected, zero step picks the first", visible, none, 0, u"a"_s},
        {"unlisted selection picks the first", visible, u"zz"_s, -1, u"a"_s},
        {"down from the middle", visible, u"b"_s, 1, u"c"_s},
        {"up from the middle", visible, u"b"_s, -1, u"a"_s},
        {"down on the last stays", visible, u"c"_s, 1, u"c"_s},
        {"up on the first stays", visible, u"a"_s, -1, u"a"_s},
        {"big step clamps to the last", visible, u"a"_s, 10, u"c"_s},
        {"big negative step clamps to the first", visible, u"c"_s, -10, u"a"_s},
        {"zero step stays", visible, u"b"_s, 0, u"b"_s},
    };
    for (const Row& row : rows)
        EXPECT_EQ(nextSelectionAfterMove(row.visible, row.current, row.step), row.expected) << row.name;
}

} // namespace
