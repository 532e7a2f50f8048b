// The reader screen's page: building it, its bridge and hooks, handing it the article, and
// keeping its options and annotations in line with the screen.

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "account/src/utils/user_facing_error.h"
#include "account/src/utils/utf8.h"
#include "app/core/platform/freed_memory.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/find/reader_find.h"
#include "app/features/reader/notes/reader_article_notes.h"
#include "app/features/reader/notes/reader_notes_controller.h"
#include "app/features/reader/options/reader_appearance.h"
#include "app/features/reader/page/reader_kernel_json.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/reader/translation/reader_translation.h"

#include <QDebug>
#include <QLayout>
#include <QSet>

using namespace Qt::StringLiterals;
// Script arguments keep the order their members were written in.
using ScriptJson = nlohmann::ordered_json;

namespace {

const QString kTag = u"Reader"_s;
const QString kWebTag = u"ReaderWeb"_s;

// What the reader column says when the page cannot be shown; the technical text goes to the log.
const QString kLoadFailedPrefix = u"正文加载失败："_s;
const QString kNotInLibrary = u"正文文件不在资料库中，请重新抓取正文"_s;
const QString kPageFailed = u"页面没能打开，请重新打开这篇文章"_s;

// The advice for a load error as the bridge reports it ("<code> <description> <URL>"): the file
// missing or out of reach means the article's file is not where the library keeps it.
QString loadErrorAdvice(const QString& error)
{
    static const QSet<int> fileOutOfReach = {
        -6,   // file not found
        -10,  // access denied
        -20,  // blocked by the page's own guard
        -300, // invalid URL
    };
    bool numeric = false;
    const int code = error.section(u' ', 0, 0).toInt(&numeric);
    return numeric && fileOutOfReach.contains(code) ? kNotInLibrary : kPageFailed;
}

// The text for a failed page build or bridge: the error's own when it is meant for the user.
QString shownError(const std::exception& error)
{
    if (const auto* forUser = dynamic_cast<const UserFacingError*>(&error);
        forUser && !forUser->message().isEmpty())
        return forUser->message();
    return kLoadFailedPrefix + kPageFailed;
}

// A page script whose page went away first (a newer article took the view) is dropped quietly.
QCoro::Task<> unlessPageGone(QCoro::Task<> script)
{
    try {
        co_await std::move(script);
    } catch (const ReaderScriptCancelled&) {
    }
}

void logPageConsole(const QString& level, const QString& message)
{
    if (level.contains(u"error"_s))
        UnifiedLog::error(kWebTag, message);
    else if (level.contains(u"warn"_s))
        UnifiedLog::warn(kWebTag, message);
    else
        qDebug().noquote() << u"[ReaderWeb] "_s + message;
}

} // namespace

ReaderBridgeHooks ReaderScreen::makeHooks(quint64 token)
{
    QPointer<ReaderScreen> self(this);
    ReaderBridgeHooks hooks;
    hooks.console = logPageConsole;
    hooks.error = [self, token](const QString& error) {
        UnifiedLog::error(kWebTag, u"main frame load failed: "_s + error);
        if (live(self) && token == self->pageToken_)
            self->showError(kLoadFailedPrefix + loadErrorAdvice(error));
    };
    hooks.pageFinished = [self, token] {
        if (live(self))
            self->onPageFinished(token);
    };
    hooks.pageGone = [self, token] {
        // A crashed or killed page is built again, at the place the reader had reached.
        if (!live(self) || token != self->pageToken_ || self->disposing_)
            return;
        self->progress_->reopenAtProgress();
        self->retryPageLoad();
    };
    hooks.message = [self, token](const QString& text) {
        if (live(self) && token == self->pageToken_)
            self->onWebMessage(text);
    };
    return hooks;
}

void ReaderScreen::showError(const QString& message)
{
    loading_ = false;
    error_ = message;
    rebuild();
}

QCoro::Task<> ReaderScreen::prepareReader()
{
    const quint64 token = ++pageToken_;
    const QString title = config_.article.title;
    ArticlePageRequest request{.article = currentArticle(),
                               .options = appearance_->options(),
                               .restorePercent = progress_->restorePercent(),
                               .openedAtAnchor = config_.anchorPercent.has_value(),
                               .translateEntry = tools_.translation->translateEntryNow()};

    PreparedArticlePage page;
    try {
        QCoro::Task<PreparedArticlePage> building = builder_->prepare(std::move(request));
        page = co_await boundTo(this, std::move(building));
    } catch (const ArticlePageSuperseded&) {
        co_return;
    } catch (const UserFacingError& e) {
        if (!disposing_ && token == pageToken_)
            showError(e.message());
        co_return;
    } catch (const std::exception& e) {
        // The builder has logged it.
        if (!disposing_ && token == pageToken_)
            showError(shownError(e));
        co_return;
    }
    if (disposing_ || token != pageToken_)
        co_return;

    if (page.fellBackToSystemFont)
        appearance_->useSystemFont();
    prepared_ = page;
    watchPageLoad(token);

    QCoro::Task<> disposing = disposeBridge();
    co_await boundTo(this, std::move(disposing));
    if (disposing_ || token != pageToken_)
        co_return;

    std::unique_ptr<ReaderWebViewBridge> bridge;
    try {
        QCoro::Task<std::unique_ptr<ReaderWebViewBridge>> creating =
            services_.bridgeFactory(makeHooks(token), page.readAccessFolder, page.renderHtmlPath);
        bridge = co_await boundTo(this, std::move(creating));
    } catch (const std::exception& e) {
        logCaught(kTag, u"open reader failed for \""_s + title + u"\""_s);
        if (!disposing_ && token == pageToken_)
            showError(shownError(e));
        co_return;
    }
    // A newer build took over meanwhile: this page is dropped unseen.
    if (disposing_ || token != pageToken_)
        co_return;

    bridge_ = std::move(bridge);
    bridgeToken_ = token;
    installPageView();
    rebuild();
    if (page.needsTitleProbe)
        startDetached(tools_.translation->probeTranslateMissingTitle(page.articleFolder), kTag);
    // A document that takes the article in place hears its loadArticle right behind it, instead
    // of a round trip later.
    if (finishedToken_ == token || bridge_->takesInPlace())
        startDetached(startArticle(token), kTag);
}

void ReaderScreen::installPageView()
{
    QWidget* view = bridge_->buildView();
    pageView_ = view;
    if (!view)
        return;
    view->setParent(layers_.pageHost);
    layers_.pageHost->layout()->addWidget(view);
    view->show();
}

QCoro::Task<> ReaderScreen::disposeBridge()
{
    if (!bridge_)
        co_return;
    std::unique_ptr<ReaderWebViewBridge> old = std::move(bridge_);
    bridgeToken_ = 0;
    // The view is the bridge's: disposing takes it out of this screen (it may serve the next page).
    if (pageView_)
        pageView_->hide();
    pageView_.clear();
    QCoro::Task<> disposing = old->dispose();
    co_await std::move(disposing);
}

void ReaderScreen::onPageFinished(quint64 token)
{
    if (token != pageToken_)
        return;
    finishedToken_ = token;
    // The page may finish before the bridge that loads it has been handed over.
    if (bridgeToken_ != token)
        return;
    startDetached(startArticle(token), kTag);
}

QCoro::Task<> ReaderScreen::startArticle(quint64 token)
{
    if (progress_->articleStarted())
        co_return;
    progress_->setArticleStarted(true);
    const QString id = currentArticle().id;

    // A page built again after a failure reads them anew.
    QCoro::Task<Annotations> reading = firstAnnotations_ ? std::move(*firstAnnotations_) : readAnnotations();
    firstAnnotations_.reset();
    Annotations annotations = co_await boundTo(this, std::move(reading));
    if (annotations.articleId != id) {
        QCoro::Task<Annotations> again = readAnnotations();
        annotations = co_await boundTo(this, std::move(again));
    }
    if (disposing_ || token != pageToken_ || !bridge_)
        co_return;
    // The document could not take the article in place and loads its page instead: the end of
    // that load starts the article.
    const bool pageFinished = finishedToken_ == token;
    if (!pageFinished && !bridge_->takesInPlace()) {
        progress_->setArticleStarted(false);
        co_return;
    }
    highlights_->replace(std::move(annotations.highlights));
    tools_.notes->articleNotes().setNotes(std::move(annotations.notes));
    rebuild();

    nlohmann::ordered_json input = {{"articleId", utf8(id)},
                                    {"highlights", highlights_->list().size()},
                                    {"savedProgress", config_.article.readProgress},
                                    {"restored", progress_->restorePercent() > 0}};
    if (config_.anchorPercent)
        input["anchorPercent"] = *config_.anchorPercent;
    UnifiedLog::behavior(u"reader_open"_s, {.input = std::move(input)});

    const nlohmann::ordered_json pageOptions = readerPageOptions(
        effectiveOptions(), topInset_, bottomInset_, prepared_.fontsBaseUri, prepared_.customFontsDir);
    const QList<Highlight> shown =
        highlightsForMode(highlights_->list(), prepared_.translation.showingTranslation);
    const QString script =
        loadArticleScript(loadArticleArguments(pageOptions, shown, progress_->restorePercent(),
                                               tools_.notes->articleNotes().notes(), services_.clock->now()));
    try {
        QCoro::Task<> loading = bridge_->runJavaScript(script);
        co_await boundTo(this, std::move(loading));
    } catch (const ReaderScriptCancelled&) {
        // A newer page took over before this one had its article, or the document failed to
        // take it in place: its page is loaded instead, and the end of that load starts it again
        // (at once, should the load have ended while this attempt was on its way).
        if (disposing_ || token != pageToken_)
            co_return;
        progress_->setArticleStarted(false);
        if (!pageFinished && finishedToken_ == token)
            startDetached(startArticle(token), kTag);
        co_return;
    }
    if (disposing_ || token != pageToken_)
        co_return;

    loading_ = false;
    pageLoadTimer_.reset();
    UnifiedLog::info(kTag, u"article shown article="_s + id);
    // The reader of the article shown before has gone by now; what it held goes back to the system.
    releaseFreedMemorySoon();
    // A slow page that arrives after all replaces the offer to try again.
    if (error_ == kPageLoadTimeoutMessage)
        error_.reset();
    rebuild();
    progress_->pageLoaded();
    markQueryLater();
}

QCoro::Task<ReaderScreen::Annotations> ReaderScreen::readAnnotations()
{
    // Both asked for before either is awaited, so they wait in the database's queue together.
    AnnotationStore& annotationStore = *services_.annotationStore;
    const QString id = currentArticle().id;
    QCoro::Task<QList<Highlight>> readingHighlights = annotationStore.highlightsOf(id);
    QCoro::Task<QList<ArticleNote>> readingNotes = annotationStore.articleNotesOf(id);
    Annotations annotations;
    annotations.articleId = id;
    annotations.highlights = co_await std::move(readingHighlights);
    annotations.notes = co_await std::move(readingNotes);
    co_return annotations;
}

void ReaderScreen::markQueryLater()
{
    const QString query = config_.initialSearchQuery.value_or(QString()).trimmed();
    if (query.isEmpty())
        return;
    QPointer<ReaderScreen> self(this);
    queryTimer_ = services_.clock->startTimer(kQueryMarkDelay, [self, query] {
        if (live(self))
            self->runPageScript(
                readerScriptCall(u"highlightAndScrollToQuery", ScriptJson::array({utf8(query)})));
    });
}

void ReaderScreen::runPageScript(const QString& script)
{
    if (!bridge_)
        return;
    startDetached(unlessPageGone(bridge_->runJavaScript(script)), kTag);
}

QCoro::Task<> ReaderScreen::restartPage()
{
    loading_ = true;
    error_.reset();
    finishedToken_ = 0;
    progress_->restartPage();
    rebuild();
    QCoro::Task<> preparing = prepareReader();
    co_await std::move(preparing);
}

QCoro::Task<> ReaderScreen::reloadArticleContent()
{
    QCoro::Task<std::optional<Article>> reading = services_.repository->byId(config_.article.id);
    const std::optional<Article> article = co_await boundTo(this, std::move(reading));
    if (!article || disposing_)
        co_return;
    UnifiedLog::behavior(u"reader_content_reloaded"_s,
                         {.input = nlohmann::ordered_json{{"articleId", utf8(article->id)}}});
    progress_->reloadArticle(*article);
    loading_ = true;
    error_.reset();
    finishedToken_ = 0;
    rebuild();
    QCoro::Task<> preparing = prepareReader();
    co_await std::move(preparing);
}

QCoro::Task<> ReaderScreen::pushOptionsToWebView()
{
    if (!bridge_)
        co_return;
    ReaderWebViewBridge* bridge = bridge_.get();
    const ReaderOptions effective = effectiveOptions();
    QCoro::Task<> painting = bridge->setBackgroundColor(effective.skin().background());
    co_await boundTo(this, std::move(painting));
    if (disposing_ || bridge_.get() != bridge)
        co_return;

    const nlohmann::ordered_json pageOptions = readerPageOptions(
        effectiveOptions(), topInset_, bottomInset_, prepared_.fontsBaseUri, prepared_.customFontsDir);
    const QString script = readerScriptCall(u"applyOptions", ScriptJson::array({pageOptions}));
    QCoro::Task<> applying = unlessPageGone(bridge->runJavaScript(script));
    co_await boundTo(this, std::move(applying));
    if (disposing_ || bridge_.get() != bridge || !tools_.find->searching())
        co_return;
    QCoro::Task<> refreshing = unlessPageGone(bridge->runJavaScript(u"window.readerSearch.refresh();"_s));
    co_await std::move(refreshing);
}

QCoro::Task<> ReaderScreen::refreshAnnotationsFromRepo()
{
    QSet<QString> before;
    for (const Highlight& highlight : highlights_->list())
        before.insert(highlight.id);
    // What was read for the first page may be older than this change.
    firstAnnotations_.reset();

    QCoro::Task<Annotations> reading = readAnnotations();
    Annotations annotations = co_await boundTo(this, std::move(reading));
    if (disposing_)
        co_return;
    highlights_->replace(std::move(annotations.highlights));
    tools_.notes->articleNotes().setNotes(std::move(annotations.notes));
    rebuild();

    for (const Highlight& highlight : highlights_->list())
        before.remove(highlight.id);
    for (const QString& gone : std::as_const(before))
        runPageScript(readerScriptCall(u"removeHighlight", ScriptJson::array({utf8(gone)})));

    // The page carries only the highlights of the text it shows.
    const QDateTime now = services_.clock->now();
    for (const Highlight& highlight :
         highlightsForMode(highlights_->list(), prepared_.translation.showingTranslation)) {
        const nlohmann::ordered_json kernel = highlightToKernelJson(highlight, now);
        runPageScript(readerScriptCall(
            u"addHighlight",
            ScriptJson::array({kernel["id"], kernel["type"], kernel["color"], kernel["startPos"],
                               kernel["endPos"], kernel["note"], kernel["text"], kernel["prefix"],
                               kernel["suffix"], kernel["origin"]})));
        runPageScript(
            readerScriptCall(u"setHighlightNotes", ScriptJson::array({kernel["id"], kernel["notes"]})));
    }
    tools_.notes->articleNotes().syncArticleNotesToWebView();
}
