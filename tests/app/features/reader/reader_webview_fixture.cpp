/*
 * Fills a page folder from the shipped template and kernel script, opens it in a QtWebEngine view
 * through the reader bridge, and lets a test wait for what the page sends back. writePage makes
 * the file; open builds the bridge with hooks that append to the member lists and counters; the
 * wait methods spin the event loop until those members satisfy a condition. Nothing here clears
 * them within a test, so one that opens a second article resets pageFinished_ and the lists it
 * counts first. The pool outlives single tests, so a view and its document can pass from one to
 * the next.
 */
#include "tests/app/features/reader/reader_webview_fixture.h"

#include "app/core/platform/reader_web_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QString kAssets = QStringLiteral(LUMORA_READER_ASSETS_DIR);

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // QFile creates a file but not its missing parent folders, so the path is made first. A short
    // write counts as a failure too.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

QString headerHtml(const ReaderPageContent& content)
{
    // Title and author are plain text going into markup, so they are escaped; without an author
    // the lead is just "网页".
    const QString lead = content.author.isEmpty() ? u"网页"_s : u"网页 · "_s + escaped(content.author);
    return u"<header id=\"article-header\"><h1 class=\"byline-title\">"_s + escaped(content.title) +
           u"</h1><p class=\"byline-meta\"><span class=\"byline-lead\">"_s + lead +
           u"</span><span class=\"byline-sub\"></span></p><p class=\"byline-meta byline-actions\">"
           u"<span class=\"byline-ai-btn\" id=\"orlo-byline-ai-btn\" role=\"button\">AI导读</span>"
           u"<span class=\"byline-sep\"> · </span><span class=\"byline-translate-btn\" "
           u"id=\"orlo-byline-translate-btn\" role=\"button\">翻译全文</span></p></header>"_s;
}

} // namespace

void ReaderWebViewTest::SetUpTestSuite()
{
    // Set by CTest already; here too, so the binary also runs by hand.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Made after the variables are set, because the web engine reads them when it starts up.
    pool_ = std::make_unique<ReaderWebViewPool>();
}

void ReaderWebViewTest::TearDownTestSuite()
{
    // pool_ is a static member, so without this its views would live on into static destruction.
    pool_.reset();
}

void ReaderWebViewTest::SetUp()
{
    startLog(clock_);
    support_ = home_.makeFolder(u"support"_s);
}

void ReaderWebViewTest::TearDown()
{
    // Disposing gives the view back to the pool. bridge_ is null when a test opened nothing or
    // reset it itself.
    if (bridge_)
        runTask(bridge_->dispose());
    bridge_.reset();
    // The view goes with deleteLater; let it go before the next test's page.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    waitForPostedEvents();
    // SetUp started the log on this test's clock_, so it goes back to the system clock before the
    // test object ends.
    UnifiedLog::resetForTesting(Clock::system());
}

QString ReaderWebViewTest::articleDir() const
{
    return support_ + u"/Lumora/articles/a1"_s;
}

QString ReaderWebViewTest::writePage(const ReaderPageContent& content, const QString& folder)
{
    const QString pageDir = folder.isEmpty() ? articleDir() : folder;
    const QString readerDir = support_ + u"/reader"_s;
    const QByteArray kernel = readFile(kAssets + u"/article-kernel.js"_s);
    writeFile(readerDir + u"/article.html"_s, readFile(kAssets + u"/article.html"_s));
    writeFile(readerDir + u"/article-kernel.js"_s, kernel);
    // The page refers to the kernel by a relative name, so a copy has to lie beside render.html as
    // well as beside the template.
    writeFile(pageDir + u"/article-kernel.js"_s, kernel);

    QString html = QString::fromUtf8(readFile(readerDir + u"/article.html"_s));
    // Zero is written as "0.0" by hand, because QString::number would give "0"; 42.5 comes out as
    // "42.5".
    const QString restore = content.restorePercent == 0 ? u"0.0"_s : QString::number(content.restorePercent);
    // Each replace scans the whole text so far, including what earlier ones inserted. The body
    // goes in late, so a HEADER placeholder quoted in an article stays as it is, while a RESTORE
    // one would still be filled. Gallery and body are inserted as raw markup.
    html.replace(u"<!--GALLERY-->"_s, content.galleryHtml);
    html.replace(u"<!--HEADER-->"_s, headerHtml(content));
    html.replace(u"<!--FOOTER-ORIGINAL-->"_s,
                 content.withFooters
                     ? u"<div id=\"footer-original-link\" class=\"footer-original\">查看原文 ↗</div>"_s
                     : QString());
    html.replace(u"<!--FOOTER-RECAPTURE-->"_s,
                 content.withFooters
                     ? u"<div id=\"footer-recapture\" class=\"footer-recapture\">内容不完整？重新抓取</div>"_s
                     : QString());
    html.replace(u"<!--BODY-->"_s, content.bodyHtml);
    html.replace(u"<!--RESTORE-->"_s, u"<script>window.__restorePercent="_s + restore + u";</script>"_s);
    html.replace(u"<title>article</title>"_s, u"<title>"_s + escaped(content.title) + u"</title>"_s);
    const QString page = pageDir + u"/render.html"_s;
    writeFile(page, html.toUtf8());
    return page;
}

void ReaderWebViewTest::writePng(const QString& path, int size, const QColor& color)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(color);
    if (!image.save(path, "PNG"))
        throw std::runtime_error("cannot write " + path.toStdString());
}

void ReaderWebViewTest::open(const QString& pageFile, const QString& readAccessFolder)
{
    ReaderBridgeHooks hooks;
    hooks.console = [this](const QString& level, const QString& message) {
        console_ << level + u": "_s + message;
    };
    hooks.error = [this](const QString& error) {
        errors_ << error;
    };
    hooks.pageFinished = [this] {
        ++pageFinished_;
    };
    hooks.pageGone = [this] {
        ++pageGone_;
    };
    hooks.message = [this](const QString& message) {
        rawMessages_ << message;
    };
    hooks.openLink = [this](const QUrl& url) {
        openedLinks_ << url;
    };
    // A refused page file throws out of here before bridge_ is assigned. The call returns without
    // waiting for the load, which is left to waitForArticlePage; a test that expects a load error
    // therefore calls open alone.
    bridge_ = runTask(createWebViewReaderBridge(
        pool(), hooks, readAccessFolder.isEmpty() ? support_ : readAccessFolder, pageFile));
    QWidget* view = bridge_->buildView();
    view->resize(900, 700);
    view->show();
}

void ReaderWebViewTest::openArticle(const ReaderPageContent& content, const Json& options,
                                    const Json& highlights, double percent, const Json& notes)
{
    open(writePage(content));
    waitForArticlePage();
    // The kernel takes its arguments by position, so the array order matters: a null, options,
    // highlights, scroll percent, notes.
    run(readerScriptCall(u"loadArticle", Json::array({nullptr, options, highlights, percent, notes})));
}

void ReaderWebViewTest::waitForArticlePage()
{
    ASSERT_TRUE(waitUntil([this] { return pageFinished_ > 0; })) << "the page did not finish loading";
    // A document that takes the article in place started earlier and does not say "ready" again,
    // so waiting for it would run into the timeout.
    if (!tookInPlace())
        waitForMessage("ready");
}

bool ReaderWebViewTest::tookInPlace() const
{
    // buildView hands out the same view on each call while the bridge lives, and null once it is
    // disposed; the casts then carry the null through and the answer is false.
    const auto* view = qobject_cast<QWebEngineView*>(bridge_->buildView());
    const auto* page = view ? qobject_cast<ReaderWebPage*>(view->page()) : nullptr;
    return page && page->state() && page->state()->inPlace;
}

void ReaderWebViewTest::run(const QString& script)
{
    // A script that throws in the page makes this throw std::runtime_error.
    runTask(bridge_->runJavaScript(script), std::chrono::milliseconds(kPageTimeoutMs));
}

QVariant ReaderWebViewTest::evaluate(const QString& expression, QWidget* in)
{
    auto* view = qobject_cast<QWebEngineView*>(in ? in : bridge_->buildView());
    if (!view)
        throw std::runtime_error("the bridge has no web view");
    // Shared with the callback, so an answer that comes after the timeout still has somewhere to
    // go. The optional tells "no answer yet" from an answer that is an invalid QVariant, as
    // undefined gives.
    auto result = std::make_shared<std::optional<QVariant>>();
    // The parentheses make the text an expression, so an object literal is not read as a block.
    // World 0 is the page's main world, where the kernel's own globals live.
    view->page()->runJavaScript(u"("_s + expression + u")"_s, 0,
                                [result](const QVariant& value) { *result = value; });
    if (!waitUntil([result] { return result->has_value(); }))
        throw std::runtime_error("the page did not answer");
    return **result;
}

void ReaderWebViewTest::click(const QString& selector)
{
    // Dumping the selector as JSON yields a quoted and escaped script literal. A selector that
    // matches nothing makes the script throw on null, and run passes that on.
    const QString literal = QString::fromStdString(Json(selector.toStdString()).dump());
    run(u"document.querySelector("_s + literal + u").click();"_s);
}

std::vector<Json> ReaderWebViewTest::messages(const std::string& type) const
{
    std::vector<Json> found;
    for (const QString& raw : rawMessages_) {
        // With exceptions turned off, text that is not JSON comes back as a discarded value and is
        // skipped.
        const Json message = Json::parse(raw.toStdString(), nullptr, false);
        if (message.is_discarded())
            continue;
        if (type.empty() || (message.is_object() && message.value("type", "") == type))
            found.push_back(message);
    }
    return found;
}

Json ReaderWebViewTest::waitForMessage(const std::string& type, std::size_t skip, int timeoutMs)
{
    // skip is also the index of the wanted message: skip 0 waits for the first, skip 299 for the
    // 300th. On a timeout the test is marked failed and a null value returned, so the caller runs
    // on.
    if (!waitUntil([&] { return messages(type).size() > skip; }, timeoutMs)) {
        ADD_FAILURE() << "no \"" << type << "\" message; console: " << console_.join(u" | "_s).toStdString();
        return Json();
    }
    return messages(type)[skip];
}

// Runs the event loop without sleeping between checks: the web engine asks this thread about
// every request the page makes, and a sleeping loop would slow each one down.
bool ReaderWebViewTest::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // The loop is the timer's context object, so a timeout still pending when the loop is
    // destroyed is dropped with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    // Asked once more, so a condition met between the last poll and the timeout still counts.
    return done();
}

nlohmann::ordered_json ReaderWebViewTest::defaultOptions()
{
    nlohmann::ordered_json options;
    options["background"] = "#FFFFFF";
    options["color"] = "#171717";
    options["fontSize"] = 18.0;
    options["lineHeight"] = 1.8;
    options["pagePadding"] = 24.0;
    options["fontFamily"] = "system";
    options["isDark"] = false;
    options["notesVisible"] = false;
    options["topInset"] = 0.0;
    options["bottomInset"] = 0.0;
    return options;
}

nlohmann::ordered_json ReaderWebViewTest::highlightJson(const QString& id, const QString& quote,
                                                        int startBlock, int startOffset, int endBlock,
                                                        int endOffset, const QString& prefix,
                                                        const QString& suffix)
{
    nlohmann::ordered_json highlight;
    highlight["id"] = id.toStdString();
    highlight["type"] = "straight";
    highlight["color"] = "red";
    highlight["origin"] = "manual";
    highlight["text"] = quote.toStdString();
    highlight["note"] = nullptr;
    highlight["notes"] = nlohmann::ordered_json::array();
    highlight["prefix"] = prefix.toStdString();
    highlight["suffix"] = suffix.toStdString();
    // A braced list of pairs that each start with a string becomes a JSON object, here one like
    // {"block": 0, "offset": 3}.
    highlight["startPos"] = {{"block", startBlock}, {"offset", startOffset}};
    highlight["endPos"] = {{"block", endBlock}, {"offset", endOffset}};
    return highlight;
}

void ReaderWebViewTest::snapshot(const QString& name)
{
    if (!snapshots_.wanted() || !bridge_)
        return;
    waitForPageTasks();
    snapshots_.ofWidget(*bridge_->buildView(), name);
}

void ReaderWebViewTest::waitForPageToCatchUp(QWidget* view)
{
    evaluate(u"0"_s, view);
    waitForPostedEvents();
}

void ReaderWebViewTest::waitForPageTasks(int pageDelayMs, bool afterAFrame)
{
    // Earlier turns leave their messages in rawMessages_, so the count taken now is the index of
    // the one this call posts.
    const std::size_t before = messages("test-turn").size();
    const QString post =
        u"setTimeout(function () { appBridge.postMessage(JSON.stringify({type: 'test-turn'})); }, %1);"_s.arg(
            pageDelayMs);
    // With the defaults this nests two zero-delay timers: the outer one lets queued tasks run, the
    // inner one lets timers they started go first.
    const QString turn = afterAFrame ? u"requestAnimationFrame(function () { "_s + post + u" });"_s : post;
    run(u"setTimeout(function () { "_s + turn + u" }, 0);"_s);
    waitForMessage("test-turn", before);
    waitForPostedEvents();
}
