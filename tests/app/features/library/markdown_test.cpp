#include "app/features/library/parse_service.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct HardenCase {
    QString input;
    QString expected;
};

TEST(HardenPlainTextNewlines, BreaksEveryLineButFencesAndTheLast)
{
    const std::vector<HardenCase> cases{
        // The fence lines, the line inside and the last line keep their form.
        {u"a\nb\n```\nc\n```\nd"_s, u"a  \nb  \n```\nc\n```\nd"_s},
        // Trailing blanks are replaced by exactly two spaces.
        {u"one   \ntwo\t\nthree"_s, u"one  \ntwo  \nthree"_s},
        // Blank lines and lines ending with a backslash stay as they are.
        {u"a\n   \nb\\\nc"_s, u"a  \n   \nb\\\nc"_s},
        // An indented fence still toggles; an unclosed fence keeps the rest.
        {u"x\n  ```js\ny\nz"_s, u"x  \n  ```js\ny\nz"_s},
        {u"single"_s, u"single"_s},
        {u""_s, u""_s},
        {u"ends with break\n"_s, u"ends with break  \n"_s},
    };
    for (const HardenCase& c : cases)
        EXPECT_EQ(hardenPlainTextNewlines(c.input), c.expected) << c.input.toStdString();
}

TEST(NormalizeMarkdownForRender, HardensOnlyThePostSources)
{
    const QString text = u"line one\nline two"_s;
    const QString hardened = u"line one  \nline two"_s;
    for (ArticleSource source : ArticleSource::values()) {
        const bool post = source == ArticleSource::Jike || source == ArticleSource::Weibo ||
                          source == ArticleSource::Twitter || source == ArticleSource::Coolapk;
        EXPECT_EQ(normalizeMarkdownForRender(source, text), post ? hardened : text)
            << source.name().toStdString();
    }
}

} // namespace
