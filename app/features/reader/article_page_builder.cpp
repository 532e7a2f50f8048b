#include "app/features/reader/article_page_builder.h"

#include "account/src/log/unified_log.h"
#include "account/src/utils/detached_task.h"
#include "app/features/library/background_work.h"
#include "app/features/library/parse_service.h"
#include "app/features/reader/byline_html.h"
#include "app/features/reader/html_escape.h"
#include "app/features/reader/http_url.h"
#include "app/features/reader/leading_gallery.h"
#include "app/features/reader/reader_files.h"
#include "app/features/reader/reader_markdown.h"
#include "app/features/reader/translation/language_detector.h"
#include "app/features/reader/translation/stable_hash.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <atomic>
#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kLogTag = u"Reader"_s;
const QString kTemplateAsset = u"assets/reader/article.html"_s;
const QString kKernelAsset = u"assets/reader/article-kernel.js"_s;
const QStringList kFontAssets = {u"assets/reader/fonts/lxgw_wenkai.woff2"_s,
                                 u"assets/reader/fonts/source_han_serif.woff2"_s};
const QString kRenderFileName = u"render.html"_s;
const QString kKernelFileName = u"article-kernel.js"_s;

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
// file already there with something in it is kept.
void copyAsset(const QString& assetRoot, const QString& asset, const QString& folder, bool overwrite)
{
    const QString target = QDir(folder).filePath(QFileInfo(asset).fileName());
    if (!overwrite) {
        const QFileInfo existing(target);
        if (existing.exists() && existing.size() > 0)
            return;
    }
    writeReaderFile(target, readReaderFile(QDir(assetRoot).filePath(asset)));
}

QString readText(const QString& path)
{
    return QString::fromUtf8(readReaderFile(path));
}

// What the first stretch of a build hands back to the UI thread.
struct BuildInputs {
    QString supportDir;
    QString assetRoot;
    Article article;
    std::optional<QString> customFontFile;
    bool openedAtAnchor = false;
};

struct FirstStretch {
    QString articleFolder;
    bool customFontPresent = false;
    ArticleTranslationState translation;
    QStringList galleryImages;
    QString galleryHtml;
    QString bodyHtml;
    QString pageTemplate;
    qsizetype markdownChars = 0;
};

// Steps that decide which text is shown. A Chinese view is kept only while the source is the one
// it was translated from; when it is not, the view falls back to the source and the meta says so.
void decideTranslation(FirstStretch& out, const QString& contentPath, bool openedAtAnchor)
{
    const QString folder = out.articleFolder;
    out.translation.meta = TranslationStore::loadBlocking(folder);
    out.translation.translationExists = TranslationStore::zhExistsBlocking(folder);
    bool showZh = out.translation.meta && out.translation.meta->prefersZh() &&
                  out.translation.translationExists && !openedAtAnchor;
    if (!showZh)
        return;
    std::optional<QString> sourceHash;
    try {
        sourceHash = QString::number(stableHash(readText(contentPath)));
    } catch (const std::exception& e) {
        UnifiedLog::warn(kLogTag, u"translation check skipped: "_s + QString::fromUtf8(e.what()));
    }
    if (sourceHash && *sourceHash != out.translation.meta->srcHash) {
        showZh = false;
        out.translation.translationExists = false;
        out.translation.meta =
            out.translation.meta->copyWith({.preferredMode = TranslationMeta::kModeOriginal});
        // Not waited for by the page: a failure only costs the same check next time.
        try {
            TranslationStore::saveBlocking(folder, *out.translation.meta);
        } catch (const std::exception& e) {
            UnifiedLog::error(kLogTag, u"save translation meta failed: "_s + QString::fromUtf8(e.what()),
                              LogError::from(e));
        }
    }
    out.translation.showingTranslation = showZh;
}

// The content file must exist inside the support folder before anything is read or written
// beside it.
void checkContentFile(const QString& supportDir, const QString& contentPath)
{
    const QString root = QDir::cleanPath(QFileInfo(supportDir).absoluteFilePath()) + u'/';
    const QString path = QDir::cleanPath(QFileInfo(contentPath).absoluteFilePath());
    if (!path.startsWith(root))
        throw ArticleBodyNotInLibrary(u"content file outside the support folder: "_s + contentPath);
    if (!QFileInfo(path).isFile())
        throw ArticleBodyNotInLibrary(u"content file missing: "_s + contentPath);
}

FirstStretch runFirstStretch(const BuildInputs& in)
{
    checkContentFile(in.supportDir, *in.article.contentPath);
    FirstStretch out;
    const QString readerDir = readerFolder(in.supportDir);
    makeFolder(readerDir);
    copyAsset(in.assetRoot, kTemplateAsset, readerDir, true);
    copyAsset(in.assetRoot, kKernelAsset, readerDir, true);
    const QString fontsDir = readerFontsFolder(in.supportDir);
    makeFolder(fontsDir);
    for (const QString& font : kFontAssets)
        copyAsset(in.assetRoot, font, fontsDir, false);
    const QString customDir = readerCustomFontsFolder(in.supportDir);
    makeFolder(customDir);
    ReaderOptions fontProbe = ReaderOptions().copyWith({.customFontFile = in.customFontFile});
    out.customFontPresent = readerCustomFontUrl(fontProbe, customDir).has_value();

    const QString contentPath = *in.article.contentPath;
    out.articleFolder = QFileInfo(contentPath).absolutePath();
    writeReaderFile(QDir(out.articleFolder).filePath(kKernelFileName),
                    readReaderFile(QDir(readerDir).filePath(kKernelFileName)));

    decideTranslation(out, contentPath, in.openedAtAnchor);
    const bool zh = out.translation.showingTranslation;
    QString markdown = normalizeMarkdownForRender(
        in.article.source, readText(zh ? TranslationStore::zhPath(out.articleFolder) : contentPath));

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
    out.bodyHtml = renderReaderMarkdown(markdown);
    out.pageTemplate = readText(QDir(readerDir).filePath(QFileInfo(kTemplateAsset).fileName()));
    return out;
}

} // namespace

struct ArticlePageBuilder::Shared {
    std::atomic<quint64> generation{0};
    // Held while a page file is written, so an older build can never write over a newer one.
    QMutex writing;

    bool current(quint64 mine) const { return generation.load() == mine; }
    void ensureCurrent(quint64 mine) const
    {
        if (!current(mine))
            throw ArticlePageSuperseded();
    }
};

namespace {

QCoro::Task<PreparedArticlePage> buildPage(std::shared_ptr<ArticlePageBuilder::Shared> shared,
                                           quint64 generation, QString supportDir, QString assetRoot,
                                           Preferences& preferences, ArticlePageRequest request)
{
    QElapsedTimer timer;
    timer.start();
    PreparedArticlePage page;
    page.readAccessFolder = supportDir;
    page.options = request.options;
    page.fontsBaseUri = readerFontsBaseUri(readerFontsFolder(supportDir));
    page.customFontsDir = readerCustomFontsFolder(supportDir);

    BuildInputs inputs{supportDir, assetRoot, request.article, request.options.customFontFile(),
                       request.openedAtAnchor};
    QCoro::Task<FirstStretch> firstStretch = runInBackground([inputs] { return runFirstStretch(inputs); });
    FirstStretch first = co_await std::move(firstStretch);
    shared->ensureCurrent(generation);

    if (request.options.fontFamily() == ReaderFontFamily::custom && !first.customFontPresent) {
        page.options = request.options.copyWith({.fontFamily = ReaderFontFamily::system});
        page.fellBackToSystemFont = true;
        startDetached(page.options.saveToPrefs(preferences), kLogTag);
    }
    page.articleFolder = first.articleFolder;
    page.translation = first.translation;
    page.galleryImages = first.galleryImages;

    const bool zh = page.translation.showingTranslation;
    const QString translatedTitle =
        page.translation.meta ? page.translation.meta->translatedTitle : QString();
    page.displayTitle = zh && !translatedTitle.isEmpty() ? translatedTitle : request.article.title;
    page.needsTitleProbe = zh && translatedTitle.isEmpty();
    const std::optional<QString> translateEntry =
        request.translateEntry ? request.translateEntry(page.translation) : std::nullopt;

    ArticlePageParts parts;
    parts.galleryHtml = first.galleryHtml;
    parts.headerHtml = buildBylineHtml(request.article, page.displayTitle, translateEntry);
    if (tryParseHttpUrl(request.article.url)) {
        parts.footerOriginalHtml =
            u"<div id=\"footer-original-link\" class=\"footer-original\">查看原文 ↗</div>"_s;
        parts.footerRecaptureHtml =
            u"<div id=\"footer-recapture\" class=\"footer-recapture\">内容不完整？重新抓取</div>"_s;
    }
    parts.bodyHtml = std::move(first.bodyHtml);
    parts.restorePercent = request.restorePercent;
    parts.displayTitle = page.displayTitle;

    page.renderHtmlPath = QDir(page.articleFolder).filePath(kRenderFileName);
    const QString renderPath = page.renderHtmlPath;
    const QString pageTemplate = std::move(first.pageTemplate);
    QCoro::Task<> writing = runInBackground([shared, generation, renderPath, pageTemplate, parts] {
        const QByteArray html = fillArticleTemplate(pageTemplate, parts).toUtf8();
        QMutexLocker lock(&shared->writing);
        shared->ensureCurrent(generation);
        writeReaderFile(renderPath, html);
    });
    co_await std::move(writing);
    shared->ensureCurrent(generation);

    UnifiedLog::info(kLogTag,
                     u"page built article=%1 ms=%2 markdownChars=%3 htmlChars=%4"_s.arg(request.article.id)
                         .arg(timer.elapsed())
                         .arg(first.markdownChars)
                         .arg(parts.bodyHtml.size()));
    co_return page;
}

QCoro::Task<PreparedArticlePage> buildPageLogged(std::shared_ptr<ArticlePageBuilder::Shared> shared,
                                                 quint64 generation, QString supportDir, QString assetRoot,
                                                 Preferences& preferences, ArticlePageRequest request)
{
    const QString title = request.article.title;
    if (!request.article.contentPath)
        throw ArticleBodyMissing();
    try {
        PreparedArticlePage page = co_await buildPage(std::move(shared), generation, std::move(supportDir),
                                                      std::move(assetRoot), preferences, std::move(request));
        co_return page;
    } catch (const ArticlePageSuperseded&) {
        throw;
    } catch (const std::exception& e) {
        UnifiedLog::error(kLogTag, u"open reader failed for \"%1\""_s.arg(title), LogError::from(e));
        throw;
    }
}

} // namespace

ArticleBodyMissing::ArticleBodyMissing()
    : UserFacingError(u"正文尚未就绪（降级收藏行），请先补齐正文"_s)
{}

ArticleBodyNotInLibrary::ArticleBodyNotInLibrary(const QString& description)
    : UserFacingError(u"正文文件不在资料库中，请重新抓取正文"_s, description)
{}

ArticlePageSuperseded::ArticlePageSuperseded()
    : std::runtime_error("a later page build superseded this one")
{}

ArticlePageBuilder::ArticlePageBuilder(QString supportDir, Preferences& preferences, QString assetRoot)
    : supportDir_(std::move(supportDir))
    , preferences_(preferences)
    , assetRoot_(std::move(assetRoot))
    , shared_(std::make_shared<Shared>())
{}

ArticlePageBuilder::~ArticlePageBuilder()
{
    ++shared_->generation;
}

QCoro::Task<PreparedArticlePage> ArticlePageBuilder::prepare(ArticlePageRequest request)
{
    const quint64 generation = ++shared_->generation;
    return buildPageLogged(shared_, generation, supportDir_, assetRoot_, preferences_, std::move(request));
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
