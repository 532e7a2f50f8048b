/*
 * Builds article pages in a temporary home and checks the files that result: render.html and the
 * page script beside the article, the template and fonts in the reader folder. A test writes
 * content.md through article(), runs prepare() to its end through build(), and reads render.html
 * back. For translations it stores a record first, tied to the source text by a hash. Other tests
 * hold on to the running task, to start a second build or destroy the builder meanwhile. Failures
 * are looked up in the log, which SetUp starts anew.
 */
#include "account/src/log/unified_log.h"
#include "account/src/utils/preferences.h"
#include "app/features/reader/article_page_builder.h"
#include "app/features/reader/page/reader_files.h"
#include "app/features/reader/translation/stable_hash.h"
#include "tests/app/features/reader/hostile_markdown.h"
#include "tests/support/cpu_time.h"
#include "tests/support/fake_clock.h"
#include "tests/support/golden.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A template with every placeholder, so the test sees what each one became.
const QString kTemplate = u"<!DOCTYPE html><html><head><title>article</title></head><body>"
                          u"<!--GALLERY-->\n<!--HEADER-->\n<article><!--BODY--></article>\n"
                          u"<!--FOOTER-ORIGINAL--><!--FOOTER-RECAPTURE-->\n<!--RESTORE-->\n"
                          u"<script src=\"article-kernel.js\"></script></body></html>"_s;
const QByteArray kKernel = "/* page script */ window.loadArticle = function () {};";

// Long enough for its language to be detected as latin. It is also the text that stored
// translations are checked against, so its exact characters matter.
const QString kEnglish =
    u"The quick brown fox jumps over the lazy dog while the reader keeps a careful eye on every "
    u"word of this long enough English paragraph.\n\nA second paragraph follows here."_s;

// A missing file and an empty one both give an empty array; where the difference matters, tests
// ask whether the file exists.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing folders and replaces what the file held. The file is closed on return, so the
// next reader sees all of it. A failed ASSERT leaves only this function; the test goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

class ArticlePageBuilderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The log gets the test's clock before it is started, and its records are what errors()
        // reads later.
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
        // builder_ exists by now but has only been given the path, so the assets need to be there
        // no sooner than the first prepare().
        writeBytes(assets_ + u"/assets/reader/article.html"_s, kTemplate.toUtf8());
        writeBytes(assets_ + u"/assets/reader/article-kernel.js"_s, kKernel);
        writeBytes(assets_ + u"/assets/reader/fonts/lxgw_wenkai.woff2"_s, "kai font");
        writeBytes(assets_ + u"/assets/reader/fonts/source_han_serif.woff2"_s, "serif font");
    }

    // An article whose content.md holds `markdown`.
    Article article(const QString& markdown, ArticleSource source = ArticleSource::Generic,
                    const QString& url = u"https://example.com/post"_s)
    {
        Article a;
        a.id = u"a1"_s;
        a.title = u"Stored title"_s;
        a.source = source;
        a.url = url;
        a.contentPath = folder_ + u"/content.md"_s;
        // The path is the same for each call, so a later article() also changes the text that an
        // earlier article reads.
        writeBytes(*a.contentPath, markdown.toUtf8());
        return a;
    }

    PreparedArticlePage build(ArticlePageRequest request)
    {
        return runTask(builder_.prepare(std::move(request)));
    }
    PreparedArticlePage build(const Article& a) { return build(ArticlePageRequest{.article = a}); }

    // Reads the file anew at each call; a string kept from before a second build still has the
    // first page.
    QString renderHtml() const { return QString::fromUtf8(readBytes(folder_ + u"/render.html"_s)); }
    std::optional<TranslationMeta> meta() const { return TranslationStore::loadBlocking(folder_); }

    // A Chinese text next to the source, translated from `source`, preferred or not.
    void translate(const QString& source, bool preferZh, const QString& title)
    {
        TranslationMeta translated;
        translated.language = u"latin"_s;
        translated.preferredMode = preferZh ? u"zh"_s : u"original"_s;
        // The hash ties the translation to its source: it is current only while content.md holds
        // exactly this text, and one more word makes it outdated.
        translated.srcHash = QString::number(stableHash(source));
        translated.translatedTitle = title;
        TranslationStore::saveBlocking(folder_, translated);
        TranslationStore::writeZhBlocking(folder_, u"中文正文第一段。\n\n第二段。\n"_s);
    }

    static std::vector<nlohmann::ordered_json> errors()
    {
        std::vector<nlohmann::ordered_json> found;
        for (const auto& record : runTask(UnifiedLog::readRecent(1000))) {
            // A record without a level counts as no error, because value() then gives the empty
            // default.
            if (record.value("level", "") == "error")
                found.push_back(record);
        }
        return found;
    }

    FakeClock clock_;
    // The order of these members matters: the paths below are made from home_, and builder_ comes
    // last because it takes them all. In reverse order the builder goes first and the folder last.
    TempHome home_;
    QString support_ = home_.appDataPath();
    QString assets_ = home_.makeFolder(u"assets-root"_s);
    QString dataDir_ = home_.makeFolder(u"data"_s);
    QString folder_ = home_.makeFolder(u"data/articles/a1"_s);
    DataDirResolver dataDirResolver_ = [this]() -> QCoro::Task<QString> {
        co_return QString(dataDir_);
    };
    Preferences preferences_{home_.path() + u"/config/lumora/lumora.conf"_s};
    ArticlePageBuilder builder_{support_, dataDirResolver_, preferences_, assets_};
};

} // namespace

TEST_F(ArticlePageBuilderTest, WritesThePageAndItsScriptBesideTheArticle)
{
    // The link and the position are there for the comparison with the golden file, which thereby
    // covers a link in the body and a filled restore line.
    const PreparedArticlePage page = build(ArticlePageRequest{
        .article = article(kEnglish + u"\n\n[link](https://example.org)"_s), .restorePercent = 0.42});

    EXPECT_EQ(page.readAccessFolder, support_);
    EXPECT_EQ(page.articleFolder, folder_);
    EXPECT_EQ(page.renderHtmlPath, folder_ + u"/render.html"_s);
    EXPECT_EQ(page.customFontsDir, support_ + u"/reader/fonts/custom"_s);
    EXPECT_EQ(page.fontsBaseUri, QUrl::fromLocalFile(support_ + u"/reader/fonts/"_s).toString());
    EXPECT_TRUE(QFileInfo(page.customFontsDir).isDir());
    EXPECT_EQ(page.displayTitle, u"Stored title"_s);

    // The reader folder holds fresh copies of the assets; the article folder a copy of the script.
    EXPECT_EQ(readBytes(support_ + u"/reader/article.html"_s), kTemplate.toUtf8());
    EXPECT_EQ(readBytes(support_ + u"/reader/article-kernel.js"_s), kKernel);
    EXPECT_EQ(readBytes(folder_ + u"/article-kernel.js"_s), kKernel);
    EXPECT_EQ(readBytes(support_ + u"/reader/fonts/lxgw_wenkai.woff2"_s), "kai font");
    EXPECT_EQ(readBytes(support_ + u"/reader/fonts/source_han_serif.woff2"_s), "serif font");

    // Every placeholder filled: title, header, body, both footers and the place to open at. Paths
    // in the test's home are written as "<home>".
    QString html = renderHtml();
    // The temporary folder has another name in each run and would never match a stored file.
    html.replace(home_.path(), u"<home>"_s);
    EXPECT_TRUE(matchesGolden(u"reader/render.html"_s, html.toUtf8()));

    // The language is detected once and kept for the translate entry.
    const std::optional<TranslationMeta> stored = meta();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->language, u"latin"_s);
    EXPECT_EQ(stored->preferredMode, u"original"_s);
    ASSERT_TRUE(page.translation.meta);
    // The page hands back the same record that was saved, so the caller need not read it again.
    EXPECT_EQ(*page.translation.meta, *stored);
    EXPECT_FALSE(page.translation.showingTranslation);
}

TEST_F(ArticlePageBuilderTest, HostileMarkdownEndsInertInThePage)
{
    // The article's own URL is a script address too, so the footers are tested along with the
    // body.
    build(article(u"Hello <script>alert('x')</script>\n\n<img src=x onerror=alert(1)>\n\n"
                  u"[a](javascript:alert(1)) [b](data:text/html,hi) ![c](data:image/png;base64,AA)\n\n"
                  u"<iframe src=\"https://evil.example\"></iframe>"_s,
                  ArticleSource::Generic, u"javascript:alert(1)"_s));
    const QString html = renderHtml();
    // The text of the script may well be shown, as escaped characters; what must not be there is
    // the tag.
    EXPECT_FALSE(html.contains(u"<script>alert"_s)) << html.toStdString();
    EXPECT_FALSE(html.contains(u"onerror"_s));
    // One search covers the link in the text and the article's URL, as either would bring the
    // scheme into the page.
    EXPECT_FALSE(html.contains(u"javascript:"_s));
    EXPECT_FALSE(html.contains(u"data:"_s));
    EXPECT_FALSE(html.contains(u"<iframe"_s));
    // The only scripts are the template's own and the restore line.
    EXPECT_EQ(html.count(u"<script"_s), 2);
    // A URL that is no web address offers neither footer.
    EXPECT_FALSE(html.contains(u"footer-original"_s));
    EXPECT_FALSE(html.contains(u"footer-recapture"_s));
}

TEST_F(ArticlePageBuilderTest, GalleryNoteOpensWithItsImages)
{
    const PreparedArticlePage page = build(article(
        u"\n![](images/1.jpg)\n![](images/2.jpg)\n![](data:image/png;base64,AAAA)\n![](images/3.jpg)\n\nThe note's text."_s,
        ArticleSource::Xiaohongshu));
    // Of the four leading images the one with a data address is dropped, which leaves three, and
    // the badge below counts "1/3".
    EXPECT_EQ(page.galleryImages, QStringList({u"images/1.jpg"_s, u"images/2.jpg"_s, u"images/3.jpg"_s}));
    const QString html = renderHtml();
    EXPECT_TRUE(
        html.contains(u"<body><div id=\"gallery\">\n    <div class=\"gallery-track gallery-multi\">"_s))
        << html.toStdString();
    EXPECT_TRUE(html.contains(u"<div class=\"gallery-badge\" aria-hidden=\"true\">1/3</div>"_s));
    // The gallery's images are taken out of the body, so the article begins with the note's text.
    EXPECT_TRUE(html.contains(u"<article><p>The note's text.</p>\n</article>"_s));
    EXPECT_FALSE(html.contains(u"javascript"_s));

    // The same Markdown from an ordinary web page keeps its images in the text.
    const PreparedArticlePage plain = build(article(u"![](images/1.jpg)\n\ntext"_s, ArticleSource::Generic));
    EXPECT_TRUE(plain.galleryImages.isEmpty());
    EXPECT_FALSE(renderHtml().contains(u"id=\"gallery\""_s));
    EXPECT_TRUE(renderHtml().contains(u"<img src=\"images/1.jpg\""_s));
}

// Markdown treats a single line break as a space, which joins the lines of a post written as plain
// text. For a Jike post each break becomes a <br />; the same text from a web page keeps the usual
// reading.
TEST_F(ArticlePageBuilderTest, PlainTextPostsKeepTheirLineBreaks)
{
    const QString post = u"line one\nline two\nline three"_s;
    build(article(post, ArticleSource::Jike));
    EXPECT_TRUE(renderHtml().contains(u"<p>line one<br />\nline two<br />\nline three</p>"_s))
        << renderHtml().toStdString();
    build(article(post, ArticleSource::Generic));
    EXPECT_TRUE(renderHtml().contains(u"<p>line one\nline two\nline three</p>"_s))
        << renderHtml().toStdString();
}

// An article without a content path is an expected state, not a failure: the build stops before it
// creates the reader folder, and no error is logged.
TEST_F(ArticlePageBuilderTest, ArticleWithoutBodyBuildsNothing)
{
    Article bare;
    bare.id = u"a1"_s;
    bare.title = u"Bare link"_s;
    try {
        build(bare);
        FAIL() << "built a page without a body";
    } catch (const ArticleBodyMissing& e) {
        EXPECT_EQ(e.message(), u"正文还没有抓取下来，请先补齐正文"_s);
    }
    EXPECT_FALSE(QFileInfo::exists(support_ + u"/reader"_s));
    EXPECT_TRUE(errors().empty());
}

TEST_F(ArticlePageBuilderTest, FailuresAreLoggedWithTheTitle)
{
    Article a = article(kEnglish);
    a.title = u"Lost"_s;
    // The article still names its content file, so this is not the case of a missing body. The
    // build finds the file gone, throws another exception and logs one error.
    ASSERT_TRUE(QFile::remove(folder_ + u"/content.md"_s));
    try {
        build(a);
        FAIL() << "built a page without its content file";
    } catch (const ArticleContentUnavailable& e) {
        EXPECT_TRUE(e.message().startsWith(u"找不到这篇文章的正文文件"_s)) << e.message().toStdString();
    }
    const auto logged = errors();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["tag"], "Reader");
    EXPECT_EQ(logged[0]["message"], "open reader failed for \"Lost\"");
}

// The record is preferred and its hash fits the text, so the Chinese file is shown. The callback
// is asked during the build, gets the state as decided, and its answer becomes the label of the
// button beside the title.
TEST_F(ArticlePageBuilderTest, ShowsTheChineseTextWhenPreferredAndCurrent)
{
    const Article a = article(kEnglish);
    translate(kEnglish, true, u"中文标题"_s);
    std::optional<ArticleTranslationState> seen;
    const PreparedArticlePage page = build(ArticlePageRequest{
        .article = a, .translateEntry = [&](const ArticleTranslationState& state) -> std::optional<QString> {
            seen = state;
            return u"切回原文"_s;
        }});
    EXPECT_TRUE(page.translation.showingTranslation);
    EXPECT_TRUE(page.translation.translationExists);
    EXPECT_EQ(page.displayTitle, u"中文标题"_s);
    // A translated title is stored, so none has to be fetched.
    EXPECT_FALSE(page.needsTitleProbe);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->showingTranslation);

    const QString html = renderHtml();
    EXPECT_TRUE(html.contains(u"<title>中文标题</title>"_s));
    EXPECT_TRUE(html.contains(u"<h1 class=\"byline-title\">中文标题</h1>"_s));
    EXPECT_TRUE(html.contains(u"<p>中文正文第一段。</p>"_s));
    EXPECT_TRUE(html.contains(u"id=\"orlo-byline-translate-btn\" role=\"button\">切回原文</span>"_s));
    EXPECT_FALSE(html.contains(u"quick brown fox"_s));
}

// The record is current but has no title. The page shows the Chinese text under the stored title
// and tells the caller that a translated one is wanted.
TEST_F(ArticlePageBuilderTest, ChineseViewWithoutTitleAsksForOne)
{
    translate(kEnglish, true, QString());
    const PreparedArticlePage page = build(article(kEnglish));
    EXPECT_TRUE(page.translation.showingTranslation);
    EXPECT_EQ(page.displayTitle, u"Stored title"_s);
    EXPECT_TRUE(page.needsTitleProbe);
}

// The hash belongs to the text without " Edited.", so the translation no longer counts as
// existing. The preference is written back as original, while the translated title stays in the
// record.
TEST_F(ArticlePageBuilderTest, StaleTranslationFallsBackToTheSource)
{
    translate(kEnglish, true, u"中文标题"_s);
    const PreparedArticlePage page = build(article(kEnglish + u" Edited."_s));
    EXPECT_FALSE(page.translation.showingTranslation);
    EXPECT_FALSE(page.translation.translationExists);
    EXPECT_EQ(page.displayTitle, u"Stored title"_s);
    EXPECT_FALSE(page.needsTitleProbe);
    EXPECT_TRUE(renderHtml().contains(u"Edited."_s));
    const std::optional<TranslationMeta> stored = meta();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->preferredMode, u"original"_s);
    EXPECT_EQ(stored->translatedTitle, u"中文标题"_s);
}

// The translation is current and preferred, yet the source is shown because the page opens at a
// position. This holds for the one opening only: the translation still counts as existing and the
// stored preference is not touched.
TEST_F(ArticlePageBuilderTest, OpeningAtAPositionNeverShowsChinese)
{
    translate(kEnglish, true, u"中文标题"_s);
    const PreparedArticlePage page =
        build(ArticlePageRequest{.article = article(kEnglish), .openedAtAnchor = true});
    EXPECT_FALSE(page.translation.showingTranslation);
    EXPECT_TRUE(page.translation.translationExists);
    EXPECT_TRUE(renderHtml().contains(u"quick brown fox"_s));
    EXPECT_TRUE(meta()->prefersZh()) << "the stored choice stays";
}

// With the font file missing, the page falls back to the system font and the preference is changed
// to match, but the file name is kept. The second build gets the custom options from its request,
// so the changed preference does not stop it from using the font once it is there.
TEST_F(ArticlePageBuilderTest, MissingCustomFontFallsBackToSystem)
{
    const ReaderOptions custom =
        ReaderOptions().copyWith({.fontFamily = ReaderFontFamily::custom, .customFontFile = u"mine.ttf"_s});
    PreparedArticlePage page = build(ArticlePageRequest{.article = article(kEnglish), .options = custom});
    EXPECT_TRUE(page.fellBackToSystemFont);
    EXPECT_EQ(page.options.fontFamily(), ReaderFontFamily::system);
    EXPECT_EQ(page.options.customFontFile(), std::optional<QString>(u"mine.ttf"_s));
    EXPECT_EQ(preferences_.getString(ReaderOptions::kFontFamilyKey), std::optional<QString>(u"system"_s));

    writeBytes(support_ + u"/reader/fonts/custom/mine.ttf"_s, "font");
    page = build(ArticlePageRequest{.article = article(kEnglish), .options = custom});
    EXPECT_FALSE(page.fellBackToSystemFont);
    EXPECT_EQ(page.options, custom);
}

TEST_F(ArticlePageBuilderTest, FontsAreCopiedOnceButACutShortOneIsReplaced)
{
    const QString kai = support_ + u"/reader/fonts/lxgw_wenkai.woff2"_s;
    struct Case {
        const char* found;
        const char* after;
    };
    // The asset holds "kai font": a whole copy stays, one cut short or empty is copied again.
    for (const Case c : {Case{"kai FONT", "kai FONT"}, Case{"kai", "kai font"}, Case{"", "kai font"}}) {
        build(article(kEnglish));
        writeBytes(kai, c.found);
        // The template, unlike the fonts, is written at each build, so this text has to be gone
        // afterwards.
        writeBytes(support_ + u"/reader/article.html"_s, "stale");
        build(article(kEnglish));
        EXPECT_EQ(readBytes(kai), c.after) << c.found;
        EXPECT_EQ(readBytes(support_ + u"/reader/fonts/source_han_serif.woff2"_s), "serif font");
        EXPECT_EQ(readBytes(support_ + u"/reader/article.html"_s), kTemplate.toUtf8());
    }
}

TEST(ReaderFontCopy, TheShippedFontsAreKnownWholeByTheirSizeAndCutShortOnesAreNot)
{
    // The real assets: a whole copy must be kept, or every page build would copy megabytes again.
    TempHome home;
    for (const QString& name : {u"lxgw_wenkai.woff2"_s, u"source_han_serif.woff2"_s}) {
        const QString asset = u":/assets/reader/fonts/"_s + name;
        const QString copy = home.path() + u"/"_s + name;
        const QByteArray bytes = readBytes(asset);
        // readBytes gives an empty array for a missing asset, and this stops the test before it
        // compares nothing with nothing.
        ASSERT_GT(bytes.size(), 1'000'000) << name.toStdString();
        writeBytes(copy, bytes);
        EXPECT_TRUE(readerFileMatchesSize(copy, asset)) << name.toStdString();
        // A single missing byte is enough for a copy to count as cut short.
        writeBytes(copy, bytes.left(bytes.size() - 1));
        EXPECT_FALSE(readerFileMatchesSize(copy, asset)) << name.toStdString();
    }
}

TEST(ReaderFontCopy, ACopyInPiecesIsWholeReplacesWhatWasThereAndNeverWritesThroughALink)
{
    TempHome home;
    // Several pieces and a part of one, of every byte value.
    QByteArray bytes(700 * 1024 + 3, Qt::Uninitialized);
    // i * 131 alone would repeat every 256 bytes. Adding i / 977 shifts the pattern as it goes on,
    // so a piece copied twice or in the wrong place shows up in the comparison.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + i / 977) & 0xff);
    const QString source = home.path() + u"/font.woff2"_s;
    const QString copy = home.path() + u"/fonts/font.woff2"_s;
    writeBytes(source, bytes);
    // The target exists and is shorter, so the copy has to replace it and not merely fill a gap.
    writeBytes(copy, "an older, shorter font");
    copyReaderFile(source, copy);
    EXPECT_EQ(readBytes(copy), bytes);

    const QString elsewhere = home.path() + u"/elsewhere"_s;
    writeBytes(elsewhere, "kept");
    const QString link = home.path() + u"/fonts/linked.woff2"_s;
    ASSERT_TRUE(QFile::link(elsewhere, link));
    // The copy is refused and the file behind the link keeps its content.
    EXPECT_THROW(copyReaderFile(source, link), std::runtime_error);
    EXPECT_EQ(readBytes(elsewhere), "kept");
    // A source that cannot be read must leave the earlier copy whole, which the next line checks.
    EXPECT_THROW(copyReaderFile(home.path() + u"/missing.woff2"_s, copy), std::runtime_error);
    EXPECT_EQ(readBytes(copy), bytes);
}

// A QCoro task starts when it is called, so both builds are under way before either is waited for,
// and the second call makes the first one outdated. The positions 0.1 and 0.9 tell whose page was
// written.
TEST_F(ArticlePageBuilderTest, ALaterBuildSupersedesAnEarlierOne)
{
    const Article a = article(kEnglish);
    QCoro::Task<PreparedArticlePage> first =
        builder_.prepare(ArticlePageRequest{.article = a, .restorePercent = 0.1});
    QCoro::Task<PreparedArticlePage> second =
        builder_.prepare(ArticlePageRequest{.article = a, .restorePercent = 0.9});
    EXPECT_THROW(runTask(std::move(first)), ArticlePageSuperseded);
    runTask(std::move(second));
    EXPECT_TRUE(renderHtml().contains(u"window.__restorePercent=0.9;"_s));
    EXPECT_TRUE(errors().empty()) << "a superseded build is no failure";
}

TEST_F(ArticlePageBuilderTest, ABuildOutlivingItsBuilderStops)
{
    auto builder = std::make_unique<ArticlePageBuilder>(support_, dataDirResolver_, preferences_, assets_);
    QCoro::Task<PreparedArticlePage> running =
        builder->prepare(ArticlePageRequest{.article = article(kEnglish)});
    // The test holds the task, so it goes on after the builder is gone. It has to notice this when
    // it resumes, and end with the exception instead of using the builder or writing a page.
    builder.reset();
    EXPECT_THROW(runTask(std::move(running)), ArticlePageSuperseded);
    EXPECT_FALSE(QFileInfo::exists(folder_ + u"/render.html"_s));
}

TEST_F(ArticlePageBuilderTest, LargeArticleTiming)
{
    QString markdown;
    // A section has about 180 characters, so reaching 102,400 takes several hundred of them. The
    // first 50 get an image each, numbered 0 to 49, and arg() puts the number in at each %1 of its
    // text.
    for (int i = 0; markdown.size() < 100 * 1024; ++i) {
        markdown +=
            u"## Section %1\n\nParagraph %1 with *emphasis*, `code`, a [link](https://example.com/%1) and "
            u"enough ordinary words to look like an article body that someone saved to read later.\n\n"_s.arg(
                i);
        if (i < 50)
            markdown += u"![figure %1](images/%1.jpg)\n\n"_s.arg(i);
    }
    // Each image named in the text gets a real file of 20 KB, so the build deals with local images
    // that exist.
    for (int i = 0; i < 50; ++i)
        writeBytes(folder_ + u"/images/%1.jpg"_s.arg(i), QByteArray(20 * 1024, 'x'));
    const Article a = article(markdown);

    QElapsedTimer timer;
    timer.start();
    build(a);
    const qint64 ms = timer.elapsed();
    // The time is printed and not checked, since it depends on the machine; the test itself only
    // asks for all 50 images.
    std::cout << "[ timing ] page build of " << markdown.size() << " chars with 50 local images: " << ms
              << " ms\n";
    EXPECT_EQ(renderHtml().count(u"<img src=\"images/"_s), 50);
}

TEST_F(ArticlePageBuilderTest, HostileShapesBuildQuicklyAndSaySoOnce)
{
    struct Shape {
        const char* name;
        std::function<QString()> make;
        QString missing; // what the page must not hold
    };
    // `missing` is what an unbounded build would have written. For the quotes it is
    // "<blockquote>\n" 33 times in a row, so the page may nest at most 32 of them directly. The
    // replacement contains a ">" itself, but replace() does not search what it has just put in.
    const std::vector<Shape> shapes = {
        {"720 KB wide table", hostile_markdown::wideTable720k, u"<td>"_s},
        {"3 MB wide table", hostile_markdown::wideTable3m, u"<td>"_s},
        {"200,000 nested quotes", [] { return hostile_markdown::nestedQuotes(); },
         QString(33, u'>').replace(u">"_s, u"<blockquote>\n"_s)},
    };
    for (const Shape& shape : shapes) {
        // Made before the clock is read, so generating and writing the text does not count towards
        // the bound.
        const Article a = article(shape.make());
        // Processor time of the process (the build runs on a thread of its own): the bound is on
        // the build's work, not on the machine's other load.
        const std::chrono::milliseconds started = processCpuTime();
        // Unbounded, the 720 KB table alone took about a minute.
        EXPECT_NO_THROW(runTask(builder_.prepare(ArticlePageRequest{.article = a}), std::chrono::seconds(10)))
            << shape.name;
        const qint64 ms = (processCpuTime() - started).count();
        std::cout << "[ timing ] page build of the " << shape.name << ": " << ms << " ms\n";
        // The bound is two seconds of processor time, while the wait above allows ten seconds on
        // the clock for a busy machine.
        EXPECT_LT(ms, 2000) << shape.name;
        const QString html = renderHtml();
        // The notice must stand once, however many cells or quotes were cut, and as the check
        // below shows, it is the first thing in the article.
        EXPECT_EQ(html.count(u"已按纯文本显示"_s), 1) << shape.name;
        EXPECT_TRUE(html.contains(u"<article><p class=\"reader-cut-notice\" data-orlo-ui>"_s)) << shape.name;
        EXPECT_FALSE(html.contains(shape.missing)) << shape.name;
    }
    EXPECT_TRUE(errors().empty());
}

// Holds the first build fast inside a blocking read, starts another, and checks that the first
// task ends at once while its thread is still waiting. Only then is the thread let go, to see that
// its late result is dropped.
TEST_F(ArticlePageBuilderTest, ASupersededBuildEndsWithoutWaitingForItsWork)
{
    // A translation record that is a pipe: reading it waits until the test writes to it. (The
    // body itself must be a plain file; its folder refuses anything else.)
    const Article stuck = article(kEnglish);
    const QString pipe = folder_ + u"/translations.meta.json"_s;
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Opening a pipe for writing waits for a reader, and the stuck build is one. Closing it ends
    // the reader's input, so the read returns. The text is no valid record, which does not matter
    // for work that is already given up.
    const auto release = [&] {
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
        if (fd >= 0) {
            const QByteArray text = kEnglish.toUtf8();
            EXPECT_EQ(::write(fd, text.constData(), size_t(text.size())), text.size());
            ::close(fd);
        }
    };
    QCoro::Task<PreparedArticlePage> first = builder_.prepare(ArticlePageRequest{.article = stuck});
    // The build has reached the pipe once the page script lies beside it: the same step of its
    // work goes on to read the pipe, and stays there.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(folder_ + u"/article-kernel.js"_s); }));
    // A stuck build must not hold a thread of the global pool, which other work needs.
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0)
        << "page builds have a pool of their own";

    // Another article's build takes over; the stuck one ends at once, its read still waiting.
    const QString otherFolder = home_.makeFolder(u"data/articles/a2"_s);
    // The second article needs a folder of its own: in the first one it would meet the same pipe
    // and wait as well.
    Article other = stuck;
    other.id = u"a2"_s;
    other.contentPath = otherFolder + u"/content.md"_s;
    writeBytes(*other.contentPath, kEnglish.toUtf8());
    // Started before the first task is waited for, because this call is what makes that one end.
    QCoro::Task<PreparedArticlePage> second = builder_.prepare(ArticlePageRequest{.article = other});
    QElapsedTimer timer;
    timer.start();
    try {
        runTask(std::move(first), std::chrono::seconds(2));
        ADD_FAILURE() << "the superseded build finished";
    } catch (const ArticlePageSuperseded&) {
        // The pipe is written to only further down, so ending within a second proves that the task
        // did not wait for its read.
        EXPECT_LT(timer.elapsed(), 1000);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_NO_THROW(runTask(std::move(second), std::chrono::seconds(5)));
    EXPECT_TRUE(QFileInfo::exists(otherFolder + u"/render.html"_s));

    // Must come before the test ends: the thread would otherwise stay in its read, and a
    // QThreadPool waits for its threads when it is destroyed.
    release();
    // The stuck work ends unheard and writes no page. The page builds' pool is the application's
    // own; once it is idle that work is over.
    ASSERT_TRUE(waitFor([] {
        // all_of is true for an empty list, so the list is checked first; otherwise the wait could
        // end without having seen the builds' pool.
        const QList<QThreadPool*> pools = qApp->findChildren<QThreadPool*>(Qt::FindDirectChildrenOnly);
        return !pools.isEmpty() && std::all_of(pools.cbegin(), pools.cend(), [](const QThreadPool* pool) {
            return pool->activeThreadCount() == 0;
        });
    }));
    // Whatever the finished work has posted is delivered before the checks, so a late page or log
    // entry would be seen.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_FALSE(QFileInfo::exists(folder_ + u"/render.html"_s));
    EXPECT_TRUE(errors().empty());
}

// Builds with the assets the application itself carries, by leaving out the assets folder that the
// fixture passes. The files written have to equal the ones under ":/assets".
TEST(ArticlePageBuilderAssetsTest, TheApplicationCarriesTheReaderAssets)
{
    TempHome home;
    Preferences preferences(home.path() + u"/config/lumora/lumora.conf"_s);
    const QString support = home.appDataPath();
    const QString folder = support + u"/Lumora/articles/a1"_s;
    Article a;
    a.id = u"a1"_s;
    a.contentPath = folder + u"/content.md"_s;
    writeBytes(*a.contentPath, "text");

    // Here the data folder lies inside the support folder, so the article is found at
    // Lumora/articles/a1 below it.
    const QString dataDir = support + u"/Lumora"_s;
    ArticlePageBuilder builder(
        support, [dataDir]() -> QCoro::Task<QString> { co_return dataDir; }, preferences);
    runTask(builder.prepare(ArticlePageRequest{.article = a}));
    for (const QString& font : {u"lxgw_wenkai.woff2"_s, u"source_han_serif.woff2"_s}) {
        const QByteArray bytes = readBytes(support + u"/reader/fonts/"_s + font);
        EXPECT_GT(bytes.size(), 1'000'000) << font.toStdString();
        // "wOF2" is the signature at the start of every WOFF2 file, so this checks that the bytes
        // are a font and not just large.
        EXPECT_TRUE(bytes.startsWith("wOF2")) << font.toStdString();
        EXPECT_EQ(bytes, readBytes(u":/assets/reader/fonts/"_s + font));
    }
    EXPECT_EQ(readBytes(support + u"/reader/article.html"_s), readBytes(u":/assets/reader/article.html"_s));
    EXPECT_EQ(readBytes(folder + u"/article-kernel.js"_s), readBytes(u":/assets/reader/article-kernel.js"_s));
    // Two missing files would compare equal above, both read as empty; this rules it out for the
    // template.
    EXPECT_TRUE(QFile::exists(u":/assets/reader/article.html"_s));
}
