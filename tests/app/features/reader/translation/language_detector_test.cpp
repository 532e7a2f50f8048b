/*
 * Checks language detection on markdown text, the noise removal that precedes counting, and the
 * mapping between languages and their names. The detection cases are a parameterized table that
 * sits on both sides of each limit, mostly with 100 counted letters so that a count reads as a
 * percentage. Noise removal also has its own test with exact output, because the detection result
 * alone would not show which characters were left.
 */
#include "app/features/reader/translation/language_detector.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// GoogleTest finds PrintTo by argument-dependent lookup, so each overload has to live in the
// namespace of the type it prints. With it, a failure shows the language name instead of a raw
// value.
static void PrintTo(ArticleLanguage language, std::ostream* out)
{
    *out << articleLanguageName(language).toStdString();
}

namespace {

QString repeated(const QString& unit, int times)
{
    return unit.repeated(times);
}

struct DetectCase {
    // Also becomes the suffix of the generated test name, so it must be unique in the table and
    // hold only letters, digits or underscores.
    const char* name;
    QString markdown;
    ArticleLanguage expected;
};

void PrintTo(const DetectCase& c, std::ostream* out)
{
    *out << c.name;
}

class LanguageDetectorTest : public testing::TestWithParam<DetectCase> {};

} // namespace

TEST_P(LanguageDetectorTest, Detects)
{
    EXPECT_EQ(LanguageDetector::detect(GetParam().markdown), GetParam().expected);
}

// Fewer than 100 counted letters give unknown: 99 fail, while "ab " times 50 gives exactly 100.
// Kana are tested against the Chinese result: 6 of 100 make it Japanese, 5 leave it Chinese.
// Hangul needs more than 30 of 100, but Han is enough at exactly 30, even beside 70 Latin letters.
// With 25 Han, 20 Hangul and 55 Latin no script has enough share. The noise cases hover at the
// minimum: 98 letters plus link text "b" make 99, so any counted URL or tag letter would change
// the result, whereas 99 plus "b" reach 100.
INSTANTIATE_TEST_SUITE_P(
    Shares, LanguageDetectorTest,
    testing::Values(
        DetectCase{"emptyText", u""_s, ArticleLanguage::unknown},
        DetectCase{"ninetyNineLetters", repeated(u"中"_s, 99) + u" 123 !?"_s, ArticleLanguage::unknown},
        DetectCase{"hundredLatinLetters", repeated(u"ab "_s, 50), ArticleLanguage::latin},
        DetectCase{"sixKanaMakeJapanese", repeated(u"あ"_s, 6) + repeated(u"中"_s, 94), ArticleLanguage::ja},
        DetectCase{"fiveKanaStayChinese", repeated(u"カ"_s, 5) + repeated(u"中"_s, 95), ArticleLanguage::zh},
        DetectCase{"thirtyOneHangul", repeated(u"한"_s, 31) + repeated(u"a"_s, 69), ArticleLanguage::ko},
        DetectCase{"thirtyHangul", repeated(u"한"_s, 30) + repeated(u"a"_s, 70), ArticleLanguage::latin},
        DetectCase{"compatibilityJamoAreHangul", repeated(u"ㄱ"_s, 40) + repeated(u"a"_s, 60),
                   ArticleLanguage::ko},
        DetectCase{"thirtyPercentHan", repeated(u"\u3400"_s, 30) + repeated(u"z"_s, 70), ArticleLanguage::zh},
        DetectCase{"accentedLatin", repeated(u"é"_s, 80) + repeated(u"中"_s, 20), ArticleLanguage::latin},
        DetectCase{"neitherEnough", repeated(u"中"_s, 25) + repeated(u"한"_s, 20) + repeated(u"a"_s, 55),
                   ArticleLanguage::unknown},
        DetectCase{"otherScriptsAreNotCounted", repeated(u"я"_s, 500) + repeated(u"a"_s, 99),
                   ArticleLanguage::unknown},
        DetectCase{"codeIsNotCounted", repeated(u"a"_s, 99) + u"\n```\nbbbbbbbb\n```\n`cccc` "_s,
                   ArticleLanguage::unknown},
        DetectCase{"linkTargetsUrlsAndTagsAreNotCounted",
                   repeated(u"a"_s, 98) +
                       u" [b](https://example.com/page) https://x.org/zzz <span class=x>"_s,
                   ArticleLanguage::unknown},
        DetectCase{"linkTextIsCounted", repeated(u"a"_s, 99) + u" [b](https://example.com)"_s,
                   ArticleLanguage::latin},
        DetectCase{"imagesAreNotCounted", repeated(u"a"_s, 99) + u" ![alt text](pic.png)"_s,
                   ArticleLanguage::unknown}),
    [](const testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.name); });

TEST(LanguageDetectorNoiseTest, RemovesCodeImagesLinkTargetsUrlsAndTags)
{
    // Code, images, bare URLs and tags each become one space, while a link is replaced by its
    // text. In the first case the block between "a " and " b" adds one space to the two around it,
    // giving three. The URL scheme is matched in lower case only, so the last entry comes back
    // unchanged.
    const std::array<std::pair<QString, QString>, 9> cases = {{
        {u"a ```x\n\ny``` b ```z```"_s, u"a   b  "_s},
        {u"run `ls -l` now"_s, u"run   now"_s},
        {u"x ![alt](p.png) y"_s, u"x   y"_s},
        {u"see [the docs](http://d.org/a) and [](empty)"_s, u"see the docs and "_s},
        {u"go https://example.com/path?q=1 now"_s, u"go   now"_s},
        // An ideographic space ends a bare URL.
        {u"https://a.b/c\u3000中文"_s, u" \u3000中文"_s},
        {u"<span class=\"x\">hi</span>"_s, u" hi "_s},
        // A tag never spans lines; inline code neither.
        {u"<a\nb> `c\nd`"_s, u"<a\nb> `c\nd`"_s},
        {u"HTTPS://UPPER.CASE"_s, u"HTTPS://UPPER.CASE"_s},
    }};
    for (const auto& [markdown, expected] : cases)
        EXPECT_EQ(LanguageDetector::stripNoise(markdown), expected) << markdown.toStdString();
}

TEST(ArticleLanguageTest, NamesRoundTrip)
{
    // A new language has to be added here by hand, since nothing ties this table to the enum.
    const std::array<std::pair<ArticleLanguage, QString>, 5> names = {{
        {ArticleLanguage::zh, u"zh"_s},
        {ArticleLanguage::ja, u"ja"_s},
        {ArticleLanguage::ko, u"ko"_s},
        {ArticleLanguage::latin, u"latin"_s},
        {ArticleLanguage::unknown, u"unknown"_s},
    }};
    for (const auto& [language, name] : names) {
        EXPECT_EQ(articleLanguageName(language), name);
        EXPECT_EQ(articleLanguageFromName(name), language);
    }
    // Lookup is case-sensitive, and an unrecognized name yields no value rather than
    // ArticleLanguage::unknown, which has a name of its own.
    EXPECT_EQ(articleLanguageFromName(u"ZH"_s), std::nullopt);
    EXPECT_EQ(articleLanguageFromName(u""_s), std::nullopt);
}
