/*
 * Checks how an article gets its source, how a stored row becomes an Article, and how the removal
 * flag and the status together decide a row's state. The source tests pass addresses, server names
 * and value names through ArticleSource and compare what comes back. The article tests start from
 * one filled row, change a few fields of their own copy and read it through Article::fromRow or
 * rowStateOf. No test leaves state behind for another, so their order does not matter.
 */
#include "app/core/database/tables/articles_table.h"
#include "app/features/library/article.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One address with the source it must give. The address is a plain literal, which keeps the table
// short; the test body turns it into a QString.
struct UrlCase {
    const char* url;
    ArticleSource::Value expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UrlCase. Without it a failing case would be printed as the raw bytes of the struct, not as its
// address.
void PrintTo(const UrlCase& c, std::ostream* out)
{
    *out << c.url;
}

// Holds no state of its own: GoogleTest makes a new instance for each entry of the table below and
// hands the entry over through GetParam().
class SourceFromUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(SourceFromUrl, TellsTheSourceByTheHost)
{
    EXPECT_EQ(ArticleSource::fromUrl(QString::fromUtf8(GetParam().url)), GetParam().expected);
}

// Each group pairs real hosts with near misses that mark the border of its rule. A host that
// merely ends in the letters of a known domain, such as notweibo, stays Generic where a dot must
// come before the domain. The upper-case WeChat entry holds the rule that letter case does not
// count. When a host is added to the matching, add both a hit and a near miss here.
INSTANTIATE_TEST_SUITE_P(Hosts, SourceFromUrl,
                         testing::Values(
                             // No URL, no host.
                             UrlCase{"", ArticleSource::Generic},
                             UrlCase{"not a url at all", ArticleSource::Generic},
                             UrlCase{"mailto:someone@example.com", ArticleSource::Generic},
                             UrlCase{"/articles/1", ArticleSource::Generic},
                             UrlCase{"https://example.com/a", ArticleSource::Generic},
                             // WeChat: one exact host, no sub-domains.
                             UrlCase{"https://mp.weixin.qq.com/s/abc", ArticleSource::Wechat},
                             UrlCase{"HTTPS://MP.WEIXIN.QQ.COM/s/abc", ArticleSource::Wechat},
                             UrlCase{"https://weixin.qq.com/s/abc", ArticleSource::Generic},
                             UrlCase{"https://x.mp.weixin.qq.com/s/abc", ArticleSource::Generic},
                             // Jike: a plain suffix test on both domains.
                             UrlCase{"https://okjike.com/", ArticleSource::Jike},
                             UrlCase{"https://web.okjike.com/originalPost/1", ArticleSource::Jike},
                             UrlCase{"https://m.okjike.cn/u/x/post/1", ArticleSource::Jike},
                             UrlCase{"https://notokjike.com/", ArticleSource::Jike},
                             UrlCase{"https://okjike.com.evil.example/", ArticleSource::Generic},
                             // Weibo: five exact hosts and sub-domains of both domains.
                             UrlCase{"https://weibo.com/1/2", ArticleSource::Weibo},
                             UrlCase{"https://www.weibo.com/", ArticleSource::Weibo},
                             UrlCase{"https://weibo.cn/", ArticleSource::Weibo},
                             UrlCase{"https://m.weibo.cn/status/1", ArticleSource::Weibo},
                             UrlCase{"https://t.cn/A6abc", ArticleSource::Weibo},
                             UrlCase{"https://card.weibo.com/", ArticleSource::Weibo},
                             UrlCase{"https://a.b.weibo.cn/", ArticleSource::Weibo},
                             UrlCase{"https://notweibo.com/", ArticleSource::Generic},
                             // Bilibili.
                             UrlCase{"https://www.bilibili.com/video/BV1", ArticleSource::Bilibili},
                             UrlCase{"https://b23.tv/abc", ArticleSource::Bilibili},
                             UrlCase{"https://space.bilibili.com/1", ArticleSource::Bilibili},
                             UrlCase{"https://xbilibili.com/", ArticleSource::Generic},
                             // X and Twitter.
                             UrlCase{"https://x.com/u/status/1", ArticleSource::Twitter},
                             UrlCase{"https://twitter.com/u", ArticleSource::Twitter},
                             UrlCase{"https://mobile.twitter.com/u", ArticleSource::Twitter},
                             UrlCase{"https://t.co/abc", ArticleSource::Twitter},
                             UrlCase{"https://pic.x.com/abc", ArticleSource::Twitter},
                             UrlCase{"https://api.twitter.com/abc", ArticleSource::Twitter},
                             UrlCase{"https://box.com/abc", ArticleSource::Generic},
                             // Xiaohongshu with both share-link hosts.
                             UrlCase{"https://www.xiaohongshu.com/explore/1", ArticleSource::Xiaohongshu},
                             UrlCase{"http://xhslink.com/a/b", ArticleSource::Xiaohongshu},
                             UrlCase{"http://xhslink.cn/a/b", ArticleSource::Xiaohongshu},
                             UrlCase{"https://edith.xiaohongshu.com/", ArticleSource::Xiaohongshu},
                             // Zhihu and Coolapk.
                             UrlCase{"https://zhuanlan.zhihu.com/p/1", ArticleSource::Zhihu},
                             UrlCase{"https://www.zhihu.com/question/1", ArticleSource::Zhihu},
                             UrlCase{"https://daily.zhihu.com/", ArticleSource::Zhihu},
                             UrlCase{"https://www.coolapk.com/feed/1", ArticleSource::Coolapk},
                             UrlCase{"https://m.coolapk.com/", ArticleSource::Coolapk},
                             UrlCase{"https://api.coolapk.com/", ArticleSource::Coolapk}));

// fromServer() gives an optional, so an unknown name can be told from a source that is really
// Generic.
TEST(ArticleSourceTest, ServerNamesMapExactlyAndOthersAreAbsent)
{
    // An optional compared with a plain value is equal only when it holds that value, so these
    // lines also prove that a result is present.
    EXPECT_EQ(ArticleSource::fromServer(u"x"_s), ArticleSource::Twitter);
    EXPECT_EQ(ArticleSource::fromServer(u"wechat-gallery"_s), ArticleSource::WechatGallery);
    EXPECT_EQ(ArticleSource::fromServer(u"coolapk"_s), ArticleSource::Coolapk);
    // Near misses: the wrong letter case, the empty name, and value names such as "twitter" and
    // "wechatGallery", for which the server says "x" and "wechat-gallery".
    for (const QString& name : {u"generic"_s, u""_s, u"X"_s, u"twitter"_s, u"wechatGallery"_s, u"manual"_s})
        EXPECT_FALSE(ArticleSource::fromServer(name).has_value()) << name.toStdString();
    // Every source that has a server name is found again by it.
    for (ArticleSource source : ArticleSource::values()) {
        // Sources without a server name are skipped. Two sources with the same server name would
        // fail here, since fromServer() can give back just one of them.
        if (const auto server = source.serverName()) {
            EXPECT_EQ(ArticleSource::fromServer(*server), source);
        }
    }
}

// The names are what ArticleRow::source holds, "zhihu" in the sample row for example. Renaming one
// would make rows already stored under the old name read as Generic.
TEST(ArticleSourceTest, NamesAndLabels)
{
    QStringList names;
    for (ArticleSource source : ArticleSource::values())
        names.append(source.name());
    // The lists are compared element by element, so the order of values() is fixed here as well as
    // the spelling. A new source needs its name at the matching place.
    EXPECT_EQ(names, (QStringList{u"wechat"_s, u"jike"_s, u"weibo"_s, u"bilibili"_s, u"twitter"_s,
                                  u"xiaohongshu"_s, u"wechatGallery"_s, u"zhihu"_s, u"coolapk"_s,
                                  u"generic"_s, u"manual"_s, u"seed"_s, u"link"_s, u"imported"_s}));
    // The enum values have no methods, hence the wrapping in ArticleSource. Both WeChat sources
    // show the same label, so a label cannot be used to find a source again.
    EXPECT_EQ(ArticleSource(ArticleSource::Wechat).label(),
              ArticleSource(ArticleSource::WechatGallery).label());
    EXPECT_EQ(ArticleSource(ArticleSource::Twitter).label(), u"X"_s);
    EXPECT_EQ(ArticleSource(ArticleSource::Bilibili).label(), u"B站"_s);
    EXPECT_EQ(ArticleSource(ArticleSource::Manual).label(), u"手动粘贴"_s);
    EXPECT_EQ(ArticleSource(ArticleSource::Link).label(), u"链接"_s);
    EXPECT_EQ(ArticleSource::fromName(u"wechatGallery"), ArticleSource::WechatGallery);
    // "x" is the server's name for Twitter, whose value name is "twitter"; the two lookups must
    // not accept each other's names.
    EXPECT_FALSE(ArticleSource::fromName(u"x").has_value());
}

// A row whose values mostly differ from those of a new Article, so a field that fromRow() forgets
// to carry over shows up. It is returned by value, and each test may change its copy freely. The
// cover image and the removal flag are left unset on purpose of the checks that expect their
// defaults.
ArticleRow sampleRow()
{
    ArticleRow row;
    row.id = u"1736899200000"_s;
    row.url = u"https://example.com/a"_s;
    row.title = u"标题"_s;
    row.author = u"作者"_s;
    row.source = u"zhihu"_s;
    row.publishedAt = u"2025-01-01"_s;
    row.contentPath = u"/data/articles/1736899200000/content.md"_s;
    row.excerpt = u"摘要"_s;
    row.status = 1;
    row.readProgress = 0.25;
    row.starred = 1;
    // Milliseconds since the epoch, the same digits as the id. The last reading below lies 100
    // seconds later, so swapping the two fields would be noticed.
    row.savedAt = 1736899200000;
    row.lastReadAt = 1736899300000;
    row.imageStatus = 2;
    row.syncStatus = u"synced"_s;
    row.revision = 7;
    row.updatedAt = u"2025-01-15T08:00:00.000"_s;
    return row;
}

TEST(ArticleTest, ReadsEveryFieldOfARow)
{
    const Article article = Article::fromRow(sampleRow());
    EXPECT_EQ(article.id, u"1736899200000"_s);
    EXPECT_EQ(article.source, ArticleSource::Zhihu);
    EXPECT_EQ(article.contentPath, u"/data/articles/1736899200000/content.md"_s);
    EXPECT_EQ(article.publishedAt, u"2025-01-01"_s);
    // The row sets no cover, and that must arrive as an absent value, not as an empty string.
    EXPECT_EQ(article.coverImage, std::nullopt);
    EXPECT_EQ(article.status, ArticleStatus::Reading);
    // 0.25 has an exact binary form, so passing through a double column cannot change it.
    EXPECT_DOUBLE_EQ(article.readProgress, 0.25);
    EXPECT_TRUE(article.starred);
    EXPECT_EQ(article.savedAt.toMSecsSinceEpoch(), 1736899200000);
    // The local wall clock of that instant, as QDateTime's local time gives it.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(1736899200000);
    // The instant alone does not tell which zone savedAt is in. This one is midnight UTC, so west
    // of Greenwich the local date is already the day before, and a savedAt left in UTC would fail
    // on the date, the time and the offset. On a machine set to UTC both readings agree.
    EXPECT_EQ(article.savedAt.date(), local.date());
    EXPECT_EQ(article.savedAt.time(), local.time());
    EXPECT_EQ(article.savedAt.offsetFromUtc(), local.offsetFromUtc());
    // Has to be an ASSERT: the next line dereferences the optional.
    ASSERT_TRUE(article.lastReadAt.has_value());
    EXPECT_EQ(article.lastReadAt->toMSecsSinceEpoch(), 1736899300000);
    EXPECT_EQ(article.imageStatus, ImageStatus::Partial);
    EXPECT_EQ(article.revision, 7);
    EXPECT_EQ(article.updatedAt, u"2025-01-15T08:00:00.000"_s);
    EXPECT_FALSE(article.isRemoved);
}

// Reading a row must not fail on a number or name it does not know. Each such field falls back on
// its own, without spoiling the rest of the article.
TEST(ArticleTest, OddStoredValuesReadAsTheDefaults)
{
    ArticleRow row = sampleRow();
    row.source = u"x"_s; // a server name, not a value name
    // Together with the removal flag, -1 marks a tombstone for rowStateOf(); as a reading status
    // it has no meaning and gives Unread.
    row.status = -1;
    row.imageStatus = 5;
    row.starred = 2; // only 1 is starred
    row.lastReadAt = std::nullopt;
    const Article article = Article::fromRow(row);
    EXPECT_EQ(article.source, ArticleSource::Generic);
    EXPECT_EQ(article.status, ArticleStatus::Unread);
    EXPECT_EQ(article.imageStatus, ImageStatus::None);
    EXPECT_FALSE(article.starred);
    EXPECT_FALSE(article.lastReadAt.has_value());
}

TEST(ArticleTest, CopyWithReplacesOnlyTheReadingState)
{
    const Article article = Article::fromRow(sampleRow());
    const Article read = article.copyWith(ArticleStatus::Read, 1.0);
    EXPECT_EQ(read.status, ArticleStatus::Read);
    EXPECT_DOUBLE_EQ(read.readProgress, 1.0);
    EXPECT_TRUE(read.starred);
    // Putting the old status and progress back must give an article equal to the first one. This
    // one comparison covers the fields that are not checked singly, as far as Article's equality
    // looks at them.
    EXPECT_EQ(read.copyWith(ArticleStatus::Reading, 0.25), article);
    // An absent argument keeps the old value, while an explicit false clears the star. The two
    // must stay distinct, or a star could not be taken away.
    EXPECT_FALSE(article.copyWith(std::nullopt, std::nullopt, false).starred);
}

TEST(ArticleTest, NewRecordDefaults)
{
    const Article article;
    EXPECT_EQ(article.status, ArticleStatus::Unread);
    EXPECT_EQ(article.readProgress, 0.0);
    EXPECT_FALSE(article.starred);
    EXPECT_FALSE(article.lastReadAt.has_value());
    EXPECT_EQ(article.imageStatus, ImageStatus::None);
    EXPECT_EQ(article.revision, 0);
    EXPECT_TRUE(article.updatedAt.isEmpty());
    EXPECT_FALSE(article.isRemoved);
}

// The removal flag decides first, and the status counts only once it is set. The steps build on
// the same row, so their order matters.
TEST(ArticleTest, RowStates)
{
    ArticleRow row = sampleRow();
    EXPECT_EQ(rowStateOf(row), ArticleRowState::Live);
    row.isRemoved = true;
    // copyWith() leaves `row` itself as it is, so each round differs from the sample in the flag
    // and this one status.
    for (qint64 status : {0, 1, 2})
        EXPECT_EQ(rowStateOf(row.copyWith({.status = status})), ArticleRowState::InRecycleBin) << status;
    row.status = -1;
    EXPECT_EQ(rowStateOf(row), ArticleRowState::Tombstone);
    // Without the flag even -1 leaves the row Live: the status alone does not make a tombstone.
    row.isRemoved = false;
    EXPECT_EQ(rowStateOf(row), ArticleRowState::Live);
}

} // namespace
