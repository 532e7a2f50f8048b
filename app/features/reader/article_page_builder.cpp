#include "app/features/reader/article_page_builder.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/features/library/parse_service.h"
#include "app/features/reader/http_url.h"
#include "app/features/reader/page/byline_html.h"
#include "app/features/reader/page/html_escape.h"
#include "app/features/reader/page/leading_gallery.h"
#include "app/features/reader/page/reader_files.h"
#include "app/features/reader/page/reader_markdown.h"
#include "app/features/reader/translation/language_detector.h"
#include "app/features/reader/translation/stable_hash.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <charconv>
#include <cmath>
#include <exception>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

const QString kLogTag = u"Reader"_s;
const QString kTemplateAsset = u"assets/reader/article.html"_s;
const QString kKernelAsset = u"assets/reader/article-kernel.js"_s;
const QStringList kFontAssets = {u"assets/reader/fonts/lxgw_wenkai.woff2"_s,
                                 u"assets/reader/fonts/source_han_serif.woff2"_s};
const QString kRenderFileName = u"render.html"_s;
const QString kKernelFileName = u"article-kernel.js"_s;
const QString kBlankPageFileName = u"blank.html"_s;

bool isGalleryArticle(const Article& article)
{
    return article.source == ArticleSource::Xiaohongshu || article.source == ArticleSource::WechatGallery;
}

void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        throw std::runtime_error(QString(u"cannot create "_s + path).toStdString());
}

// Copies an asset of the application into `folder` under its base name. Without `overwrite` a
// file already there of the asset's size is kept.
void copyAsset(const QString& assetRoot, const QString& asset, const QString& folder, bool overwrite)
{
    const QString target = QDir(folder).filePath(QFileInfo(asset).fileName());
    const QString source = QDir(assetRoot).filePath(asset);
    if (overwrite)
        writeReaderFile(target, readReaderFile(source));
    else if (!readerFileMatchesSize(target, source))
        copyReaderFile(source, target);
}

QString readText(const QString& path)
{
    return QString::fromUtf8(readReaderFile(path));
}

// What a build reads the article with.
struct BuildInputs {
    QString supportDir;
    QString assetRoot;
    Article article;
    ArticleFolder folder;
    std::optional<QString> customFontFile;
    bool openedAtAnchor = false;
};

// The body read and rendered, with what decides how the page shows it.
struct RenderedBody {
    QString articleFolder;
    bool customFontPresent = false;
    ArticleTranslationState translation;
    QStringList galleryImages;
    QString galleryHtml;
    QString bodyHtml;
    QString pageTemplate;
    qsizetype markdownChars = 0;
    MarkdownCuts cuts;
};

// Steps that decide which text is shown. A Chinese view is kept only while the source is the one
// it was translated from; when it is not, the view falls back to the source and the meta says so.
void decideTranslation(RenderedBody& out, const QString& content, bool openedAtAnchor)
{
    const QString folder = out.articleFolder;
    out.translation.meta = TranslationStore::loadBlocking(folder);
    out.translation.translationExists = TranslationStore::zhExistsBlocking(folder);
    bool showZh = out.translation.meta && out.translation.meta->prefersZh() &&
                  out.translation.translationExists && !openedAtAnchor;
    if (!showZh)
        return;
    const QString sourceHash = QString::number(stableHash(content));
    if (sourceHash != out.translation.meta->srcHash) {
        showZh = false;
        out.translation.translationExists = false;
        out.translation.meta =
            out.translation.meta->copyWith({.preferredMode = TranslationMeta::kModeOriginal});
        // Not waited for by the page: a failure only costs the same check next time.
        try {
            TranslationStore::saveBlocking(folder, *out.translation.meta);
        } catch (const std::exception& e) {
            logCaught(kLogTag, u"save translation meta failed: "_s + QString::fromUtf8(e.what()));
        }
    }
    out.translation.showingTranslation = showZh;
}

QString cutNames(const MarkdownCuts& cuts)
{
    QStringList names;
    if (cuts.tables)
        names.append(u"tables"_s);
    if (cuts.nesting)
        names.append(u"nesting"_s);
    if (cuts.images)
        names.append(u"images"_s);
    return names.join(u',');
}

// The page template and script, and the two reader fonts, in "<support>/reader"; returns that folder.
QString installReaderAssets(const QString& supportDir, const QString& assetRoot)
{
    const QString readerDir = readerFolder(supportDir);
    makeFolder(readerDir);
    copyAsset(assetRoot, kTemplateAsset, readerDir, true);
    copyAsset(assetRoot, kKernelAsset, readerDir, true);
    const QString fontsDir = readerFontsFolder(supportDir);
    makeFolder(fontsDir);
    for (const QString& font : kFontAssets)
        copyAsset(assetRoot, font, fontsDir, false);
    return readerDir;
}

RenderedBody readAndRenderBody(const BuildInputs& in)
{
    RenderedBody out;
    const QString readerDir = installReaderAssets(in.supportDir, in.assetRoot);
    const QString customDir = readerCustomFontsFolder(in.supportDir);
    makeFolder(customDir);
    ReaderOptions fontProbe = ReaderOptions().copyWith({.customFontFile = in.customFontFile});
    out.customFontPresent = readerCustomFontUrl(fontProbe, customDir).has_value();

    // The body is read from the article's own folder: the path the row stores may name the place
    // a moved library used to be, or any file at all.
    QString content;
    try {
        content = QString::fromUtf8(in.folder.readContent());
    } catch (const std::exception& e) {
        throw ArticleContentUnavailable(QString::fromUtf8(e.what()));
    }
    out.articleFolder = in.folder.path();
    writeReaderFile(QDir(out.articleFolder).filePath(kKernelFileName),
                    readReaderFile(QDir(readerDir).filePath(kKernelFileName)));

    decideTranslation(out, content, in.openedAtAnchor);
    const bool zh = out.translation.showingTranslation;
    QString markdown = normalizeMarkdownForRender(
        in.article.source, zh ? readText(TranslationStore::zhPath(out.articleFolder)) : content);

    if (!zh && (!out.translation.meta || out.translation.meta->language.isEmpty())) {
        const QString language = articleLanguageName(LanguageDetector::detect(markdown));
        out.translation.meta =
            out.translation.meta.value_or(TranslationMeta()).copyWith({.language = language});
        TranslationStore::saveBlocking(out.articleFolder, *out.translation.meta);
    }

    if (isGalleryArticle(in.article)) {
        const LeadingGallery gallery = extractLeadingGalleryImages(markdown);
        if (!gallery.images.isEmpty()) {
            // The gallery's sources obey the same rule as every other image of the page.
            for (const QString& image : gallery.images) {
                if (isAllowedReaderTarget(image))
                    out.galleryImages.append(image);
            }
            markdown = gallery.rest;
            out.galleryHtml = buildGalleryHtml(out.galleryImages);
        }
    }

    out.markdownChars = markdown.size();
    out.bodyHtml = renderReaderMarkdown(markdown, &out.cuts);
    out.bodyHtml.prepend(markdownCutNoticeHtml(out.cuts));
    out.pageTemplate = readText(QDir(readerDir).filePath(QFileInfo(kTemplateAsset).fileName()));
    return out;
}

} // namespace

struct ArticlePageBuilder::Shared {
    std::atomic<quint64> generation{0};
    // Held while a page file is written, so an older build can never write over a newer one.
    QMutex writing;
    // Finished once the current build is superseded: its waits end then, not when its work does.
    std::unique_ptr<QPromise<void>> dropCurrent;

    bool current(quint64 mine) const { return generation.load() == mine; }
    void ensureCurrent(quint64 mine) const
    {
        if (!current(mine))
            throw ArticlePageSuperseded();
    }
    // UI thread only.
    void dropBuild()
    {
        ++generation;
        if (dropCurrent)
            dropCurrent->finish();
        dropCurrent.reset();
    }
    QFuture<void> startBuild(quint64& mine)
    {
        dropBuild();
        mine = generation.load();
        dropCurrent = std::make_unique<QPromise<void>>();
        dropCurrent->start();
        return dropCurrent->future();
    }
};

namespace {

// Page builds run on a pool of their own: however long one takes, it never holds up the threads
// that the rest of the application, and Qt's own image work, wait on.
QThreadPool& pageBuildPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(2);
    }
    return *pool;
}

// Runs `work` on the page pool and resumes with its result, or with the very exception it threw.
// A build superseded meanwhile resumes at once with ArticlePageSuperseded, leaving the work to end
// unheard; work that has not started by then never starts.
template <typename F>
QCoro::Task<std::invoke_result_t<F&>> runStage(std::shared_ptr<ArticlePageBuilder::Shared> shared,
                                               quint64 generation, QFuture<void> dropped, F work)
{
    using R = std::invoke_result_t<F&>;
    using Outcome = background_work_detail::Outcome<R>;
    QFuture<Outcome> running =
        QtConcurrent::run(&pageBuildPool(), [shared, generation, work = std::move(work)]() mutable {
            if (!shared->current(generation))
                return Outcome{};
            return background_work_detail::capture(work);
        });
    QFuture<std::variant<QFuture<Outcome>, QFuture<void>>> first = QtFuture::whenAny(running, dropped);
    co_await first;
    shared->ensureCurrent(generation);
    if (!running.isFinished())
        throw ArticlePageSuperseded();
    Outcome outcome = running.result();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if (!outcome.value)
        throw ArticlePageSuperseded();
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*outcome.value);
}

// A page as built, with what its log line tells.
struct AssembledPage {
    PreparedArticlePage page;
    qsizetype markdownChars = 0;
    qsizetype htmlChars = 0;
    MarkdownCuts cuts;
};

// Everything a build decides and writes once the body is read: the page the reader keeps, and
// render.html in the article's folder. On the page pool.
AssembledPage assemblePage(ArticlePageBuilder::Shared& shared, quint64 generation,
                           const ArticlePageRequest& request, PreparedArticlePage page, RenderedBody body)
{
    if (request.options.fontFamily() == ReaderFontFamily::custom && !body.customFontPresent) {
        page.options = request.options.copyWith({.fontFamily = ReaderFontFamily::system});
        page.fellBackToSystemFont = true;
    }
    AssembledPage built;
    built.markdownChars = body.markdownChars;
    built.htmlChars = body.bodyHtml.size();
    built.cuts = body.cuts;
    page.articleFolder = body.articleFolder;
    page.translation = body.translation;
    page.galleryImages = body.galleryImages;

    const bool zh = page.translation.showingTranslation;
    const QString translatedTitle =
        page.translation.meta ? page.translation.meta->translatedTitle : QString();
    page.displayTitle = zh && !translatedTitle.isEmpty() ? translatedTitle : request.article.title;
    page.needsTitleProbe = zh && translatedTitle.isEmpty();
    shared.ensureCurrent(generation);
    const std::optional<QString> translateEntry =
        request.translateEntry ? request.translateEntry(page.translation) : std::nullopt;

    ArticlePageParts parts;
    parts.galleryHtml = body.galleryHtml;
    parts.headerHtml = buildBylineHtml(request.article, page.displayTitle, translateEntry);
    if (tryParseHttpUrl(request.article.url)) {
        parts.footerOriginalHtml =
            u"<div id=\"footer-original-link\" class=\"footer-original\">查看原文 ↗</div>"_s;
        parts.footerRecaptureHtml =
            u"<div id=\"footer-recapture\" class=\"footer-recapture\">内容不完整？重新抓取</div>"_s;
    }
    parts.bodyHtml = std::move(body.bodyHtml);
    parts.restorePercent = request.restorePercent;
    parts.displayTitle = page.displayTitle;

    page.renderHtmlPath = QDir(page.articleFolder).filePath(kRenderFileName);
    const QByteArray html = fillArticleTemplate(body.pageTemplate, parts).toUtf8();
    QMutexLocker lock(&shared.writing);
    shared.ensureCurrent(generation);
    writeReaderFile(page.renderHtmlPath, html);
    built.page = std::move(page);
    return built;
}

QCoro::Task<PreparedArticlePage> buildPage(std::shared_ptr<ArticlePageBuilder::Shared> shared,
                                           quint64 generation, QFuture<void> dropped, QString supportDir,
                                           DataDirResolver dataDir, QString assetRoot,
                                           Preferences& preferences, ArticlePageRequest request)
{
    QElapsedTimer timer;
    timer.start();
    QCoro::Task<QString> resolving = dataDir();
    const QString dataDirPath = co_await std::move(resolving);
    shared->ensureCurrent(generation);
    std::optional<ArticleFolder> folder = ArticleFolder::of(dataDirPath, request.article.id);
    if (!folder)
        throw ArticleContentUnavailable(u"not an article id that can name a folder: "_s + request.article.id);
    PreparedArticlePage base;
    base.readAccessFolder = supportDir;
    base.options = request.options;
    base.fontsBaseUri = readerFontsBaseUri(readerFontsFolder(supportDir));
    base.customFontsDir = readerCustomFontsFolder(supportDir);

    BuildInputs inputs{supportDir,
                       assetRoot,
                       request.article,
                       *folder,
                       request.options.customFontFile(),
                       request.openedAtAnchor};
    // One stretch on the pool from reading the body to writing the page: each return to the UI
    // thread on the way would wait behind whatever the window draws meanwhile.
    QCoro::Task<AssembledPage> building =
        runStage(shared, generation, dropped, [shared, generation, inputs, request, base]() mutable {
            return assemblePage(*shared, generation, request, std::move(base), readAndRenderBody(inputs));
        });
    AssembledPage built = co_await std::move(building);
    shared->ensureCurrent(generation);
    if (built.page.fellBackToSystemFont)
        startDetached(built.page.options.saveToPrefs(preferences), kLogTag);

    UnifiedLog::info(kLogTag,
                     u"page built article=%1 ms=%2 markdownChars=%3 htmlChars=%4%5"_s.arg(request.article.id)
                         .arg(timer.elapsed())
                         .arg(built.markdownChars)
                         .arg(built.htmlChars)
                         .arg(built.cuts.any() ? u" plainText="_s + cutNames(built.cuts) : QString()));
    co_return std::move(built.page);
}

QCoro::Task<PreparedArticlePage> buildPageLogged(std::shared_ptr<ArticlePageBuilder::Shared> shared,
                                                 quint64 generation, QFuture<void> dropped,
                                                 QString supportDir, DataDirResolver dataDir,
                                                 QString assetRoot, Preferences& preferences,
                                                 ArticlePageRequest request)
{
    const QString title = request.article.title;
    if (!request.article.contentPath)
        throw ArticleBodyMissing();
    const auto logged = [&title] {
        logCaught(kLogTag, u"open reader failed for \"%1\""_s.arg(title));
    };
    try {
        QCoro::Task<PreparedArticlePage> building =
            buildPage(std::move(shared), generation, std::move(dropped), std::move(supportDir),
                      std::move(dataDir), std::move(assetRoot), preferences, std::move(request));
        PreparedArticlePage page = co_await std::move(building);
        co_return page;
    } catch (const ArticlePageSuperseded&) {
        throw;
    } catch (const ArticleContentUnavailable&) {
        logged();
        throw;
    } catch (const ReaderFileWriteError& e) {
        // Nothing was lost: a file that could not be replaced keeps what it held.
        logged();
        throw ArticlePageFailed(u"阅读页面无法写入磁盘，可能是磁盘空间已满。请清理磁盘空间后重试"_s,
                                QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        logged();
        throw ArticlePageFailed(u"文章打开失败，请重试"_s, QString::fromUtf8(e.what()));
    }
}

} // namespace

ArticleBodyMissing::ArticleBodyMissing()
    : UserFacingError(u"正文还没有抓取下来，请先补齐正文"_s)
{}

ArticleContentUnavailable::ArticleContentUnavailable(const QString& description)
    : UserFacingError(u"找不到这篇文章的正文文件（可能已被移走或删除）。请删除后重新保存这篇文章"_s,
                      description)
{}

ArticlePageSuperseded::ArticlePageSuperseded()
    : std::runtime_error("a later page build superseded this one")
{}

ArticlePageBuilder::ArticlePageBuilder(QString supportDir, DataDirResolver dataDir, Preferences& preferences,
                                       QString assetRoot)
    : supportDir_(std::move(supportDir))
    , dataDir_(std::move(dataDir))
    , preferences_(preferences)
    , assetRoot_(std::move(assetRoot))
    , shared_(std::make_shared<Shared>())
{}

ArticlePageBuilder::~ArticlePageBuilder()
{
    shared_->dropBuild();
}

QString writeBlankReaderPage(const QString& supportDir, const QString& assetRoot)
{
    const QString readerDir = installReaderAssets(supportDir, assetRoot);
    const QString pageTemplate = readText(QDir(readerDir).filePath(QFileInfo(kTemplateAsset).fileName()));
    const QString path = QDir(readerDir).filePath(kBlankPageFileName);
    // Never shown (the page stays hidden until an article is loaded), but laid out: the renderer
    // has the fonts of Chinese text and of headings ready before the first article.
    ArticlePageParts parts;
    parts.headerHtml = u"<h1 class=\"byline-title\">阅读</h1>"_s;
    parts.bodyHtml = u"<h2>正文</h2><p>本地优先，离线也能读。<strong>划线</strong>与<em>想法</em>。</p>"_s;
    writeReaderFile(path, fillArticleTemplate(pageTemplate, parts).toUtf8());
    return path;
}

QCoro::Task<PreparedArticlePage> ArticlePageBuilder::prepare(ArticlePageRequest request)
{
    quint64 generation = 0;
    QFuture<void> dropped = shared_->startBuild(generation);
    return buildPageLogged(shared_, generation, std::move(dropped), supportDir_, dataDir_, assetRoot_,
                           preferences_, std::move(request));
}

QString decimalText(double value)
{
    if (!std::isfinite(value))
        value = 0.0;
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += u".0"_s;
    return text;
}

QString fillArticleTemplate(const QString& pageTemplate, const ArticlePageParts& parts)
{
    static const QRegularExpression placeholders(
        u"<!--GALLERY-->|<!--HEADER-->|<!--FOOTER-ORIGINAL-->|<!--FOOTER-RECAPTURE-->|<!--BODY-->|"
        u"<!--RESTORE-->|<title>article</title>"_s);
    const QString restore =
        u"<script>window.__restorePercent="_s + decimalText(parts.restorePercent) + u";</script>"_s;
    const QString title = u"<title>"_s + escapeHtmlText(parts.displayTitle) + u"</title>"_s;

    QString page;
    page.reserve(pageTemplate.size() + parts.bodyHtml.size() + parts.headerHtml.size() +
                 parts.galleryHtml.size());
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = placeholders.globalMatch(pageTemplate);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        page += QStringView(pageTemplate).mid(copied, match.capturedStart() - copied);
        const QStringView found = match.capturedView();
        if (found == u"<!--GALLERY-->")
            page += parts.galleryHtml;
        else if (found == u"<!--HEADER-->")
            page += parts.headerHtml;
        else if (found == u"<!--FOOTER-ORIGINAL-->")
            page += parts.footerOriginalHtml;
        else if (found == u"<!--FOOTER-RECAPTURE-->")
            page += parts.footerRecaptureHtml;
        else if (found == u"<!--BODY-->")
            page += parts.bodyHtml;
        else if (found == u"<!--RESTORE-->")
            page += restore;
        else
            page += title;
        copied = match.capturedEnd();
    }
    page += QStringView(pageTemplate).mid(copied);
    return page;
}
