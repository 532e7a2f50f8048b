/*
 * Feeds small Markdown texts to MarkdownBlockSplitter::split and compares the whole list of
 * blocks, both their text and their translatable flag. A table of SplitCase rows drives one
 * parameterised test, and each row runs as a test of its own under the row's name. Expected blocks
 * are built with yes and no, and the two PrintTo functions keep the output of a mismatch readable.
 */
#include "app/features/reader/translation/markdown_block_splitter.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// GoogleTest finds this by argument-dependent lookup, so it stands at global scope beside
// MarkdownBlock. In the unnamed namespace below, that lookup would miss it.
static void PrintTo(const MarkdownBlock& block, std::ostream* out)
{
    *out << (block.translatable ? "T:" : "F:") << testing::PrintToString(block.text);
}

namespace {

struct SplitCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold no
    // spaces or punctuation.
    const char* name;
    QString markdown;
    QList<MarkdownBlock> expected;
};

void PrintTo(const SplitCase& c, std::ostream* out)
{
    *out << c.name;
}

MarkdownBlock yes(const QString& text)
{
    return {text, true};
}

MarkdownBlock no(const QString& text)
{
    return {text, false};
}

class MarkdownBlockSplitterTest : public testing::TestWithParam<SplitCase> {};

} // namespace

TEST_P(MarkdownBlockSplitterTest, Splits)
{
    EXPECT_EQ(MarkdownBlockSplitter::split(GetParam().markdown), GetParam().expected);
}

// A blank line ends a block only outside a fence, while a closing fence ends it at once. With
// "Para line" right above a fence, the blank line between code1 and code2 does not split, and
// "Last para" starts a second block although no blank line comes before it. The first block stays
// translatable because it holds prose as well as code.
INSTANTIATE_TEST_SUITE_P(
    Blocks, MarkdownBlockSplitterTest,
    testing::Values(
        SplitCase{"noBlankLineIsOneBlock", u"one\ntwo\n# three"_s, {yes(u"one\ntwo\n# three"_s)}},
        SplitCase{"emptyText", u""_s, {}}, SplitCase{"blankLinesOnly", u"\n \n\t\n\u3000\n"_s, {}},
        SplitCase{"runsOfBlankLinesLeaveNoTrace", u"\n\na\n\n \n\nb\n"_s, {yes(u"a"_s), yes(u"b"_s)}},
        SplitCase{"paragraphSharesItsBlockWithAFenceRightAfterIt",
                  u"Para line\n```js\ncode1\n\ncode2\n```\nLast para"_s,
                  {yes(u"Para line\n```js\ncode1\n\ncode2\n```"_s), yes(u"Last para"_s)}},
        SplitCase{"fenceAfterBlankLine",
                  u"Intro\n\n```\ncode\n```\n"_s,
                  {yes(u"Intro"_s), no(u"```\ncode\n```"_s)}},
        SplitCase{"indentedFenceWithLanguage",
                  u"   ```python\nx = 1\n   ```"_s,
                  {no(u"   ```python\nx = 1\n   ```"_s)}},
        // The byte-order mark and the ideographic space count as white space.
        SplitCase{"fenceAfterUnusualWhiteSpace",
                  u"\uFEFF```\na\n\u3000```\nafter"_s,
                  {no(u"\uFEFF```\na\n\u3000```"_s), yes(u"after"_s)}},
        SplitCase{"tildesAreOrdinaryLines",
                  u"~~~\ncode\n\nmore\n~~~"_s,
                  {yes(u"~~~\ncode"_s), yes(u"more\n~~~"_s)}},
        SplitCase{"unclosedFenceRunsToTheEnd",
                  u"Text\n\n```\na\n\nb\n\n\n"_s,
                  {yes(u"Text"_s), no(u"```\na\n\nb"_s)}},
        SplitCase{"thematicBreaks",
                  u"***\n\n---\n\n_____\n\n  ***  "_s,
                  {no(u"***"_s), no(u"---"_s), no(u"_____"_s), no(u"  ***  "_s)}},
        SplitCase{"notThematicBreaks",
                  u"* * *\n\n--- word\n\n**\n\n-*-"_s,
                  {yes(u"* * *"_s), yes(u"--- word"_s), yes(u"**"_s), yes(u"-*-"_s)}},
        SplitCase{"underlinedHeadingIsTranslatable", u"Heading\n---"_s, {yes(u"Heading\n---"_s)}},
        SplitCase{"rawHtmlAndComments",
                  u"<div>x</div>\n\n  <!-- note -->\n\ntext <b>bold</b>"_s,
                  {no(u"<div>x</div>"_s), no(u"  <!-- note -->"_s), yes(u"text <b>bold</b>"_s)}},
        SplitCase{"imagesOnly",
                  u"![a](1.png)\n![b](2 x.png)\n\n![c](3.png) caption"_s,
                  {no(u"![a](1.png)\n![b](2 x.png)"_s), yes(u"![c](3.png) caption"_s)}},
        SplitCase{
            "carriageReturnsStayInTheirLines", u"a\r\nb\r\n\r\nc"_s, {yes(u"a\r\nb\r"_s), yes(u"c"_s)}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });
