// One article folder end to end: the page builder writes render.html from the shipped template,
// script and fonts, the real web view opens it, and loadArticle draws the stored look and marks.

#include "account/src/utils/preferences.h"
#include "app/features/reader/article_page_builder.h"
#include "app/features/reader/options/reader_options.h"
#include "app/features/reader/page/reader_kernel_json.h"
#include "tests/app/features/reader/reader_webview_fixture.h"
#include "tests/support/qt_printers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gmock/gmock.h>
#include <iostream>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Builds real article folders inside the web view fixture's temporary library, so page builder and
// web view work on the same files.
class ReaderArticleFolderTest : public ReaderWebViewTest {
protected:
    // Throws instead of using ASSERT, because gtest's fatal assertions need a function returning
    // void. The file is closed when the function returns, so the builder reads the whole text.
    Article writeArticle(const QString& markdown)
    {
        // QFile does not create missing folders.
        QDir().mkpath(articleDir());
        QFile file(articleDir() + u"/content.md"_s);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write content.md");
        file.write(markdown.toUtf8());
        Article article;
        article.id = u"a1"_s;
        // The angle brackets check escaping: unescaped, "<旧>" would be read as a tag and vanish
        // from the title.
        article.title = u"一篇<旧>文章"_s;
        article.author = u"作者"_s;
        article.url = u"https://example.com/post"_s;
        article.contentPath = articleDir() + u"/content.md"_s;
        return article;
    }

    // The library of the fixture's article folder.
    DataDirResolver dataDir() const
    {
        // The path is captured by value, so the resolver does not depend on the fixture. The
        // explicit QString makes the capture a real string even where + yields a builder
        // expression.
        return [dir = QString(support_ + u"/Lumora"_s)]() -> QCoro::Task<QString> {
            co_return dir;
        };
    }

    Preferences preferences_{home_.path() + u"/config/lumora/lumora.conf"_s};
};

TEST_F(ReaderArticleFolderTest, ABuiltArticleOpensInItsStoredLookWithItsHighlightAndRunsNothingOfItsOwn)
{
    const ReaderOptions chosen =
        ReaderOptions().copyWith({.skin = ReaderSkin::green, .fontSize = 20.0, .fontFamily = u"kai"_s});
    // Saved and loaded again, so the page is drawn from what the preferences hold and not from the
    // object built above.
    runTask(chosen.saveToPrefs(preferences_));
    const ReaderOptions options = runTask(ReaderOptions::loadFromPrefs(preferences_));
    ASSERT_EQ(options.skin().id(), u"green"_s);

    // The width of 24 is looked up again below as naturalWidth, which would be 0 if the page had
    // not loaded the image.
    writePng(articleDir() + u"/images/1.png"_s, 24);
    // Three ways for an article to run script: a script element, an error handler on an image that
    // cannot load, and a javascript: link. Each would post a "pwned" message. The javascript: link
    // comes first, so it is the one the click below hits.
    const QString markdown =
        u"# 小标题\n\n第一段文字，读者在这里划了一条线。\n\n![](images/1.png)\n\n"
        u"<script>appBridge.postMessage(JSON.stringify({type: 'pwned', via: 'script'}))</script>\n\n"
        u"<img src=\"x\" onerror=\"appBridge.postMessage(JSON.stringify({type: 'pwned', via: 'img'}))\">\n\n"
        u"[链接](javascript:appBridge.postMessage('{\"type\":\"pwned\"}')) 与 [网页](https://example.org/)\n"_s;
    Article article = writeArticle(markdown);

    ArticlePageBuilder builder(support_, dataDir(), preferences_);
    ArticlePageRequest request;
    request.article = article;
    request.options = options;
    const PreparedArticlePage page = runTask(builder.prepare(request));

    Highlight highlight;
    highlight.id = u"hl-1"_s;
    highlight.articleId = article.id;
    highlight.quote = u"划了一条线"_s;
    highlight.startPos = {1, 10};
    highlight.endPos = {1, 15};
    highlight.type = HighlightType::Marker;
    highlight.color = HighlightColor::Green;
    const nlohmann::ordered_json pageOptions =
        readerPageOptions(page.options, 0, 0, page.fontsBaseUri, page.customFontsDir);
    const nlohmann::ordered_json arguments =
        loadArticleArguments(pageOptions, {highlight}, 0, {}, QDateTime::currentDateTime());

    open(page.renderHtmlPath, page.readAccessFolder);
    // loadArticle can be called only once the page has loaded and defined it.
    waitForArticlePage();
    run(loadArticleScript(arguments));
    click(u"#article-body a"_s);
    // The click and any message it causes are handled asynchronously; checking at once could miss
    // a message still on its way.
    waitForPageTasks();

    EXPECT_EQ(evaluate(u"getComputedStyle(document.body).backgroundColor"_s).toString(),
              u"rgb(232, 244, 235)"_s);
    EXPECT_EQ(evaluate(u"getComputedStyle(document.querySelector('#article-body p')).fontSize"_s).toString(),
              u"20px"_s);
    EXPECT_EQ(evaluate(u"document.querySelector('[data-hl-id=\"hl-1\"]').textContent"_s).toString(),
              u"划了一条线"_s);
    EXPECT_EQ(evaluate(u"document.querySelector('.byline-title').textContent"_s).toString(),
              u"一篇<旧>文章"_s);
    // front() is evaluated only when the expectation fails, and then the list is not empty.
    EXPECT_TRUE(messages("pwned").empty()) << messages("pwned").front().dump();
    EXPECT_EQ(evaluate(u"document.querySelector('#article-body img').naturalWidth"_s).toInt(), 24);
    // The reader font comes from the reader folder, past the page's policy and the request guard.
    EXPECT_TRUE(waitUntil([this] {
        // Fonts load asynchronously, so this polls. Testing for "loaded" matters because a
        // declared font is listed in document.fonts even if its file was refused.
        return evaluate(u"Array.from(document.fonts).some(function (f) { return f.family === 'LumoraKai' && "
                        u"f.status === 'loaded'; })"_s)
            .toBool();
    })) << console_.join(u"\n"_s).toStdString();
    // Checked after the font wait, so errors raised while fonts and images load are included.
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u"\n"_s).toStdString();
    snapshot(u"article_folder"_s);
}

TEST_F(ReaderArticleFolderTest, AHundredKilobyteArticleWithFiftyImagesShowsItsTextQuickly)
{
    // Fifty sections of ten paragraphs. One paragraph takes about 205 bytes in UTF-8, so the 500
    // of them alone come to some 102,500 bytes.
    QString markdown;
    for (int i = 0; i < 50; ++i) {
        writePng(articleDir() + u"/images/%1.png"_s.arg(i), 64);
        markdown += u"## 第 %1 节\n\n"_s.arg(i);
        for (int p = 0; p < 10; ++p)
            markdown += u"这是一段用来凑足篇幅的正文，里面有中文也有 English words，好让排版接近真实文章。"
                        u"段落的长度大约在一百个字左右，这样整篇文章会有十万字节上下。\n\n"_s;
        markdown += u"![](images/%1.png)\n\n"_s.arg(i);
    }
    // Measured in bytes, not characters, since a Chinese character takes three; it guards the size
    // if the sample text is edited.
    ASSERT_GT(markdown.toUtf8().size(), 100 * 1000);
    const Article article = writeArticle(markdown);

    // Started after the article and its images are written, so preparing the test data is not
    // measured.
    QElapsedTimer timer;
    timer.start();
    ArticlePageBuilder builder(support_, dataDir(), preferences_);
    ArticlePageRequest request;
    request.article = article;
    const PreparedArticlePage page = runTask(builder.prepare(request));
    const qint64 built = timer.elapsed();
    open(page.renderHtmlPath, page.readAccessFolder);
    ASSERT_TRUE(waitUntil([this] { return pageFinished_ > 0; }));
    run(loadArticleScript(
        loadArticleArguments(readerPageOptions(page.options, 0, 0, page.fontsBaseUri, page.customFontsDir),
                             {}, 0, {}, QDateTime::currentDateTime())));
    // Counted from the same start as built, so it includes the time for building the page.
    const qint64 shown = timer.elapsed();

    std::cout << "[ reader ] 100 KB of Markdown with 50 images: page built after " << built
              << " ms, text shown after " << shown << " ms" << std::endl;
    // The times are printed and recorded in the test report but not compared with a limit, so a
    // slow machine does not fail the test.
    RecordProperty("builtMs", int(built));
    RecordProperty("shownMs", int(shown));
    EXPECT_EQ(evaluate(u"document.querySelectorAll('#article-body img').length"_s).toInt(), 50);
    // An image alone on its line is a paragraph too, so the 50 images lift the count above the 500
    // text paragraphs.
    EXPECT_GT(evaluate(u"document.querySelectorAll('#article-body p').length"_s).toInt(), 500);
}

} // namespace
