#include "app/features/library/article_clipper.h"
#include "tests/app/features/library/save_test_support.h"
#include "tests/support/event_loop_gaps.h"
#include "tests/support/qt_printers.h"
#include "tests/support/time_zone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

const QString kUrl = u"https://mp.weixin.qq.com/s?src=11&sn=abc#rd"_s;

class SaveFromUrlTest : public SaveTest {
protected:
    // A page of the parse service with a JPEG and a PNG of the image host.
    void addPageWithImages(const QString& url, const std::string& source = "wechat")
    {
        images_.put("one.jpg", {200, jpegBytes(), "image/jpeg", 0ms});
        images_.put("two", {200, pngBytes(), "image/png", 0ms});
        parser_.addPage(url.toStdString(), {
                                               source,
                                               markdownWithImages({"one.jpg", "two"}).toStdString(),
                                               "  一篇文章  ",
                                               "作者甲",
                                               " 2025-03-01 ",
                                           });
    }

    Article save(const QString& url) { return await(repository_->saveFromUrl(url)); }
    int rowCount() { return await(database_->query(u"SELECT id FROM articles"_s)).size(); }
};

TEST_F(SaveFromUrlTest, SavesTheRowTheMarkdownAndTheImages)
{
    TimeZone zone("UTC0");
    addPageWithImages(kUrl);

    const Article article = save(kUrl);

    const QString folder = articleFolder(article.id);
    EXPECT_EQ(article.url, kUrl);
    EXPECT_EQ(article.title, u"一篇文章"_s);
    EXPECT_EQ(article.author, u"作者甲"_s);
    EXPECT_EQ(article.source, ArticleSource::Wechat);
    EXPECT_EQ(article.publishedAt, u"2025-03-01"_s);
    EXPECT_EQ(article.contentPath, folder + u"/content.md"_s);
    EXPECT_EQ(article.coverImage, folder + u"/images/01.jpg"_s);
    EXPECT_EQ(article.imageStatus, ImageStatus::Local);
    EXPECT_EQ(article.excerpt, u"标题 正文第一段。"_s);
    EXPECT_EQ(article.savedAt, clock_.now());
    EXPECT_EQ(article.revision, 0);
    EXPECT_EQ(article.updatedAt, QString());

    EXPECT_EQ(fileText(folder + u"/content.md"_s),
              u"# 标题\n\n正文第一段。\n\n![](images/01.jpg)\n\n![](images/02.png)\n"_s);
    EXPECT_EQ(QDir(folder + u"/images"_s).entryList(QDir::Files), (QStringList{u"01.jpg"_s, u"02.png"_s}));

    const auto row = stored(article.id);
    ASSERT_TRUE(row.has_value());
    Article readBack = Article::fromRow(*row);
    EXPECT_EQ(row->updatedAt, u"2026-01-15T10:00:00.000+00:00"_s);
    EXPECT_EQ(row->syncStatus, u"pending"_s);
    readBack.updatedAt.clear();
    EXPECT_EQ(readBack, article);

    EXPECT_THAT(recorder_.phases(), ElementsAre(SavePhase::Parsing, SavePhase::Done));
    EXPECT_EQ(recorder_.events()[0].url, kUrl);
    EXPECT_EQ(recorder_.events()[1].article, article);
    EXPECT_FALSE(recorder_.events()[1].restored);
    const auto saved = behaviors("article_saved");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["input"], (Json{{"url", kUrl.toStdString()}, {"source", "wechat"}}));
    EXPECT_EQ(saved[0]["output"],
              (Json{{"id", article.id.toStdString()}, {"title", "一篇文章"}, {"imageStatus", 1}}));
    EXPECT_TRUE(saved[0].contains("ms"));
}

TEST_F(SaveFromUrlTest, SavingTheSameUrlAgainReportsADuplicate)
{
    addPageWithImages(kUrl);
    const Article first = save(kUrl);
    recorder_.receivePushed();
    const size_t before = recorder_.events().size();

    const Article again = save(u"https://mp.weixin.qq.com/s?src=11&sn=abc&chksm=77&scene=1#rd"_s);

    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(parser_.postedUrls().size(), 1u);
    EXPECT_THAT(recorder_.phases(), ElementsAre(SavePhase::Parsing, SavePhase::Done, SavePhase::Duplicate));
    EXPECT_EQ(recorder_.events()[before].article->id, first.id);
    const auto dedup = behaviors("article_save_dedup");
    ASSERT_EQ(dedup.size(), 1u);
    EXPECT_EQ(dedup[0]["input"], (Json{{"url", kUrl.toStdString()}}));
    EXPECT_EQ(dedup[0]["output"], (Json{{"id", first.id.toStdString()}}));
}

TEST_F(SaveFromUrlTest, ASaveOfTheSameUrlInFlightIsJoined)
{
    addPageWithImages(kUrl);
    parser_.script(kUrl.toStdString(), FakeParseReply::json(Json{{"code", 0},
                                                                 {"data",
                                                                  {{"source", "wechat"},
                                                                   {"content", "正文"},
                                                                   {"title", "慢的文章"},
                                                                   {"author", ""},
                                                                   {"publishTime", ""}}}})
                                           .after(300ms));
    auto both = [](ArticleRepository& repository) -> QCoro::Task<std::pair<Article, Article>> {
        QCoro::Task<Article> first = repository.saveFromUrl(kUrl);
        QCoro::Task<Article> second =
            repository.saveFromUrl(u" https://mp.weixin.qq.com/s?src=11&from=timeline&sn=abc#rd"_s);
        Article a = co_await std::move(first);
        Article b = co_await std::move(second);
        co_return std::make_pair(a, b);
    };

    const auto [a, b] = await(both(*repository_));

    EXPECT_EQ(a, b);
    EXPECT_EQ(a.title, u"慢的文章"_s);
    EXPECT_EQ(parser_.postedUrls().size(), 1u);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_THAT(recorder_.phases(), ElementsAre(SavePhase::Parsing, SavePhase::Done));
}

TEST_F(SaveFromUrlTest, WithTheParseServiceDownTheBareLinkIsStored)
{
    struct Case {
        const char* name;
        std::function<void()> breakService;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"an error status", [this] { parser_.scriptAll(FakeParseReply::text("down", 503)); },
         "解析服务 HTTP 503"},
        {"nothing listening",
         [this] {
             {
                 FakeHttpServer gone;
                 parserBaseUrl_ = gone.url().toString();
             }
             makeRepository();
         },
         "网络错误"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakService();
        const QString url = u"https://blog.example.org/post/%1?utm=x"_s.arg(++n);
        recorder_.receivePushed();
        const size_t before = recorder_.events().size();

        const Article bare = save(url);

        EXPECT_EQ(bare.title, u"blog.example.org"_s);
        EXPECT_EQ(bare.source, ArticleSource::Link);
        EXPECT_EQ(bare.excerpt, u"正文抓取失败，点开手动补"_s);
        EXPECT_EQ(bare.contentPath, std::nullopt);
        EXPECT_EQ(bare.coverImage, std::nullopt);
        EXPECT_EQ(bare.imageStatus, ImageStatus::None);
        const auto row = stored(bare.id);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->source, u"link"_s);
        EXPECT_EQ(row->author, QString());
        EXPECT_EQ(row->contentPath, std::nullopt);
        EXPECT_EQ(row->publishedAt, std::nullopt);
        const auto phases = recorder_.phases();
        EXPECT_THAT(std::vector<SavePhase>(phases.begin() + before, phases.end()),
                    ElementsAre(SavePhase::Parsing, SavePhase::Done));
        EXPECT_EQ(recorder_.events().back().article, bare);
        EXPECT_THAT(recorder_.events().back().error.value_or(QString()).toStdString(), HasSubstr(c.reason));
        EXPECT_THAT(
            messages("ArticleRepository", "warn").back(),
            testing::AllOf(HasSubstr("parse failed, degrade to link row: " + url.toStdString() + " ("),
                           HasSubstr(c.reason)));
        const Json event = behaviors("article_saved").back();
        EXPECT_EQ(event["input"], (Json{{"url", url.toStdString()}, {"source", "generic"}}));
        EXPECT_EQ(event["level"], "error");
    }
}

TEST_F(SaveFromUrlTest, ALinkWithAPasswordAndATokenIsLoggedWithoutThem)
{
    const QString url = u"https://alice-x:hunter2pw@blog.example.org/p?token=tok5ecret&a=1"_s;
    addPageWithImages(url);
    save(url);
    parser_.scriptAll(FakeParseReply::text("down", 503));
    save(url + u"&page=2"_s);

    ASSERT_EQ(behaviors("article_saved").size(), 2u);
    EXPECT_EQ(behaviors("article_saved")[0]["input"]["url"], "https://blog.example.org/p?a=1");
    const QString logged = logFileText();
    EXPECT_TRUE(
        logged.contains(u"parse failed, degrade to link row: https://blog.example.org/p?a=1&page=2"_s))
        << logged.toStdString();
    for (const QString& secret : {u"hunter2pw"_s, u"tok5ecret"_s, u"alice-x"_s})
        EXPECT_FALSE(logged.contains(secret)) << secret.toStdString();
}

TEST_F(SaveFromUrlTest, TitleAndSourceFallBackToTheUrl)
{
    struct Case {
        QString url;
        std::string title;
        std::string source;
        QString expectedTitle;
        ArticleSource expectedSource;
    };
    const std::vector<Case> cases{
        {u"https://weibo.com/123/abc"_s, "  ", "weibo", u"weibo.com"_s, ArticleSource::Weibo},
        {u"https://m.weibo.cn/status/9"_s, "微博正文", "generic", u"微博正文"_s, ArticleSource::Weibo},
        {u"https://x.com/someone/status/1"_s, "推文", "x", u"推文"_s, ArticleSource::Twitter},
        {u"https://example.com/a"_s, "", "", u"example.com"_s, ArticleSource::Generic},
    };
    for (const Case& c : cases) {
        parser_.addPage(c.url.toStdString(), {c.source, "正文", c.title, "", ""});
        const Article article = save(c.url);
        EXPECT_EQ(article.title, c.expectedTitle) << c.url.toStdString();
        EXPECT_EQ(article.source, c.expectedSource) << c.url.toStdString();
        EXPECT_EQ(article.imageStatus, ImageStatus::None);
        EXPECT_EQ(article.publishedAt, std::nullopt);
        EXPECT_EQ(article.coverImage, std::nullopt);
    }
}

class BinnedArticleTest : public SaveFromUrlTest {
protected:
    // A saved article moved into the recycle bin.
    Article saveAndBin()
    {
        addPageWithImages(kUrl);
        const Article saved = save(kUrl);
        await(repository_->deleteArticle(saved.id));
        recorder_.receivePushed();
        recorded_ = recorder_.events().size();
        posted_ = parser_.postedUrls().size();
        return saved;
    }
    std::vector<SaveEvent> newEvents()
    {
        recorder_.receivePushed();
        return {recorder_.events().begin() + static_cast<std::ptrdiff_t>(recorded_),
                recorder_.events().end()};
    }

    size_t recorded_ = 0;
    size_t posted_ = 0;
};

TEST_F(BinnedArticleTest, WithItsBodyOnDiskItIsRestoredWithoutParsing)
{
    const Article saved = saveAndBin();

    const Article restored = save(kUrl);

    EXPECT_EQ(restored.id, saved.id);
    EXPECT_FALSE(restored.isRemoved);
    EXPECT_EQ(restored.contentPath, saved.contentPath);
    EXPECT_EQ(parser_.postedUrls().size(), posted_);
    const auto events = newEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, SavePhase::Done);
    EXPECT_TRUE(events[0].restored);
    EXPECT_EQ(events[0].article, restored);
    EXPECT_EQ(behaviors("article_restored").size(), 1u);
}

TEST_F(BinnedArticleTest, WithItsBodyGoneItIsRestoredAndFetchedAgainUnderItsId)
{
    const Article saved = saveAndBin();
    ASSERT_TRUE(QFile::remove(*saved.contentPath));
    // What the first save left keeps its number: the new images come after it.
    ASSERT_TRUE(QFile::remove(articleFolder(saved.id) + u"/images/02.png"_s));

    const Article refetched = save(kUrl);

    EXPECT_EQ(refetched.id, saved.id);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(parser_.postedUrls().size(), posted_ + 1);
    EXPECT_EQ(fileText(*refetched.contentPath),
              u"# 标题\n\n正文第一段。\n\n![](images/02.jpg)\n\n![](images/03.png)\n"_s);
    EXPECT_EQ(refetched.coverImage, articleFolder(saved.id) + u"/images/01.jpg"_s);
    EXPECT_EQ(refetched.title, u"一篇文章"_s);
    const auto events = newEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].phase, SavePhase::Parsing);
    EXPECT_EQ(events[1].phase, SavePhase::Done);
    EXPECT_FALSE(events[1].restored);
    EXPECT_EQ(events[1].article, refetched);
    const Json event = behaviors("article_refetched").back();
    EXPECT_EQ(event["input"], (Json{{"id", saved.id.toStdString()}, {"url", kUrl.toStdString()}}));
    EXPECT_EQ(event["output"], (Json{{"title", "一篇文章"}, {"imageStatus", 1}}));
}

TEST_F(SaveFromUrlTest, ABareLinkIsFetchedAgainUnderItsIdKeepingItsReadingState)
{
    parser_.scriptAll(FakeParseReply::text("down", 502));
    const Article bare = save(kUrl);
    await(repository_->toggleStar(bare.id));
    const qint64 revision = stored(bare.id)->revision;
    parser_.scriptAll(FakeParseReply::json(Json{{"code", 0},
                                                {"data",
                                                 {{"source", "unknown-site"},
                                                  {"content", "## 补回的正文"},
                                                  {"title", ""},
                                                  {"author", "乙"},
                                                  {"publishTime", "2024"}}}}));

    const Article completed = save(kUrl);

    EXPECT_EQ(completed.id, bare.id);
    EXPECT_EQ(completed.title, u"mp.weixin.qq.com"_s);
    EXPECT_EQ(completed.source, ArticleSource::Wechat);
    EXPECT_EQ(completed.excerpt, u"补回的正文"_s);
    EXPECT_EQ(completed.publishedAt, u"2024"_s);
    EXPECT_EQ(completed.coverImage, std::nullopt);
    EXPECT_TRUE(completed.starred);
    EXPECT_EQ(completed.savedAt, bare.savedAt);
    EXPECT_EQ(completed.revision, revision + 1);
    EXPECT_EQ(fileText(*completed.contentPath), u"## 补回的正文"_s);
    const auto row = stored(bare.id);
    EXPECT_FALSE(row->contentSynced);
    EXPECT_EQ(row->syncStatus, u"pending"_s);
    EXPECT_THAT(recorder_.phases(),
                ElementsAre(SavePhase::Parsing, SavePhase::Done, SavePhase::Parsing, SavePhase::Done));
}

TEST_F(SaveFromUrlTest, AFailedRefetchLeavesTheArticleAsItWas)
{
    parser_.scriptAll(FakeParseReply::text("down", 502));
    const Article bare = save(kUrl);
    recorder_.receivePushed();

    const auto again = await(repository_->refetch(bare.id));

    ASSERT_TRUE(again.has_value());
    const Article unchanged = Article::fromRow(*stored(bare.id));
    EXPECT_EQ(again, unchanged);
    EXPECT_EQ(unchanged.revision, 0);
    EXPECT_THAT(recorder_.phases(),
                ElementsAre(SavePhase::Parsing, SavePhase::Done, SavePhase::Parsing, SavePhase::Done));
    EXPECT_EQ(recorder_.events().back().article, unchanged);
    EXPECT_EQ(recorder_.events().back().error, u"解析服务 HTTP 502"_s);
    EXPECT_THAT(messages("ArticleRepository", "warn").back(),
                HasSubstr("refetch degraded failed (" + bare.id.toStdString() + "): "));
    const Json event = behaviors("article_refetch_failed").back();
    EXPECT_EQ(event["input"], (Json{{"id", bare.id.toStdString()}, {"url", kUrl.toStdString()}}));
    EXPECT_EQ(event["level"], "error");
}

TEST_F(SaveFromUrlTest, RefetchOfAnArticleWithABodyOrWithoutAUrlGivesNothing)
{
    parser_.addPage(kUrl.toStdString(), {"wechat", "正文", "标题", "", ""});
    const Article complete = save(kUrl);
    const Article manual = await(repository_->saveManual(u"手写"_s, u"内容"_s));
    recorder_.receivePushed();
    const size_t before = recorder_.events().size();

    EXPECT_EQ(await(repository_->refetch(complete.id)), std::nullopt);
    EXPECT_EQ(await(repository_->refetch(manual.id)), std::nullopt);
    EXPECT_EQ(await(repository_->refetch(u"missing"_s)), std::nullopt);

    recorder_.receivePushed();
    EXPECT_EQ(recorder_.events().size(), before);
}

// Claims one site; reads its pages from a table of its own.
class SiteClipper : public ArticleClipper {
public:
    bool canClip(const QString& url) const override { return QUrl(url).host() == u"www.zhihu.com"_s; }
    QCoro::Task<ParseResult> clip(QString url) override
    {
        clipped.append(url);
        co_return ParseResult{u"剪藏标题"_s, u"答主"_s, QString(), u"剪藏正文"_s, std::nullopt};
    }
    QStringList clipped;
};

TEST_F(SaveFromUrlTest, PagesTheClipperTakesGoToItInsteadOfTheParseService)
{
    SiteClipper clipper;
    clipper_ = &clipper;
    makeRepository();
    parser_.addPage("https://example.com/a", {"", "正文", "普通", "", ""});

    const Article clipped = save(u"https://www.zhihu.com/question/1/answer/2"_s);
    const Article parsed = save(u"https://example.com/a"_s);

    EXPECT_EQ(clipper.clipped, (QStringList{u"https://www.zhihu.com/question/1/answer/2"_s}));
    EXPECT_EQ(clipped.title, u"剪藏标题"_s);
    EXPECT_EQ(clipped.source, ArticleSource::Zhihu);
    EXPECT_EQ(parsed.title, u"普通"_s);
    EXPECT_THAT(parser_.postedUrls(), ElementsAre("https://example.com/a"));
}

TEST_F(SaveFromUrlTest, WhenNotEvenTheBareLinkCanBeStoredTheSaveFails)
{
    await(database_->execute(u"CREATE TRIGGER refuse BEFORE INSERT ON articles "
                             u"BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s));
    addPageWithImages(kUrl);
    auto both = [](ArticleRepository& repository) -> QCoro::Task<int> {
        QCoro::Task<Article> first = repository.saveFromUrl(kUrl);
        QCoro::Task<Article> joined = repository.saveFromUrl(kUrl);
        int failures = 0;
        try {
            co_await std::move(first);
        } catch (const std::exception&) {
            ++failures;
        }
        try {
            co_await std::move(joined);
        } catch (const std::exception&) {
            ++failures;
        }
        co_return failures;
    };

    EXPECT_EQ(await(both(*repository_)), 2);

    EXPECT_EQ(rowCount(), 0);
    EXPECT_THAT(recorder_.phases(), ElementsAre(SavePhase::Parsing, SavePhase::Failed));
    EXPECT_THAT(recorder_.events().back().error.value_or(QString()).toStdString(), HasSubstr("disk full"));
    EXPECT_THAT(messages("ArticleRepository", "error"),
                ElementsAre("degraded insert failed: " + kUrl.toStdString()));
    // The failed save is no longer in flight: the next one tries afresh.
    await(database_->execute(u"DROP TRIGGER refuse"_s));
    EXPECT_EQ(save(kUrl).title, u"一篇文章"_s);
}

TEST_F(SaveFromUrlTest, AFailureAfterTheInsertKeepsTheStoredArticle)
{
    addPageWithImages(kUrl);
    bool failOnce = true;
    // Something that is no std::exception gets through the hook guard.
    repository_->store().setChangeHooks({.scheduleAgentPush = [&failOnce] {
        if (std::exchange(failOnce, false))
            throw 42;
    }});

    const Article article = save(kUrl);

    EXPECT_EQ(article.source, ArticleSource::Wechat);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(stored(article.id)->source, u"wechat"_s);
    EXPECT_THAT(recorder_.phases(), ElementsAre(SavePhase::Parsing, SavePhase::Done));
    EXPECT_EQ(recorder_.events().back().article, article);
    EXPECT_THAT(
        messages("ArticleRepository", "error"),
        ElementsAre("save failed after its insert, keeping the stored article: " + kUrl.toStdString()));
}

TEST_F(SaveFromUrlTest, TheEventLoopKeepsTurningDuringASave)
{
    // Large images and a long body: downloaded, written and listed while timers keep firing.
    QString body = markdownWithImages({"a", "b", "c"});
    for (int i = 0; i < 2000; ++i)
        body += u"段落文字，反复出现以凑足篇幅。\n"_s;
    for (const char* name : {"a", "b", "c"})
        images_.put(name, {200, QByteArray(3 * 1024 * 1024, '\x7f'), "image/jpeg", 50ms});
    parser_.addPage(kUrl.toStdString(), {"wechat", body.toStdString(), "长文", "", ""});

    EventLoopGaps gaps;
    const Article article = save(kUrl);
    gaps.stop();

    EXPECT_EQ(article.imageStatus, ImageStatus::Local);
    EXPECT_GT(gaps.beats(), 5);
    EXPECT_LT(gaps.longestMs(), 250);
}

} // namespace
