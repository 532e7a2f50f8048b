#include "app/features/library/parse_service.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct TextCase {
    const char* input;
    std::optional<const char*> expected;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << '"' << c.input << '"';
}

std::optional<QString> expectedText(const TextCase& c)
{
    return c.expected ? std::optional<QString>(QString::fromUtf8(*c.expected)) : std::nullopt;
}

class ExtractUrl : public testing::TestWithParam<TextCase> {};

TEST_P(ExtractUrl, FindsTheFirstUrlWithoutTrailingPunctuation)
{
    EXPECT_EQ(ParseService::extractUrl(QString::fromUtf8(GetParam().input)), expectedText(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    PastedTexts, ExtractUrl,
    testing::Values(TextCase{"看看这篇 https://mp.weixin.qq.com/s/abc。很好的文章",
                             "https://mp.weixin.qq.com/s/abc"},
                    TextCase{"原文(https://example.com/a/b). 完", "https://example.com/a/b"},
                    TextCase{"原文链接https://example.com/a，后面还有字", "https://example.com/a"},
                    TextCase{"读一下 HTTPS://Example.com/X 吧", "HTTPS://Example.com/X"},
                    TextCase{"<https://example.com/a>", "https://example.com/a"},
                    TextCase{"https://example.com/路径", "https://example.com/"},
                    TextCase{"问：https://a.com/x?y=1!?", "https://a.com/x?y=1"},
                    TextCase{"first http://a.com/1 then https://b.com/2", "http://a.com/1"},
                    TextCase{"「https://a.com/x」", "https://a.com/x"},
                    TextCase{"https://a.com/x\"quoted\"", "https://a.com/x"},
                    TextCase{"  https://a.com/x  ", "https://a.com/x"},
                    TextCase{"no link here", std::nullopt}, TextCase{"ftp://a.com/x", std::nullopt},
                    TextCase{"https://。", std::nullopt}, TextCase{"", std::nullopt},
                    TextCase{"   ", std::nullopt}));

TEST(LooksLikeUrl, SchemeAsWrittenAtTheStart)
{
    EXPECT_TRUE(ParseService::looksLikeUrl(u"  https://a.com"_s));
    EXPECT_TRUE(ParseService::looksLikeUrl(u"http://a.com"_s));
    EXPECT_FALSE(ParseService::looksLikeUrl(u"HTTP://a.com"_s));
    EXPECT_FALSE(ParseService::looksLikeUrl(u"see https://a.com"_s));
    EXPECT_FALSE(ParseService::looksLikeUrl(u"ftp://a.com"_s));
    EXPECT_FALSE(ParseService::looksLikeUrl(u""_s));
}

class NormalizeUrl : public testing::TestWithParam<TextCase> {};

TEST_P(NormalizeUrl, DropsTrackingParametersAndKeepsTheRest)
{
    const QString normalized = ParseService::normalizeUrl(QString::fromUtf8(GetParam().input));
    EXPECT_EQ(normalized, QString::fromUtf8(*GetParam().expected));
    // One key per page: normalising again changes nothing.
    EXPECT_EQ(ParseService::normalizeUrl(normalized), normalized);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, NormalizeUrl,
    testing::Values(
        TextCase{"https://mp.weixin.qq.com/s?src=11&timestamp=1700000000&chksm=abc#rd",
                 "https://mp.weixin.qq.com/s?src=11#rd"},
        TextCase{"https://example.com/a?from=timeline&isappinstalled=0", "https://example.com/a"},
        TextCase{"https://example.com/a?FROM=x&b=2", "https://example.com/a?b=2"},
        TextCase{"https://example.com/a?From=x&Scene=1&NsUkey=k#frag", "https://example.com/a#frag"},
        TextCase{"https://example.com/a?vid=1&uin=2&key=3&b=4", "https://example.com/a?b=4"},
        TextCase{"https://example.com/s?q=a+b&from=x", "https://example.com/s?q=a+b"},
        TextCase{"https://example.com/s?q=%E4%B8%AD%E6%96%87&key=1",
                 "https://example.com/s?q=%E4%B8%AD%E6%96%87"},
        TextCase{"https://example.com/s?b=1&a=2", "https://example.com/s?b=1&a=2"},
        TextCase{"https://example.com/s?fromage=1&keys=2", "https://example.com/s?fromage=1&keys=2"},
        TextCase{"  https://example.com/a#top  ", "https://example.com/a#top"},
        TextCase{"https://m.okjike.com/originalPosts/abc", "https://web.okjike.com/originalPosts/abc"},
        TextCase{"https://M.OKJIKE.COM/originalPosts/abc?from=wechat",
                 "https://web.okjike.com/originalPosts/abc"},
        TextCase{"https://m.okjike.cn/originalPosts/abc", "https://m.okjike.cn/originalPosts/abc"},
        // Not a URL with a scheme and a host: the trimmed text as it stands.
        TextCase{" not a url ", "not a url"}, TextCase{"example.com/path?from=x", "example.com/path?from=x"},
        TextCase{"mailto:a@example.com?from=x", "mailto:a@example.com?from=x"}, TextCase{"", ""}));

// One page reached by two links, with and without tracking keys: both give the same key, the kept
// parameters spelt as the link spells them.
struct SamePageCase {
    const char* withTracking;
    const char* withoutTracking;
    const char* key;
};

void PrintTo(const SamePageCase& c, std::ostream* out)
{
    *out << '"' << c.withTracking << '"';
}

class SamePageTwoLinks : public testing::TestWithParam<SamePageCase> {};

TEST_P(SamePageTwoLinks, GiveOneKeyThatKeepsTheParametersByteForByte)
{
    const QString key = QString::fromUtf8(GetParam().key);
    EXPECT_EQ(ParseService::normalizeUrl(QString::fromUtf8(GetParam().withTracking)), key);
    EXPECT_EQ(ParseService::normalizeUrl(QString::fromUtf8(GetParam().withoutTracking)), key);
    EXPECT_EQ(ParseService::normalizeUrl(key), key);
}

INSTANTIATE_TEST_SUITE_P(
    Links, SamePageTwoLinks,
    testing::Values(
        SamePageCase{
            "https://mp.weixin.qq.com/s?__biz=MzA5NzQ==&mid=2650&idx=1&sn=ab12&scene=21#wechat_redirect",
            "https://mp.weixin.qq.com/s?__biz=MzA5NzQ==&mid=2650&idx=1&sn=ab12#wechat_redirect",
            "https://mp.weixin.qq.com/s?__biz=MzA5NzQ==&mid=2650&idx=1&sn=ab12#wechat_redirect"},
        SamePageCase{"https://mp.weixin.qq.com/s?chksm=9f0e&__biz=MzA5NzQ==&key=k1&mid=2650&from=timeline",
                     "https://mp.weixin.qq.com/s?__biz=MzA5NzQ==&mid=2650",
                     "https://mp.weixin.qq.com/s?__biz=MzA5NzQ==&mid=2650"},
        SamePageCase{"https://example.com/s?q=a+b&from=x&r=c%20d", "https://example.com/s?q=a+b&r=c%20d",
                     "https://example.com/s?q=a+b&r=c%20d"},
        SamePageCase{"https://example.com/s?v=%3D%26%2B&timestamp=1", "https://example.com/s?v=%3D%26%2B",
                     "https://example.com/s?v=%3D%26%2B"},
        SamePageCase{"https://example.com/s?b=2&scene=1&a=1&b=3&vid=9", "https://example.com/s?b=2&a=1&b=3",
                     "https://example.com/s?b=2&a=1&b=3"},
        SamePageCase{"https://example.com/s?q=中文 x&from=feed",
                     "https://example.com/s?q=%E4%B8%AD%E6%96%87%20x",
                     "https://example.com/s?q=%E4%B8%AD%E6%96%87%20x"},
        SamePageCase{"https://example.com/s?flag&isappinstalled=0&n=", "https://example.com/s?flag&n=",
                     "https://example.com/s?flag&n="},
        SamePageCase{"https://example.com/a?from=x#/route?from=y", "https://example.com/a#/route?from=y",
                     "https://example.com/a#/route?from=y"},
        SamePageCase{"https://example.com/a?%66rom=x&a=1", "https://example.com/a?a=1",
                     "https://example.com/a?a=1"}));

// Logged links keep the host and the plain parameters, never a password or a credential.
TEST(UrlForLog, DropsTrackingKeysUserInfoAndCredentials)
{
    struct Row {
        QString link;
        QString logged;
    };
    const Row rows[] = {
        {u"https://user:pass@example.com/p?token=t0k3n&a=1"_s, u"https://example.com/p?a=1"_s},
        {u"https://example.com/p?from=feed&Access_Token=x&sid=s&a=1&session=z#top"_s,
         u"https://example.com/p?a=1#top"_s},
        {u"https://example.com/p?password=1&api_key=2&code=3&signature=4"_s, u"https://example.com/p"_s},
        {u"https://mp.weixin.qq.com/s?__biz=MzA==&mid=1&scene=2"_s,
         u"https://mp.weixin.qq.com/s?__biz=MzA==&mid=1"_s},
        {u"  "_s, QString()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseService::urlForLog(row.link), row.logged) << row.link.toStdString();
}

struct JikePathCase {
    const char* path;
    std::optional<JikePostRef> expected;
};

void PrintTo(const JikePathCase& c, std::ostream* out)
{
    *out << '"' << c.path << '"';
}

class JikePath : public testing::TestWithParam<JikePathCase> {};

TEST_P(JikePath, NamesThePostOfTheFourShapes)
{
    EXPECT_EQ(ParseService::parseJikePath(QString::fromUtf8(GetParam().path)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, JikePath,
                         testing::Values(JikePathCase{"/originalPosts/abc", JikePostRef{u"abc"_s, false}},
                                         JikePathCase{"/originalPost/abc", JikePostRef{u"abc"_s, false}},
                                         JikePathCase{"/reposts/abc", JikePostRef{u"abc"_s, true}},
                                         JikePathCase{"/u/user-1/post/abc", JikePostRef{u"abc"_s, false}},
                                         JikePathCase{"/u/user-1/repost/abc", JikePostRef{u"abc"_s, true}},
                                         JikePathCase{"//originalPosts//abc/", JikePostRef{u"abc"_s, false}},
                                         JikePathCase{"/repost/abc", std::nullopt},
                                         JikePathCase{"/originalPosts", std::nullopt},
                                         JikePathCase{"/originalPosts/ /", std::nullopt},
                                         JikePathCase{"/u/user-1/post", std::nullopt},
                                         JikePathCase{"/u/user-1/comment/abc", std::nullopt},
                                         JikePathCase{"/x/user-1/post/abc", std::nullopt},
                                         JikePathCase{"/", std::nullopt}, JikePathCase{"", std::nullopt}));

} // namespace
