/*
 * Checks the pieces an article page is put together from: the image gallery taken off the top of a
 * note, the byline header, the filter for web addresses, and the template that joins the parts.
 * The gallery runs in two steps, where extraction splits the Markdown into image sources and
 * remaining text and a second function turns the sources into HTML. Most HTML is compared in full,
 * so a change in spacing or attribute order fails here too. Text from the article must arrive
 * escaped, while finished HTML parts go into the template as they are.
 */
#include "app/features/reader/article_page_builder.h"
#include "app/features/reader/http_url.h"
#include "app/features/reader/page/byline_html.h"
#include "app/features/reader/page/leading_gallery.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>
#include <limits>

using namespace Qt::StringLiterals;

TEST(LeadingGalleryTest, ThreeLeadingImagesBecomeAMultiGallery)
{
    // Mixes what may occur in the opening lines: a blank line first, an image without alt text,
    // trailing spaces, and a remote address. The blank line after the images and the final newline
    // are gone from the expected rest.
    const QString markdown =
        u"\n![](images/1.jpg)\n![a](images/2.jpg)  \n![b](https://img.example/3.png)\n\nFirst line.\nSecond line.\n"_s;
    const LeadingGallery gallery = extractLeadingGalleryImages(markdown);
    EXPECT_EQ(gallery.images,
              QStringList({u"images/1.jpg"_s, u"images/2.jpg"_s, u"https://img.example/3.png"_s}));
    EXPECT_EQ(gallery.rest, u"First line.\nSecond line."_s);

    // The alt texts a and b are dropped, leaving every alt empty. The badge starts at the first
    // slide and takes its total from the list, hence 1/3.
    EXPECT_EQ(buildGalleryHtml(gallery.images),
              u"<div id=\"gallery\">\n"
              u"    <div class=\"gallery-track gallery-multi\">\n"
              u"      <div class=\"gallery-slide\"><img src=\"images/1.jpg\" alt=\"\" draggable=\"false\" "
              u"/></div>\n"
              u"      <div class=\"gallery-slide\"><img src=\"images/2.jpg\" alt=\"\" draggable=\"false\" "
              u"/></div>\n"
              u"      <div class=\"gallery-slide\"><img src=\"https://img.example/3.png\" alt=\"\" "
              u"draggable=\"false\" /></div>\n"
              u"    </div>\n"
              u"    <div class=\"gallery-badge\" aria-hidden=\"true\">1/3</div>\n"
              u"  </div>"_s);
}

TEST(LeadingGalleryTest, OneImageIsASingleGalleryWithoutBadge)
{
    // No blank line is needed between the image and the text that follows.
    const LeadingGallery gallery = extractLeadingGalleryImages(u"![](images/1.jpg)\ntext"_s);
    EXPECT_EQ(gallery.images, QStringList({u"images/1.jpg"_s}));
    EXPECT_EQ(gallery.rest, u"text"_s);
    EXPECT_EQ(buildGalleryHtml(gallery.images),
              u"<div id=\"gallery\">\n    <div class=\"gallery-track gallery-single\">\n"
              u"      <div class=\"gallery-slide\"><img src=\"images/1.jpg\" alt=\"\" draggable=\"false\" "
              u"/></div>\n"
              u"    </div>\n  </div>"_s);
}

TEST(LeadingGalleryTest, NoGalleryUnlessTheNoteOpensWithImageLines)
{
    // Each input fails in its own way: text comes first, a caption shares the image's line, the
    // path holds a space, or there is no content at all.
    const std::vector<QString> cases = {
        u"Text first\n![](images/1.jpg)"_s,
        u"![](images/1.jpg) caption on the same line\n\nmore"_s,
        u"![](images/with space.jpg)\n"_s,
        u""_s,
        u"\n\n  \n"_s,
    };
    for (const QString& markdown : cases) {
        const LeadingGallery gallery = extractLeadingGalleryImages(markdown);
        EXPECT_TRUE(gallery.images.isEmpty()) << markdown.toStdString();
        // Without a gallery the Markdown comes back untouched. The surrounding blank lines are
        // trimmed only when images were taken off.
        EXPECT_EQ(gallery.rest, markdown);
    }
    // No images means no gallery element at all, not an empty one.
    EXPECT_EQ(buildGalleryHtml({}), QString());
}

TEST(LeadingGalleryTest, SourcesAreAttributeEscaped)
{
    // Left unescaped, the quote in the path would close src early and the rest would be read as an
    // onerror attribute.
    const QString html = buildGalleryHtml({u"images/a\"onerror=\"x.jpg"_s});
    EXPECT_TRUE(html.contains(u"src=\"images/a&quot;onerror=&quot;x.jpg\""_s)) << html.toStdString();
}

namespace {

// Has no author or publication date, so a test adds what it needs. The capitals in the host let a
// test see that it is shown in lower case.
Article bylineArticle()
{
    Article article;
    article.id = u"a1"_s;
    article.title = u"Stored title"_s;
    article.source = ArticleSource::Generic;
    article.url = u"https://Blog.Example.com/post/1"_s;
    return article;
}

} // namespace

TEST(BylineTest, GenericArticleShowsItsHostAuthorAndDate)
{
    Article article = bylineArticle();
    // Title, author and date carry outer spaces that must be trimmed, and the angle brackets and
    // ampersand must be escaped. The host comes before the author, and the date loses its time of
    // day. Passing nullopt as the last argument leaves only the AI button in the actions line.
    article.author = u"  <Ann & Bo>  "_s;
    article.publishedAt = u" 2024-05-01T08:00:00+08:00 "_s;
    EXPECT_EQ(
        buildBylineHtml(article, u"  Shown <title>  "_s, std::nullopt),
        u"<header id=\"article-header\"><h1 class=\"byline-title\">Shown &lt;title&gt;</h1>"
        u"<p class=\"byline-meta\"><span class=\"byline-lead\">blog.example.com · &lt;Ann &amp; Bo&gt;</span>"
        u"<span class=\"byline-sub\"> · 2024年5月1日</span></p>"
        u"<p class=\"byline-meta byline-actions\"><span class=\"byline-ai-btn\" id=\"orlo-byline-ai-btn\" "
        u"role=\"button\">AI导读</span></p></header>"_s);
}

TEST(BylineTest, LabelsTitleFallbackAndTranslateEntry)
{
    Article article = bylineArticle();
    // A Weibo article shows its fixed label even though its URL has a usable host. The blank
    // display title falls back to the stored one, and the byline-sub span is written even when
    // there is no date to fill it.
    article.source = ArticleSource::Weibo;
    const QString html = buildBylineHtml(article, u"   "_s, u"翻译全文"_s);
    EXPECT_TRUE(html.contains(u"<h1 class=\"byline-title\">Stored title</h1>"_s)) << html.toStdString();
    EXPECT_TRUE(
        html.contains(u"<span class=\"byline-lead\">微博</span><span class=\"byline-sub\"></span>"_s));
    EXPECT_TRUE(
        html.contains(u"<span class=\"byline-sep\"> · </span><span class=\"byline-translate-btn\" "
                      u"id=\"orlo-byline-translate-btn\" role=\"button\">翻译全文</span></p></header>"_s));

    // A generic article without a usable host keeps its label; a blank entry is no entry.
    article.source = ArticleSource::Generic;
    article.url = QString();
    const QString plain = buildBylineHtml(article, u"T"_s, u"  "_s);
    EXPECT_TRUE(plain.contains(u"<span class=\"byline-lead\">网页</span>"_s)) << plain.toStdString();
    EXPECT_FALSE(plain.contains(u"byline-translate-btn"_s));
}

TEST(HttpUrlTest, OnlyHttpAndHttps)
{
    // Outer spaces are ignored and the scheme may be in capitals, but it has to be present: a bare
    // host name is refused just like ftp.
    EXPECT_TRUE(tryParseHttpUrl(u"  https://example.com/a  "_s));
    EXPECT_TRUE(tryParseHttpUrl(u"HTTP://example.com"_s));
    EXPECT_FALSE(tryParseHttpUrl(u""_s));
    EXPECT_FALSE(tryParseHttpUrl(u"example.com"_s));
    EXPECT_FALSE(tryParseHttpUrl(u"ftp://example.com"_s));
    EXPECT_FALSE(tryParseHttpUrl(u"javascript:alert(1)"_s));
}

TEST(ArticleTemplateTest, FillsEveryPlaceholderEveryTime)
{
    // BODY occurs twice and must be filled both times, while a marker with an unknown name stays
    // in the page. The title element is matched by its literal text "article".
    const QString pageTemplate =
        u"<html><head><title>article</title></head><body><!--GALLERY--><!--HEADER--><main><!--BODY--></main>"
        u"<!--FOOTER-ORIGINAL--><!--FOOTER-RECAPTURE--><!--RESTORE--><!--BODY--><!--UNKNOWN--></body></html>"_s;
    ArticlePageParts parts;
    parts.galleryHtml = u"[G]"_s;
    parts.headerHtml = u"[H]"_s;
    parts.footerOriginalHtml = u"[O]"_s;
    parts.footerRecaptureHtml = u"[R]"_s;
    parts.bodyHtml = u"[B]"_s;
    // Ends up as a bare number in a script, so its text form has to be valid there; DecimalText
    // below covers the odd values.
    parts.restorePercent = 0.35;
    parts.displayTitle = u"A <b> & c"_s;
    EXPECT_EQ(fillArticleTemplate(pageTemplate, parts),
              u"<html><head><title>A &lt;b&gt; &amp; c</title></head><body>[G][H]<main>[B]</main>[O][R]"
              u"<script>window.__restorePercent=0.35;</script>[B]<!--UNKNOWN--></body></html>"_s);
}

TEST(ArticleTemplateTest, TextPutInIsNeverTakenForAPlaceholder)
{
    // The template has to be filled in a single pass. Replacing one marker after another would
    // find the BODY marker inside the inserted header and put the body there a second time.
    ArticlePageParts parts;
    parts.headerHtml = u"<!--BODY-->"_s;
    parts.bodyHtml = u"<!--RESTORE--><title>article</title>"_s;
    EXPECT_EQ(fillArticleTemplate(u"<!--HEADER-->|<!--BODY-->"_s, parts),
              u"<!--BODY-->|<!--RESTORE--><title>article</title>"_s);
}

TEST(ArticleTemplateTest, DecimalText)
{
    // Whole numbers keep one decimal, and other values are written without being cut to a fixed
    // length, as 0.1234567 shows. NaN and infinity have no numeric literal to write, so both turn
    // into 0.0.
    const std::vector<std::pair<double, QString>> cases = {
        {0.0, u"0.0"_s},
        {1.0, u"1.0"_s},
        {0.35, u"0.35"_s},
        {0.1234567, u"0.1234567"_s},
        {std::numeric_limits<double>::quiet_NaN(), u"0.0"_s},
        {std::numeric_limits<double>::infinity(), u"0.0"_s},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(decimalText(value), text) << value;
}
