#include "app/features/scheme/scheme_command.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct SchemeCase {
    const char* name;
    QString link;
    SchemeCommand expected;
};

void PrintTo(const SchemeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SchemeCommandTest : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(SchemeCommandTest, ReadsTheLink)
{
    const SchemeCase& c = GetParam();
    EXPECT_TRUE(parseSchemeCommand(QUrl(c.link)) == c.expected) << c.link.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Links, SchemeCommandTest,
    ::testing::Values(
        SchemeCase{"AddWithUrlAndOpen", u"lumora://add?url=https%3A%2F%2Fexample.com%2Fa%3Fx%3D1&open=1"_s,
                   SchemeAdd{u"https://example.com/a?x=1"_s, true}},
        SchemeCase{"AddOpenOnlyExactlyOne", u"lumora://add?url=https://example.com/a&open=true"_s,
                   SchemeAdd{u"https://example.com/a"_s, false}},
        SchemeCase{"AddFindsTheUrlInText",
                   u"lumora://add?url=%E7%9C%8B%E7%9C%8B%20https://example.com/b%E3%80%82"_s,
                   SchemeAdd{u"https://example.com/b"_s, false}},
        SchemeCase{"AddWithoutUrlOpensTheSheet", u"lumora://add"_s, SchemeAddSheet{}},
        SchemeCase{"AddWithBlankUrlOpensTheSheet", u"lumora://add?url=%20%20"_s, SchemeAddSheet{}},
        SchemeCase{"AddWithoutHttpUrlIsUnsupported", u"lumora://add?url=ftp://example.com/x"_s,
                   SchemeUnsupported{u"add"_s}},
        SchemeCase{"ArticleById", u"lumora://article?id=%201700000000000%20"_s,
                   SchemeArticle{u"1700000000000"_s, std::nullopt}},
        SchemeCase{"ArticleByUrlOnly", u"lumora://article?url=https://example.com/c"_s,
                   SchemeArticle{QString(), u"https://example.com/c"_s}},
        SchemeCase{"ArticleWithoutEitherIsUnsupported", u"lumora://article?id=&url="_s,
                   SchemeUnsupported{u"article"_s}},
        SchemeCase{"SearchWithKeyword", u"lumora://search?keyword=%E9%98%85%E8%AF%BB"_s,
                   SchemeSearch{u"阅读"_s}},
        SchemeCase{"SearchWithoutKeyword", u"lumora://search"_s, SchemeSearch{QString()}},
        SchemeCase{"Home", u"lumora://home"_s, SchemeHome{}},
        SchemeCase{"UnknownWord", u"lumora://settings?x=1"_s, SchemeUnsupported{u"settings"_s}},
        SchemeCase{"NoWord", u"lumora:"_s, SchemeUnsupported{std::nullopt}}),
    [](const ::testing::TestParamInfo<SchemeCase>& info) { return std::string(info.param.name); });

TEST(SchemeLinks, ArticleLinkEncodesTheIdAndReadsBack)
{
    const QString link = buildArticleSchemeLink(u"a b&c"_s);
    EXPECT_EQ(link, u"lumora://article?id=a%20b%26c"_s);
    EXPECT_TRUE(parseSchemeCommand(QUrl(link)) == (SchemeCommand{SchemeArticle{u"a b&c"_s, std::nullopt}}));
}

TEST(SchemeLinks, MarkdownLinkKeepsTheTitleOnOneLinkWithFullWidthBrackets)
{
    EXPECT_EQ(buildArticleSchemeMarkdownLink(u"  [草稿] 第一行\n第二]行 "_s, u"17"_s),
              u"[［草稿］ 第一行 第二］行](lumora://article?id=17)"_s);
}

} // namespace
