/*
 * Checks the HTML that renderReaderMarkdown and renderNoteMarkdown make from Markdown text, and
 * the link rule isAllowedReaderTarget on its own. A table of inputs with scripts, raw tags and
 * refused targets runs through one parameterized test, which looks for forbidden fragments and for
 * the text that has to survive. The plain tests hold the other side: accepted links, pictures,
 * tables and task items must come out as exact HTML fragments. Both sides are needed, since a
 * renderer that returned almost nothing would pass the forbidden checks alone. The tests share no
 * state and may run in any order.
 */
#include "app/features/reader/page/reader_markdown.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct HostileCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    QString markdown;
    // None of these may be in the HTML.
    QStringList forbidden;
    // The visible text that must stay.
    QString keptText;
};

class HostileMarkdownTest : public testing::TestWithParam<HostileCase> {};

} // namespace

TEST_P(HostileMarkdownTest, RendersNothingThatRunsOrLeavesThePage)
{
    const HostileCase& c = GetParam();
    const QString html = renderReaderMarkdown(c.markdown);
    // The search covers the whole HTML, visible text included, and ignores case, so "javascript:"
    // also catches the spelling JaVaScRiPt.
    for (const QString& bad : c.forbidden)
        EXPECT_FALSE(html.contains(bad, Qt::CaseInsensitive))
            << bad.toStdString() << " in " << html.toStdString();
    // Rows that give {} here make no claim about what remains, as with imgOnerror, whose input is
    // nothing but a tag.
    if (!c.keptText.isEmpty()) {
        EXPECT_TRUE(html.contains(c.keptText)) << html.toStdString();
    }
}

// Where a row forbids "<a" and keeps a text, the link must go but its label stay:
// [click](javascript:alert(1)) leaves just click. In entityTabInScheme, CommonMark decodes &#x09;
// to a tab inside the target, so the target has to be judged after decoding. The nested rows check
// that the inner and outer targets are judged apart: a good picture outlives its refused link, and
// a good link outlives its refused picture.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileMarkdownTest,
    testing::Values(
        HostileCase{
            "scriptBlock", u"before\n\n<script>alert(1)</script>\n\nafter"_s, {u"<script"_s}, u"after"_s},
        HostileCase{"inlineScript", u"text <script>alert(1)</script> more"_s, {u"<script"_s}, u"more"_s},
        HostileCase{"imgOnerror", u"<img src=x onerror=alert(1)>"_s, {u"<img"_s, u"onerror"_s}, {}},
        HostileCase{"inlineOnerror", u"a <img src=x onerror=\"alert(1)\"> b"_s, {u"onerror"_s}, u"b"_s},
        HostileCase{"svgOnload", u"<svg onload=alert(1)></svg>"_s, {u"<svg"_s, u"onload"_s}, {}},
        HostileCase{"iframe", u"<iframe src=\"https://evil.example\"></iframe>"_s, {u"<iframe"_s}, {}},
        HostileCase{
            "javascriptLink", u"[click](javascript:alert(1))"_s, {u"javascript:"_s, u"<a"_s}, u"click"_s},
        HostileCase{
            "mixedCaseScheme", u"[click](JaVaScRiPt:alert(1))"_s, {u"javascript:"_s, u"<a"_s}, u"click"_s},
        HostileCase{
            "entityTabInScheme", u"[click](java&#x09;script:alert(1))"_s, {u"<a"_s, u"alert"_s}, u"click"_s},
        HostileCase{"vbscriptLink", u"[v](vbscript:msgbox)"_s, {u"vbscript"_s, u"<a"_s}, u"v"_s},
        HostileCase{"dataLink", u"[d](data:text/html;base64,PHNjcmlwdD4=)"_s, {u"data:"_s, u"<a"_s}, u"d"_s},
        HostileCase{"fileLink", u"[f](file:///etc/passwd)"_s, {u"file:"_s, u"<a"_s}, u"f"_s},
        HostileCase{"javascriptAutolink", u"<javascript:alert(1)>"_s, {u"href"_s}, {}},
        HostileCase{
            "dataImage", u"![pic](data:image/png;base64,iVBORw0KGgo=)"_s, {u"<img"_s, u"data:"_s}, {}},
        HostileCase{"javascriptImage", u"![pic](javascript:alert(1))"_s, {u"<img"_s, u"javascript"_s}, {}},
        HostileCase{"absolutePathImage", u"![pic](/etc/passwd)"_s, {u"<img"_s, u"/etc/passwd"_s}, {}},
        HostileCase{"networkPathLink", u"[n](//evil.example/x)"_s, {u"evil.example"_s, u"<a"_s}, u"n"_s},
        HostileCase{"backslashPath", u"[b](\\\\evil\\share)"_s, {u"<a"_s}, u"b"_s},
        HostileCase{"imageInsideBadLink",
                    u"[![ok](images/1.jpg)](javascript:alert(1))"_s,
                    {u"javascript"_s, u"<a"_s},
                    u"images/1.jpg"_s},
        HostileCase{"badImageInsideGoodLink",
                    u"[![x](javascript:1) text](https://ok.example)"_s,
                    {u"javascript"_s, u"<img"_s},
                    u"https://ok.example"_s},
        HostileCase{"nestedBadImages", u"![a ![b](data:x) c](data:y)"_s, {u"<img"_s, u"data:"_s}, {}},
        HostileCase{"linkInTable",
                    u"| a |\n|---|\n| [x](javascript:1) |"_s,
                    {u"javascript"_s, u"<a"_s},
                    u"<td>x</td>"_s}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(ReaderMarkdownTest, KeepsWebAndRelativeTargets)
{
    const QString html = renderReaderMarkdown(
        u"[site](https://example.com/a?b=1) [plain](HTTP://example.com) [part](#notes) [near](../x.md)\n\n"
        u"![photo](images/3.jpg) ![remote](https://img.example/p.png)\n\nwww.example.org"_s);
    EXPECT_TRUE(html.contains(u"<a href=\"https://example.com/a?b=1\">site</a>"_s)) << html.toStdString();
    // The scheme is matched without regard to case but written out as it was typed.
    EXPECT_TRUE(html.contains(u"<a href=\"HTTP://example.com\">plain</a>"_s));
    EXPECT_TRUE(html.contains(u"<a href=\"#notes\">part</a>"_s));
    EXPECT_TRUE(html.contains(u"<a href=\"../x.md\">near</a>"_s));
    // The whole tag is compared, so a change in attribute order or in the closing slash fails here
    // too.
    EXPECT_TRUE(html.contains(u"<img src=\"images/3.jpg\" alt=\"photo\" />"_s));
    EXPECT_TRUE(html.contains(u"<img src=\"https://img.example/p.png\" alt=\"remote\" />"_s));
    EXPECT_TRUE(html.contains(u"<a href=\"http://www.example.org\">www.example.org</a>"_s));
}

TEST(ReaderMarkdownTest, RendersGitHubFlavour)
{
    const QString html =
        renderReaderMarkdown(u"| a | b |\n|---|---|\n| 1 | 2 |\n\n~~gone~~\n\n- [x] done\n- [ ] open\n"_s);
    EXPECT_TRUE(html.contains(u"<table>"_s)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"<td>2</td>"_s));
    EXPECT_TRUE(html.contains(u"<del>gone</del>"_s));
    // The ticked item becomes a disabled checkbox, which shows its state but can't be clicked.
    EXPECT_TRUE(html.contains(u"<input type=\"checkbox\" checked=\"\" disabled=\"\" />"_s));
}

TEST(ReaderMarkdownTest, NotesAreCommonMarkOnlyAndSafe)
{
    const QString html = renderNoteMarkdown(u"~~x~~ **bold** <b onclick=\"x()\">raw</b> [l](javascript:x)"_s);
    // Strikethrough is an extension that CommonMark lacks, so the tildes stay as plain text in a
    // note.
    EXPECT_TRUE(html.contains(u"~~x~~"_s)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"<strong>bold</strong>"_s));
    EXPECT_FALSE(html.contains(u"onclick"_s));
    EXPECT_FALSE(html.contains(u"javascript"_s));
    // Compared in full, to pin the paragraph tags and the newline at the end.
    EXPECT_EQ(renderNoteMarkdown(u"plain"_s), u"<p>plain</p>\n"_s);
}

TEST(ReaderMarkdownTest, AllowedTargets)
{
    // Web addresses pass in any letter case, and so do targets relative to the page, the empty one
    // included. A colon before the first slash makes a scheme, so a:b/c is refused, while
    // javascript%3Aalert(1) has no literal colon and counts as a file name. The rows with a tab, a
    // newline or a leading control character matter because browsers drop these when they parse an
    // address, which would turn java, tab, script: back into javascript:.
    const std::vector<std::pair<QString, bool>> cases = {
        {u"https://a.example/x"_s, true},
        {u"http://a.example"_s, true},
        {u"HtTpS://a.example"_s, true},
        {u"  https://a.example  "_s, true},
        {u"images/1.jpg"_s, true},
        {u"./images/1.jpg"_s, true},
        {u"../other/1.jpg"_s, true},
        {u"#top"_s, true},
        {u"?q=1"_s, true},
        {u""_s, true},
        {u"a:b/c"_s, false}, // a scheme, however odd
        {u"javascript:alert(1)"_s, false},
        {u" javascript:alert(1)"_s, false},
        {u"\x01javascript:alert(1)"_s, false},
        {u"java\nscript:alert(1)"_s, false},
        {u"java\tscript:alert(1)"_s, false},
        {u"data:image/png;base64,AA"_s, false},
        {u"file:///etc/passwd"_s, false},
        {u"ftp://a.example"_s, false},
        {u"mailto:a@b.example"_s, false},
        {u"/etc/passwd"_s, false},
        {u"//evil.example"_s, false},
        {u"\\\\evil\\share"_s, false},
        {u"javascript%3Aalert(1)"_s, true}, // no scheme: a file name beside the page
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(isAllowedReaderTarget(url), allowed) << url.toStdString();
}
