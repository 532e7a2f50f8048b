// The page script in the real web view: options, highlights at their anchors and by their quotes,
// selections, progress, search, the gallery, notes and the header's entries.

#include "app/features/library/seed_highlight_planner.h"
#include "tests/app/features/reader/reader_webview_fixture.h"
#include "tests/support/qt_printers.h"

#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using ::testing::HasSubstr;

namespace {

// Adds readers of the live page to the fixture. Each evaluates an expression in the loaded
// document, so a test sees what layout and script made of the article and not the HTML that was
// passed in.
class ReaderPageScriptTest : public ReaderWebViewTest {
protected:
    // The selector is pasted between single quotes, so attribute values in it must use double
    // quotes. The property is the camelCase name of the style object, and colours come back in the
    // browser's own form: #F7F1E3 reads as rgb(247, 241, 227).
    QString computed(const QString& selector, const QString& property)
    {
        return evaluate(u"getComputedStyle(document.querySelector('"_s + selector + u"'))."_s + property)
            .toString();
    }
    // The texts of the marks drawn for a highlight, joined.
    QString markedText(const QString& id)
    {
        // A highlight that crosses elements is drawn as several spans with the same id. They are
        // joined in document order without a separator, so a space in the result was itself
        // marked. With no marks the result is empty. The map is borrowed from Array because a
        // NodeList has none.
        return evaluate(u"Array.prototype.map.call(document.querySelectorAll('span.orlo-hl[data-hl-id=\""_s +
                        id + u"\"]'), function (s) { return s.textContent; }).join('')"_s)
            .toString();
    }
    // Counts spans, not highlights, so one highlight can give more than 1. Zero proves that
    // nothing was drawn, which an empty markedText alone would not.
    int markCount(const QString& id)
    {
        return evaluate(u"document.querySelectorAll('span.orlo-hl[data-hl-id=\""_s + id + u"\"]').length"_s)
            .toInt();
    }
};

// Holds a plain paragraph, a loose list item, a tight one and a quotation, so some paragraphs lie
// inside a container that counts as a block itself. In the first paragraph "quick" starts at
// offset 4, "brown" at 10, "lazy" at 35, and the text is 44 characters long. Changing this text
// shifts the anchors of the tests that use it.
const QString kThreeParagraphs =
    u"<h2>标题一</h2>\n<p>The quick brown fox jumps over the lazy dog.</p>\n"
    u"<ul>\n<li>\n<p>列表里的第一项文字</p>\n</li>\n<li>second item</li>\n</ul>\n"
    u"<blockquote>\n<p>引用的一段话，写在这里。</p>\n</blockquote>\n"_s;

// Checks the style options twice, first as given when the article opens and then as changed on the
// open page, reading the computed styles so that the style sheet's share is included.
TEST_F(ReaderPageScriptTest, TextIsDrawnInTheStoredSkinAndSize)
{
    nlohmann::ordered_json options = defaultOptions();
    options["background"] = "#F7F1E3";
    options["color"] = "#171717";
    options["fontSize"] = 21.0;
    options["lineHeight"] = 2.0;
    options["topInset"] = 30.0;
    openArticle(pageOf(kThreeParagraphs), options);

    EXPECT_EQ(computed(u"body"_s, u"backgroundColor"_s), u"rgb(247, 241, 227)"_s);
    EXPECT_EQ(computed(u"body"_s, u"color"_s), u"rgb(23, 23, 23)"_s);
    EXPECT_EQ(computed(u"#article-body p"_s, u"fontSize"_s), u"21px"_s);
    // The line height is a factor of the font size: 21 px times 2.0 gives 42 px.
    EXPECT_EQ(computed(u"#article-body p"_s, u"lineHeight"_s), u"42px"_s);
    // With an inset of 30 the padding is 102 px, so 72 px are there besides the inset.
    EXPECT_EQ(computed(u"#orlo-page"_s, u"paddingTop"_s), u"102px"_s);
    EXPECT_EQ(computed(u"#orlo-page"_s, u"paddingLeft"_s), u"24px"_s);
    snapshot(u"rice"_s);

    // Starts as a copy, so the line height and top inset stay as they were and the checks below
    // concern just the colours, the dark class and the font size.
    nlohmann::ordered_json night = options;
    night["background"] = "#000000";
    night["color"] = "#D1D1D1";
    night["isDark"] = true;
    night["fontSize"] = 16.0;
    // The outer array is the argument list of the call; the options object is its single argument.
    // The page takes the new look without being opened again.
    run(readerScriptCall(u"applyOptions", nlohmann::ordered_json::array({night})));
    EXPECT_EQ(computed(u"body"_s, u"backgroundColor"_s), u"rgb(0, 0, 0)"_s);
    EXPECT_EQ(computed(u"body"_s, u"color"_s), u"rgb(209, 209, 209)"_s);
    EXPECT_EQ(computed(u"#article-body p"_s, u"fontSize"_s), u"16px"_s);
    EXPECT_TRUE(evaluate(u"document.documentElement.classList.contains('orlo-dark')"_s).toBool());
}

// Three highlights cover the cases that differ in drawing: one inside a single text, one inside a
// nested block with a note, and one that runs from a paragraph into a list.
TEST_F(ReaderPageScriptTest, StoredHighlightsAreDrawnAtTheirPlaceInTheirStyle)
{
    // Blocks: 0 h2, 1 p, 2 li, 3 p (inside li 2), 4 li, 5 blockquote, 6 p (inside it).
    nlohmann::ordered_json fox = highlightJson(u"hl-fox"_s, u"brown fox"_s, 1, 10, 1, 19);
    fox["type"] = "wavy";
    fox["color"] = "blue";
    nlohmann::ordered_json nested = highlightJson(u"hl-li"_s, u"第一项"_s, 3, 4, 3, 7);
    nested["type"] = "marker";
    nested["color"] = "yellow";
    nested["note"] = "想法";
    // The braces matter to the JSON library: a list made up of pairs that begin with a string
    // becomes an object. The outermost braces list the array's elements, the next pair makes the
    // one note, and the innermost ones are its keys and values.
    nested["notes"] = Json::array(
        {{{"id", "note-1"}, {"content", "想法"}, {"contentHtml", "<p>想法</p>\n"}, {"timeText", "刚刚"}}});
    // Starts at 35 in block 1 and ends before offset 3 of block 3, passing the start of the list
    // item, block 2. The three line breaks in the quote are those that stand in the markup after
    // the paragraph, the ul tag and the li tag.
    const nlohmann::ordered_json across =
        highlightJson(u"hl-across"_s, u"lazy dog.\n\n\n列表里"_s, 1, 35, 3, 3);
    openArticle(pageOf(kThreeParagraphs), defaultOptions(),
                nlohmann::ordered_json::array({fox, nested, across}));

    EXPECT_EQ(markedText(u"hl-fox"_s), u"brown fox"_s);
    // The class names combine the base, the type and the colour. This mark is a single span, so it
    // also carries the class for the end.
    EXPECT_EQ(evaluate(u"document.querySelector('[data-hl-id=\"hl-fox\"]').className"_s).toString(),
              u"orlo-hl orlo-hl-wavy orlo-c-blue orlo-hl-end"_s);
    EXPECT_EQ(computed(u"[data-hl-id=\"hl-fox\"]"_s, u"textDecorationStyle"_s), u"wavy"_s);
    EXPECT_EQ(markedText(u"hl-li"_s), u"第一项"_s);
    EXPECT_TRUE(
        evaluate(u"document.querySelector('[data-hl-id=\"hl-li\"]').classList.contains('orlo-has-note')"_s)
            .toBool());
    // The spans are joined without a separator, so the space between the two parts comes from
    // marked whitespace between the blocks, which simplified() folds into one space.
    EXPECT_EQ(markedText(u"hl-across"_s).simplified(), u"lazy dog. 列表里"_s);
    // Marks change no block's text.
    EXPECT_EQ(evaluate(u"document.querySelectorAll('#article-body p')[0].textContent"_s).toString(),
              u"The quick brown fox jumps over the lazy dog."_s);
    snapshot(u"highlights"_s);

    run(readerScriptCall(u"removeHighlight", Json::array({"hl-fox"})));
    EXPECT_EQ(markCount(u"hl-fox"_s), 0);
    // The first text node must reach up to offset 35, where the crossing highlight still begins.
    // If the pieces left by the removed mark had not been merged again, the node would end after
    // "The quick ".
    EXPECT_EQ(evaluate(u"document.querySelectorAll('#article-body p')[0].firstChild.data"_s).toString(),
              u"The quick brown fox jumps over the "_s);
}

// Anchors are trusted just as long as they still cover the quote. Here three stored highlights
// fail that test in different ways, and each has to end in the right place or not be drawn.
TEST_F(ReaderPageScriptTest, AHighlightWhoseBlockChangedIsFoundAgainByItsQuote)
{
    // Stored when "the cat" stood in block 1 at 4..11; a paragraph has been added since, and the
    // quote appears twice: the surroundings pick the second place.
    const QString body =
        u"<p>A new first paragraph.</p>\n<p>Here the cat sat.</p>\n<p>Then the cat left the room.</p>"_s;
    // Offsets 9 to 16 of block 1 now cover "cat sat", which is not the quote. The first "the cat"
    // is followed by " sat.", the second stands between "Then " and " left the room.", as the
    // stored surroundings say.
    const nlohmann::ordered_json moved =
        highlightJson(u"hl-cat"_s, u"the cat"_s, 1, 9, 1, 16, u"first paragraph. Here the cat sat. Then "_s,
                      u" left the room."_s);
    // The anchors are in range and as long as the quote, 12 characters, but they cover "A new
    // first " and the quote stands nowhere in the article. Nothing may be marked on the strength
    // of the anchors alone.
    const nlohmann::ordered_json gone = highlightJson(u"hl-gone"_s, u"a dog barked"_s, 0, 0, 0, 12);
    // The article has three blocks, so block 40 does not exist. The quote occurs once and is
    // enough to find the place.
    const nlohmann::ordered_json outOfRange = highlightJson(u"hl-far"_s, u"sat"_s, 40, 1, 40, 4);
    openArticle(pageOf(body), defaultOptions(), nlohmann::ordered_json::array({moved, gone, outOfRange}));

    EXPECT_EQ(markedText(u"hl-cat"_s), u"the cat"_s);
    // Both places have the same marked text, so the paragraph around the mark has to tell which
    // one was chosen.
    EXPECT_EQ(
        evaluate(u"document.querySelector('[data-hl-id=\"hl-cat\"]').parentNode.textContent"_s).toString(),
        u"Then the cat left the room."_s);
    EXPECT_EQ(markCount(u"hl-gone"_s), 0);
    EXPECT_EQ(markedText(u"hl-far"_s), u"sat"_s);
    // The count includes the highlight that was not found: hl-cat and hl-far are drawn, hl-gone is
    // not.
    EXPECT_THAT(waitForMessage("log").value("message", ""), HasSubstr("2/3 highlights drawn"));
}

// Takes a selection through its whole path: the browser's range, the reported message, and then a
// highlight built from that message's own values, which must cover the same text.
TEST_F(ReaderPageScriptTest, ASelectionIsReportedWithAnchorsThatDrawItAgain)
{
    openArticle(pageOf(kThreeParagraphs), defaultOptions());
    // The range starts at offset 3, on the space before "quick", to show that outer whitespace is
    // trimmed: the reported start is 4 while the end stays 21. Setting a range by script brings no
    // mouse event, so the mouseup is sent by hand.
    run(uR"(var p = document.querySelectorAll('#article-body p')[0];
var range = document.createRange();
range.setStart(p.firstChild, 3);
range.setEnd(p.firstChild, 21);
getSelection().removeAllRanges();
getSelection().addRange(range);
document.dispatchEvent(new MouseEvent('mouseup'));)"_s);

    const Json selection = waitForMessage("selection");
    EXPECT_EQ(selection["text"], "quick brown fox j");
    EXPECT_EQ(selection["startPos"], Json({{"block", 1}, {"offset", 4}}));
    EXPECT_EQ(selection["endPos"], Json({{"block", 1}, {"offset", 21}}));
    // Runs of whitespace are folded to one space, but the outer spaces stay. The last one is the
    // space trimmed off the selection, so the prefix still joins up with the quote.
    EXPECT_EQ(selection["prefix"], " 标题一 The ");
    // Converted so that the length below counts characters; the std::string holds UTF-8, in which
    // each Chinese character takes several bytes.
    const QString suffix = QString::fromStdString(selection["suffix"].get<std::string>());
    EXPECT_TRUE(suffix.startsWith(u"umps over the lazy dog. 列表里的第一项文字 second item"_s))
        << suffix.toStdString();
    // The suffix is cut at 48 characters. The text checked above takes 45 of them, so it runs on
    // into the blockquote.
    EXPECT_EQ(suffix.size(), 48);
    // Real sizes depend on the fonts of the machine, so just the presence of a box and a line
    // height is checked.
    EXPECT_GT(selection["rect"]["width"].get<double>(), 0);
    EXPECT_GT(selection["startPoint"]["lineHeight"].get<double>(), 0);

    run(u"window.clearSelection();"_s);
    // The reported anchors, text and surroundings go back unchanged. Any difference between how
    // the page reports a position and how it reads one would move the mark.
    run(readerScriptCall(u"addHighlight", Json::array({"hl-new", "straight", "red", selection["startPos"],
                                                       selection["endPos"], nullptr, selection["text"],
                                                       selection["prefix"], selection["suffix"], "manual"})));
    EXPECT_EQ(markedText(u"hl-new"_s), u"quick brown fox j"_s);

    // The page still knows where the stored selection is, and answers for it.
    run(u"window.requestSelectionRect();"_s);
    const Json rect = waitForMessage("selectionRect");
    EXPECT_EQ(rect["exists"], true);
    EXPECT_EQ(rect["visible"], true);
}

// The planner counts blocks and offsets in C++ from the markdown, the page counts them in the
// document. If the two drift apart, a planned highlight may still be drawn through its quote, so
// the marked text alone proves too little. The anchors that the page reports for the same text are
// therefore compared as well.
TEST_F(ReaderPageScriptTest, ThePageCountsBlocksAndOffsetsAsTheGuidePlannerDoes)
{
    // Each construct is one where counting could differ. The entity is one character on the page
    // but five in the source: "实体" starts at offset 6 of its paragraph, where counting the source
    // would give 10. One quote also crosses the end of an emphasis, and others lie in a tight
    // list, a loose list, a table cell and a code block.
    const QString markdown = u"# 标题\n\n第一段 &amp; 实体 \"引号\"。\n\n- 列表一\n- 列表二\n\n"
                             u"1. 松散列表\n\n   第二段在列表里\n\n> 引用 *强调* 文字\n\n"
                             u"| 表头 | 列 |\n|---|---|\n| 单元格甲 | 单元格乙 |\n\n```\n代码行\n```\n"_s;
    QList<SeedHighlightEntry> entries;
    for (const QString& quote :
         {u"实体 \"引号"_s, u"列表二"_s, u"第二段在列表里"_s, u"强调 文字"_s, u"单元格乙"_s, u"代码行"_s})
        entries.append(SeedHighlightEntry{quote, HighlightType::Straight, HighlightColor::Red, {}, 1});
    const SeedHighlightPlan plan =
        planSeedHighlights(u"guide"_s, u"seed"_s, markdown, QDateTime::currentDateTime(), entries);
    // A quote that the planner could not place would be missing from the plan, and the loop below
    // would pass without having covered it. The message names the skipped quotes.
    ASSERT_EQ(plan.highlights.size(), entries.size()) << plan.skippedQuotes.join(u", "_s).toStdString();

    nlohmann::ordered_json highlights = nlohmann::ordered_json::array();
    for (const Highlight& h : plan.highlights)
        highlights.push_back(highlightJson(h.id, h.quote, int(h.startPos.block), int(h.startPos.offset),
                                           int(h.endPos.block), int(h.endPos.offset)));
    // The page is rendered from the same markdown string the planner read, so a difference in
    // anchors can come from counting alone.
    openArticle(pageOf(seedMarkdownToHtml(markdown)), defaultOptions(), highlights);

    // Selecting exactly what each mark covers makes the page report the planner's anchors.
    for (qsizetype i = 0; i < plan.highlights.size(); ++i) {
        const Highlight& h = plan.highlights[i];
        // Adds the quote to any failure in this pass, which the line number alone would not tell.
        SCOPED_TRACE(h.quote.toStdString());
        // Has to stop the test on failure, because the script below takes the first mark without
        // looking whether there is one.
        ASSERT_EQ(markedText(h.id).simplified(), h.quote);
        // The range's ends lie in the mark elements beside their children, not inside text nodes
        // as in a selection by offsets. The page has to turn such ends into text offsets as well.
        run(u"var marks = document.querySelectorAll('span.orlo-hl[data-hl-id=\""_s + h.id + uR"("]');
var range = document.createRange();
range.setStartBefore(marks[0].firstChild);
range.setEndAfter(marks[marks.length - 1].lastChild);
getSelection().removeAllRanges();
getSelection().addRange(range);
document.dispatchEvent(new MouseEvent('mouseup'));)"_s);
        // Messages are kept from pass to pass and each pass causes one selection report, so pass i
        // reads the report with index i. An additional report would shift all later passes.
        const Json selection = waitForMessage("selection", std::size_t(i));
        EXPECT_EQ(selection["startPos"], Json({{"block", h.startPos.block}, {"offset", h.startPos.offset}}));
        EXPECT_EQ(selection["endPos"], Json({{"block", h.endPos.block}, {"offset", h.endPos.offset}}));
        run(u"window.clearSelection();"_s);
    }
}

// The page needs to be well over 1500 px taller than the window, or the first scroll would be cut
// short and the exact delta would not hold.
TEST_F(ReaderPageScriptTest, ScrollingByScriptReportsDeltasAndProgress)
{
    QString body;
    for (int i = 0; i < 80; ++i)
        body += u"<p>第 %1 段：这里是一段足够长的文字，用来把页面撑高，好让页面可以滚动。</p>\n"_s.arg(i);
    openArticle(pageOf(body), defaultOptions());

    run(u"window.scrollTo(0, 1500);"_s);
    const Json delta = waitForMessage("scrollDelta");
    // The page starts at the top, so the first delta equals the whole distance.
    EXPECT_EQ(delta["delta"].get<double>(), 1500);
    EXPECT_EQ(delta["scrollY"].get<double>(), 1500);
    const Json first = waitForMessage("progress");
    // The largest possible scroll position, not the height of the page, is what counts as 100
    // percent. Otherwise the end of the article could not reach 1.
    const double max = evaluate(u"document.scrollingElement.scrollHeight - innerHeight"_s).toDouble();
    EXPECT_NEAR(first["percent"].get<double>(), 1500 / max, 0.001);

    run(u"window.scrollToPercent(1);"_s);
    // Index 1 skips the report of the first scroll. The end must come out as exactly 1.
    EXPECT_DOUBLE_EQ(waitForMessage("progress", 1)["percent"].get<double>(), 1.0);
}

// Restoring the position moves the page just as a reader would, and the page has to tell the two
// apart so that its own jump is not taken for scrolling.
TEST_F(ReaderPageScriptTest, TheArticleOpensAtTheStoredPercentWithoutReportingAJump)
{
    QString body;
    for (int i = 0; i < 80; ++i)
        body += u"<p>第 %1 段：这里是一段足够长的文字，用来把页面撑高。</p>\n"_s.arg(i);
    openArticle(pageOf(body), defaultOptions(), Json::array(), 0.5);
    const double max = evaluate(u"document.scrollingElement.scrollHeight - innerHeight"_s).toDouble();
    // Two pixels are allowed for rounding of the scroll position.
    EXPECT_NEAR(evaluate(u"scrollY"_s).toDouble(), max * 0.5, 2);
    // Past a frame (the restoring scroll's event) and longer than the page waits to report a scroll.
    waitForPageTasks(200, true);
    // The absence of a message cannot be waited for, so it is checked after the time in which one
    // would have come.
    EXPECT_TRUE(messages("scrollDelta").empty());
}

TEST_F(ReaderPageScriptTest, TapsOnTheTextOnHighlightsAndOnTheHeaderEntries)
{
    ReaderPageContent content = pageOf(kThreeParagraphs);
    // The links at the end of the article are clicked below, so the page has to be built with
    // them.
    content.withFooters = true;
    openArticle(content, defaultOptions(),
                nlohmann::ordered_json::array({highlightJson(u"hl-fox"_s, u"brown fox"_s, 1, 10, 1, 19)}));

    // The selector's first match is the paragraph that holds the highlight. A click on it beside
    // the mark has to count as a plain tap.
    click(u"#article-body p"_s);
    click(u"[data-hl-id=\"hl-fox\"]"_s);
    click(u"#orlo-byline-ai-btn"_s);
    click(u"#orlo-byline-translate-btn"_s);
    click(u"#footer-original-link"_s);
    click(u"#footer-recapture"_s);
    // The clicks were made in order, so once the last one's message has come, the earlier ones are
    // there too.
    waitForMessage("recapture");

    std::vector<std::string> kinds;
    for (const Json& message : messages()) {
        const std::string type = message.value("type", "");
        // These two kinds come from opening the page and say nothing about the clicks.
        if (type != "ready" && type != "log")
            kinds.push_back(type);
    }
    // Checks the order and also that nothing else was sent: a click on the highlight or a button
    // must not be reported as a tap on the text too.
    EXPECT_THAT(kinds, ::testing::ElementsAre("tap", "highlightClicked", "openAiOutline", "translateTap",
                                              "openOriginal", "recapture"));
    EXPECT_EQ(messages("highlightClicked")[0]["id"], "hl-fox");
}

// One of the matches lies inside a highlight, so search marks and highlight marks are nested while
// the search runs.
TEST_F(ReaderPageScriptTest, SearchMarksCountsAndMovesThroughMatches)
{
    openArticle(pageOf(u"<p>Apple and apple.</p><p>An APPLE a day.</p><p>pear</p>"_s), defaultOptions(),
                nlohmann::ordered_json::array({highlightJson(u"hl-a"_s, u"and apple"_s, 0, 6, 0, 15)}));

    // The query is trimmed and compared without regard to case: it finds "Apple", "apple" and
    // "APPLE". With its spaces kept it would find none of them.
    run(readerScriptCall(u"readerSearch.set", Json::array({" apple "})));
    EXPECT_EQ(waitForMessage("searchState"),
              Json({{"type", "searchState"}, {"total", 3}, {"current", 1}, {"truncated", false}}));
    EXPECT_EQ(evaluate(u"document.querySelectorAll('span.orlo-search').length"_s).toInt(), 3);
    // Moving back from the first match goes round to the last, 1 to 3, and the next move forward
    // goes from 3 to 1 again.
    run(u"window.readerSearch.move(-1);"_s);
    EXPECT_EQ(waitForMessage("searchState", 1)["current"], 3);
    run(u"window.readerSearch.move(1);"_s);
    EXPECT_EQ(waitForMessage("searchState", 2)["current"], 1);
    // Searching again without a change finds the same matches and reports even though nothing is
    // different.
    run(u"window.readerSearch.refresh();"_s);
    EXPECT_EQ(waitForMessage("searchState", 3)["total"], 3);

    run(readerScriptCall(u"readerSearch.set", Json::array({"kiwi"})));
    EXPECT_EQ(waitForMessage("searchState", 4)["total"], 0);
    // The position counts from 1, so 0 is free to mean that there is no match.
    EXPECT_EQ(waitForMessage("searchState", 4)["current"], 0);
    run(u"window.readerSearch.clear();"_s);
    EXPECT_EQ(evaluate(u"document.querySelectorAll('span.orlo-search').length"_s).toInt(), 0);
    EXPECT_EQ(markedText(u"hl-a"_s), u"and apple"_s) << "search marks come and go around highlights";

    // A second way into the search, which marks the text and makes a match the current one without
    // a call to readerSearch.set.
    run(readerScriptCall(u"highlightAndScrollToQuery", Json::array({"day"})));
    EXPECT_EQ(evaluate(u"document.querySelector('span.orlo-search-current').textContent"_s).toString(),
              u"day"_s);
}

TEST_F(ReaderPageScriptTest, AThreeImageNoteShowsAGalleryWhoseImagesOpenTheViewer)
{
    // Images 1 to 3 go into the gallery and 4 into the text, to show that the viewer's list takes
    // in both.
    for (int i = 1; i <= 4; ++i)
        writePng(articleDir() + u"/images/%1.png"_s.arg(i), 40);
    ReaderPageContent content;
    content.galleryHtml =
        u"<div id=\"gallery\">\n    <div class=\"gallery-track gallery-multi\">\n"
        u"      <div class=\"gallery-slide\"><img src=\"images/1.png\" alt=\"\" draggable=\"false\" "
        u"/></div>\n"
        u"      <div class=\"gallery-slide\"><img src=\"images/2.png\" alt=\"\" draggable=\"false\" "
        u"/></div>\n"
        u"      <div class=\"gallery-slide\"><img src=\"images/3.png\" alt=\"\" draggable=\"false\" "
        u"/></div>\n"
        u"    </div>\n    <div class=\"gallery-badge\" aria-hidden=\"true\">1/3</div>\n  </div>"_s;
    content.bodyHtml = u"<p>正文在图片之后。</p><p><img src=\"images/4.png\" alt=\"\"></p>"_s;
    openArticle(content, defaultOptions());

    click(u".gallery-slide:nth-child(2) img"_s);
    const Json tap = waitForMessage("imageTap");
    // The source is reported as written in the markup, relative to the article's folder, and not
    // as the full URL the browser makes of it.
    EXPECT_EQ(tap["src"], "images/2.png");
    EXPECT_EQ(tap["images"], Json({"images/1.png", "images/2.png", "images/3.png", "images/4.png"}));
    // The index counts from 0 and refers to the list above, so the second slide is 1.
    EXPECT_EQ(tap["index"], 1);
    // A tap opens the image but does not move the gallery.
    EXPECT_EQ(evaluate(u"document.querySelector('.gallery-badge').textContent"_s).toString(), u"1/3"_s);

    run(readerScriptCall(u"scrollToImage", Json::array({"images/3.png"})));
    // The badge follows the gallery's scrolling, which need not be finished when the call returns,
    // so the text is polled.
    ASSERT_TRUE(waitUntil([this] {
        return evaluate(u"document.querySelector('.gallery-badge').textContent"_s).toString() == u"3/3"_s;
    }));
    snapshot(u"gallery"_s);
}

TEST_F(ReaderPageScriptTest, NoteCardsReportTheirZonesAndShowNoMarkupOfTheirOwn)
{
    // The first content carries an img with an error handler, the second a javascript: link. The
    // cards have to show the text without either.
    const Json notes = Json::array({{{"id", "anote-1"},
                                     {"content", "first"},
                                     {"contentHtml", "<p>第一条<img src=x onerror=\"window.__bad=1\"></p>\n"},
                                     {"timeText", "3 分钟前"}},
                                    {{"id", "anote-2"},
                                     {"content", "second"},
                                     {"contentHtml", "<p><a href=\"javascript:1\">链接</a> 第二条</p>\n"},
                                     {"timeText", "昨天"}}});
    openArticle(pageOf(kThreeParagraphs), defaultOptions(), Json::array(), 0, notes);

    EXPECT_EQ(evaluate(u"document.querySelectorAll('#orlo-article-notes .orlo-note-item').length"_s).toInt(),
              2);
    // An a element without an href would pass, since it leads nowhere.
    EXPECT_EQ(
        evaluate(
            u"document.querySelectorAll('#orlo-article-notes img, #orlo-article-notes a[href]').length"_s)
            .toInt(),
        0);
    // Taps the second card before the first, so that the ids in the messages cannot agree by mere
    // order.
    click(u"#orlo-article-notes [data-note-id=\"anote-2\"] [data-orlo-zone=\"delete\"]"_s);
    click(u"#orlo-article-notes [data-note-id=\"anote-1\"] .orlo-note-content"_s);
    click(u"#orlo-article-notes [data-orlo-zone=\"add\"]"_s);
    waitForMessage("noteCardTapped", 2);
    const std::vector<Json> taps = messages("noteCardTapped");
    EXPECT_EQ(
        taps[0],
        Json({{"type", "noteCardTapped"}, {"kind", "article"}, {"zone", "delete"}, {"noteId", "anote-2"}}));
    EXPECT_EQ(
        taps[1],
        Json({{"type", "noteCardTapped"}, {"kind", "article"}, {"zone", "body"}, {"noteId", "anote-1"}}));
    // Adding concerns no existing note, so this message has no noteId.
    EXPECT_EQ(taps[2], Json({{"type", "noteCardTapped"}, {"kind", "article"}, {"zone", "add"}}));
    // The variable is set just by the error handler in the first note, so it shows whether that
    // handler ran.
    EXPECT_FALSE(evaluate(u"window.__bad === 1"_s).toBool());
    snapshot(u"notes"_s);

    // A thought: the mark flashes, the echo shows it and leads to the highlight.
    run(readerScriptCall(u"addHighlight", Json::array({"hl-1",
                                                       "marker",
                                                       "green",
                                                       {{"block", 1}, {"offset", 4}},
                                                       {{"block", 1}, {"offset", 9}},
                                                       nullptr,
                                                       "quick",
                                                       "The ",
                                                       " brown",
                                                       "manual"})));
    run(readerScriptCall(u"setHighlightNotes",
                         Json::array({"hl-1", Json::array({{{"id", "note-9"},
                                                            {"content", "快"},
                                                            {"contentHtml", "<p>快</p>\n"},
                                                            {"timeText", "刚刚"}}})})));
    run(readerScriptCall(u"flashNoteMark", Json::array({"hl-1"})));
    // The echo takes the text before the quote, then the quote, then the text after it, whereas
    // addHighlight takes the quote first. Mixing up the two orders raises no error here, since all
    // three are strings.
    run(readerScriptCall(u"readerEcho.show", Json::array({"hl-1",
                                                          {{"block", 1}, {"offset", 4}},
                                                          {{"block", 1}, {"offset", 9}},
                                                          "The ",
                                                          "quick",
                                                          " brown",
                                                          "快"})));
    // The class that shows a note must still be there after the flash.
    EXPECT_TRUE(
        evaluate(u"document.querySelector('[data-hl-id=\"hl-1\"]').classList.contains('orlo-has-note')"_s)
            .toBool());
    click(u".orlo-echo"_s);
    // The three taps on the article's notes hold indexes 0 to 2. A tap on the echo names the
    // highlight but no single note.
    const Json echo = waitForMessage("noteCardTapped", 3);
    EXPECT_EQ(
        echo,
        Json({{"type", "noteCardTapped"}, {"kind", "highlight"}, {"zone", "body"}, {"highlightId", "hl-1"}}));

    // With notes shown, the thought gets a card after its paragraph, outside every block: the
    // blocks after it keep their numbers.
    nlohmann::ordered_json visible = defaultOptions();
    visible["notesVisible"] = true;
    run(readerScriptCall(u"applyOptions", nlohmann::ordered_json::array({visible})));
    EXPECT_EQ(
        evaluate(
            u"document.querySelector('#article-body .orlo-note-card').previousElementSibling.textContent"_s)
            .toString(),
        u"The quick brown fox jumps over the lazy dog."_s);
    // An edit is about one note, so this message carries the note's id as well as the highlight's.
    click(u"#article-body .orlo-note-card [data-orlo-zone=\"edit\"]"_s);
    EXPECT_EQ(waitForMessage("noteCardTapped", 4), Json({{"type", "noteCardTapped"},
                                                         {"kind", "highlight"},
                                                         {"zone", "edit"},
                                                         {"highlightId", "hl-1"},
                                                         {"noteId", "note-9"}}));
    run(readerScriptCall(u"addHighlight", Json::array({"hl-2",
                                                       "straight",
                                                       "purple",
                                                       {{"block", 6}, {"offset", 2}},
                                                       {{"block", 6}, {"offset", 5}},
                                                       nullptr,
                                                       "一段话",
                                                       "",
                                                       "",
                                                       "manual"})));
    EXPECT_EQ(markedText(u"hl-2"_s), u"一段话"_s);
}

// A drag is a start, some updates and an end. The selection is reported once more at the end, with
// the other side where it was.
TEST_F(ReaderPageScriptTest, DraggingAHandleMovesOneEndOfTheSelection)
{
    openArticle(pageOf(kThreeParagraphs), defaultOptions());
    // Before anything was selected the answer still comes, without a rectangle, so whoever asked
    // is not left waiting.
    run(u"window.requestSelectionRect();"_s);
    EXPECT_EQ(waitForMessage("selectionRect"),
              Json({{"type", "selectionRect"}, {"exists", false}, {"visible", false}}));

    run(uR"(var p = document.querySelectorAll('#article-body p')[0];
var range = document.createRange();
range.setStart(p.firstChild, 4);
range.setEnd(p.firstChild, 9);
getSelection().removeAllRanges();
getSelection().addRange(range);
document.dispatchEvent(new MouseEvent('mouseup'));)"_s);
    EXPECT_EQ(waitForMessage("selection")["text"], "quick");

    // The end handle goes to the middle of "lazy", in viewport coordinates.
    const QVariantList point = evaluate(uR"((function () {
var p = document.querySelectorAll('#article-body p')[0];
var r = document.createRange();
r.setStart(p.firstChild, 37);
r.setEnd(p.firstChild, 38);
var box = r.getBoundingClientRect();
return [box.left + 1, box.top + box.height / 2];
})())"_s)
                                   .toList();
    ASSERT_EQ(point.size(), 2);
    run(readerScriptCall(u"startHandleDrag", Json::array({"end"})));
    // An intermediate position 20 px further left, which must leave no trace in the result.
    run(readerScriptCall(u"updateHandleDrag", Json::array({point[0].toDouble() - 20, point[1].toDouble()})));
    EXPECT_EQ(messages("selection").size(), 1u) << "nothing is reported while the handle moves";
    // The end brings its own position, and the selection follows that one instead of the last
    // update.
    run(readerScriptCall(u"endHandleDrag", Json::array({point[0].toDouble(), point[1].toDouble()})));
    const Json moved = waitForMessage("selection", 1);
    // The end offset is exclusive: 37 stands before the "z", so the text stops after "la".
    EXPECT_EQ(moved["text"], "quick brown fox jumps over the la");
    EXPECT_EQ(moved["startPos"], Json({{"block", 1}, {"offset", 4}}));
    EXPECT_EQ(moved["endPos"], Json({{"block", 1}, {"offset", 37}}));
}

} // namespace
