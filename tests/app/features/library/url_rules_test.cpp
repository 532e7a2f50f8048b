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
