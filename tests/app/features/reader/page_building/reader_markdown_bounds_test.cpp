/*
 * Checks the limits that keep Markdown rendering fast and its output manageable: table width and
 * cell count, nesting depth, and the image budget. Whatever exceeds a limit must still be readable
 * as text, the rest of the page must render as usual, and a flag must report the cut. Most tests
 * go through one helper that returns the HTML together with these flags. Limits are tested just
 * below and just above where possible, and the last test measures processor time on very large
 * inputs.
 */
#include "app/features/reader/page/reader_markdown.h"
#include "tests/app/features/reader/hostile_markdown.h"
#include "tests/support/cpu_time.h"
#include "tests/support/qt_printers.h"

#include <functional>
#include <gtest/gtest.h>
#include <iostream>

using namespace Qt::StringLiterals;
using hostile_markdown::wideTable;

namespace {

// Keeps the HTML together with the flags that say which kinds of content were cut to produce it.
struct Rendered {
    QString html;
    MarkdownCuts cuts;
};

Rendered render(const QString& markdown)
{
    Rendered out;
    out.html = renderReaderMarkdown(markdown, &out.cuts);
    return out;
}

QString repeated(const QString& piece, int times)
{
    // Reserves the full length first, since some callers ask for millions of characters and would
    // otherwise cause repeated reallocation.
    QString text;
    text.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct TableCase {
    // Becomes part of the test name, so it must be unique and made of letters and digits.
    const char* name;
    QString markdown;
    // False together with becomesCode means the table was cut inside a quote or list item, where
    // its source is shown without a code block.
    bool staysTable;
    bool becomesCode; // a table past its bound at the top level
};

class TableBoundTest : public testing::TestWithParam<TableCase> {};

} // namespace

TEST_P(TableBoundTest, ATablePastItsBoundIsShownAsPlainText)
{
    const TableCase& c = GetParam();
    // The newline before "After." leaves a blank line that ends the table; without it the text
    // would be read as one more row. Both neighbours must survive the cut.
    const Rendered out = render(u"Before.\n\n"_s + c.markdown + u"\nAfter.\n"_s);
    EXPECT_EQ(out.html.contains(u"<table>"_s), c.staysTable);
    EXPECT_EQ(out.html.contains(u"<pre><code>|"_s), c.becomesCode) << out.html.left(300).toStdString();
    EXPECT_EQ(out.cuts.tables, !c.staysTable);
    EXPECT_FALSE(out.cuts.nesting);
    EXPECT_TRUE(out.html.startsWith(u"<p>Before.</p>"_s));
    EXPECT_TRUE(out.html.contains(u"After."_s));
    // The renderer's internal marker word must not leak into the page.
    EXPECT_FALSE(out.html.contains(u"lumoraplain"_s));
}

// The arguments of wideTable are columns and rows below the header. 100 columns are kept and 101
// are not. The header counts as a row: 10 x (1999 + 1) = 20,000 cells are kept, while 10 x (2000 +
// 1) = 20,010 are too many. The short rows come to 100 x (300 + 1) = 30,100 cells although each
// holds a single letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableBoundTest,
    testing::Values(TableCase{"small", wideTable(3, 3), true, false},
                    TableCase{"widestKept", wideTable(100, 10), true, false},
                    TableCase{"tooWide", wideTable(101, 1), false, true},
                    TableCase{"mostCellsKept", wideTable(10, 1999), true, false},
                    TableCase{"tooManyCells", wideTable(10, 2000), false, true},
                    // Short rows are padded to the header's width, so they count in full.
                    TableCase{"shortRows", wideTable(100, 0) + repeated(u"x\n"_s, 300), false, true},
                    TableCase{"inQuote", wideTable(101, 1, u"> "_s), false, false},
                    TableCase{"inListItem", u"- item\n"_s + wideTable(101, 1, u"  "_s), false, false}),
    [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

TEST(ReaderMarkdownBoundsTest, ACutTableKeepsItsSourceAsEscapedText)
{
    QString table = wideTable(101, 1);
    // Puts markup, an ampersand and a reference into the cells. Once the table is cut, all of it
    // has to show literally, and [r] must not become a link there.
    table.replace(u"|a|a|"_s, u"|<script>x()</script> & [r]|a|"_s);
    // The reference is defined before the table and used after it, so the link works only if
    // cutting leaves the rest of the document in one parse.
    const Rendered out = render(u"[r]: https://example.com/ref\n\n"_s + table + u"\nSee [r].\n"_s);
    ASSERT_TRUE(out.cuts.tables);
    EXPECT_FALSE(out.html.contains(u"<script"_s));
    EXPECT_TRUE(out.html.contains(u"<pre><code>|&lt;script&gt;x()&lt;/script&gt; &amp; [r]|a|"_s))
        << out.html.left(400).toStdString();
    EXPECT_TRUE(out.html.contains(u"\n|"_s + repeated(u"-|"_s, 101) + u"\n"_s))
        << "the delimiter row shows unchanged";
    // The rest of the page is parsed as before, references included.
    EXPECT_TRUE(out.html.contains(u"<p>See <a href=\"https://example.com/ref\">r</a>.</p>"_s));
}

TEST(ReaderMarkdownBoundsTest, TablesShareOneBudgetPerPage)
{
    // 15,000 cells each: four fit the page's 60,000, the fifth does not.
    QString markdown;
    // Each table is below the 20,000 cells allowed for a single one, so only the shared total can
    // cut the fifth, which would bring the page to 75,000.
    for (int i = 0; i < 5; ++i)
        markdown += wideTable(10, 1499) + u"\n"_s;
    const Rendered out = render(markdown);
    EXPECT_EQ(out.html.count(u"<table>"_s), 4);
    EXPECT_EQ(out.html.count(u"<pre><code>"_s), 1);
    EXPECT_TRUE(out.cuts.tables);
}

TEST(ReaderMarkdownBoundsTest, ATableInsideACodeBlockStaysThere)
{
    // Too wide to survive as a table, but inside a fence it is only code and must come out whole.
    const QString table = wideTable(101, 2);
    const Rendered out = render(u"```\n"_s + table + u"```\n\nlumoraplainqt0e lumoraplainqqt1e\n"_s);
    // Exactly one block: the fence itself, with no second one made from the table.
    EXPECT_EQ(out.html.count(u"<pre><code>"_s), 1);
    EXPECT_TRUE(out.html.contains(table.toHtmlEscaped())) << out.html.left(300).toStdString();
    EXPECT_FALSE(out.html.contains(u"<table"_s));
    // Text that looks like the placeholders is left as it was.
    EXPECT_TRUE(out.html.contains(u"<p>lumoraplainqt0e lumoraplainqqt1e</p>"_s));
}

TEST(ReaderMarkdownBoundsTest, NestingPastItsBoundIsText)
{
    // count is how often the element must occur, and cut is the expected nesting flag.
    struct Case {
        QString markdown;
        QString element;
        int count;
        bool cut;
    };
    // Forty list items, each indented two spaces more than the one before, so every item nests in
    // the previous one.
    QString indented;
    for (int level = 0; level < 40; ++level)
        indented += QString(2 * level, u' ') + u"- level\n"_s;
    // The limit is 32 levels, and reaching it is not yet a cut; level 33 sets the flag. Quotes and
    // lists share the count: twenty "> - " pairs would give 40 levels, so 16 quotes and 16 lists
    // remain.
    const std::vector<Case> cases = {
        {QString(32, u'>') + u" deep"_s, u"<blockquote>"_s, 32, false},
        {QString(33, u'>') + u" deep"_s, u"<blockquote>"_s, 32, true},
        {repeated(u"> "_s, 40) + u"deep"_s, u"<blockquote>"_s, 32, true},
        {repeated(u"- "_s, 40) + u"deep"_s, u"<li>"_s, 32, true},
        {repeated(u"1. "_s, 40) + u"deep"_s, u"<ol>"_s, 32, true},
        {repeated(u"> - "_s, 20) + u"deep"_s, u"<blockquote>"_s, 16, true},
        {indented, u"<ul>"_s, 32, true},
        // A rule of spaced dashes is no list at all.
        {repeated(u"- "_s, 50), u"<hr />"_s, 1, false},
    };
    for (const Case& c : cases) {
        const Rendered out = render(c.markdown);
        EXPECT_EQ(out.html.count(c.element), c.count) << c.markdown.left(60).toStdString();
        EXPECT_EQ(out.cuts.nesting, c.cut) << c.markdown.left(60).toStdString();
        // Cut input must keep its words; "level" belongs to the indented list, "deep" to the other
        // cut cases.
        if (c.cut) {
            EXPECT_TRUE(out.html.contains(u"deep"_s) || out.html.contains(u"level"_s));
        }
    }
    // Past the bound the markers read as text.
    EXPECT_TRUE(
        render(QString(40, u'>') + u" deep"_s).html.contains(u"&gt;&gt;&gt;&gt;&gt;&gt;&gt;&gt; deep"_s));
}

TEST(ReaderMarkdownBoundsTest, ImagesPastTheBudgetReadAsLinks)
{
    // An article with 200 real images has to stay within the budget, so all of them remain images.
    const Rendered ordinary =
        render(repeated(u"![p](images/1.jpg) [link](https://example.com) "_s, 200) + u"\n"_s);
    EXPECT_FALSE(ordinary.cuts.images);
    EXPECT_EQ(ordinary.html.count(u"<img "_s), 200);

    // Each piece opens an image with "![" that is never closed, while the "[]()" inside it is a
    // complete link. Ten thousand of them must trip the budget.
    const Rendered hostile = render(repeated(u"![[]()"_s, 10'000));
    EXPECT_TRUE(hostile.cuts.images);
    EXPECT_FALSE(hostile.html.contains(u"<img"_s));
}

TEST(ReaderMarkdownBoundsTest, NotesAreBoundedToo)
{
    EXPECT_EQ(renderNoteMarkdown(QString(50, u'>') + u" x"_s).count(u"<blockquote>"_s), 32);
}

TEST(ReaderMarkdownBoundsTest, TheNoticeNamesWhatWasCut)
{
    EXPECT_TRUE(markdownCutNoticeHtml({}).isEmpty());
    // Only the kinds that are set may be named, so images do not appear in this text.
    const QString notice = markdownCutNoticeHtml({.tables = true, .nesting = true});
    EXPECT_EQ(notice, u"<p class=\"reader-cut-notice\" data-orlo-ui>为了流畅阅读，本文中过大的表格、"
                      u"层级过深的引用或列表已按纯文本显示。</p>\n"_s);
}

TEST(ReaderMarkdownBoundsTest, HostileShapesRenderQuickly)
{
    // The input is built by a function when its turn comes, so the large texts are not all in
    // memory at once.
    struct Shape {
        const char* name;
        std::function<QString()> make;
    };
    // Exactly 32 levels, the deepest list that is still kept, so the blank lines are handled with
    // full nesting in place. One of the lambdas below captures it by reference, so it has to
    // outlive the loop.
    QString deepList = repeated(u"- "_s, 32) + u"x\n"_s;
    const std::vector<Shape> shapes = {
        {"720 KB wide table", hostile_markdown::wideTable720k},
        {"3 MB wide table", hostile_markdown::wideTable3m},
        {"3 MB of short table rows",
         []() -> QString {
             return wideTable(100, 0) + repeated(u"x\n"_s, 1'500'000);
         }},
        {"200,000 nested quotes",
         [] {
             return hostile_markdown::nestedQuotes();
         }},
        {"200,000 nested list items",
         []() -> QString {
             return repeated(u"- "_s, 200'000) + u"x"_s;
         }},
        {"deep list and 3 MB of blank lines",
         [&]() -> QString {
             return deepList + QString(3'000'000, u'\n');
         }},
        {"deep indented list and blank lines",
         []() -> QString {
             QString text;
             for (int level = 0; level < 1000; ++level)
                 text += QString(2 * level, u' ') + u"- x\n"_s;
             return text + QString(1'000'000, u'\n');
         }},
        {"600 KB of image openers",
         []() -> QString {
             return repeated(u"![[]()"_s, 100'000);
         }},
    };
    for (const Shape& shape : shapes) {
        // Built before the clock starts, so that making the input does not count as rendering
        // time.
        const QString markdown = shape.make();
        // Processor time: the bound is on the renderer's work, not on the machine's other load.
        const std::chrono::milliseconds started = threadCpuTime();
        const Rendered out = render(markdown);
        const qint64 ms = (threadCpuTime() - started).count();
        std::cout << "[ timing ] " << shape.name << " (" << markdown.size() << " chars): " << ms << " ms\n";
        // Every shape gets the same 1.5 seconds. A slow one is reported under its name and the
        // others still run.
        EXPECT_LT(ms, 1500) << shape.name;
        // Being quick by returning nothing does not count.
        EXPECT_FALSE(out.html.isEmpty());
    }
}
