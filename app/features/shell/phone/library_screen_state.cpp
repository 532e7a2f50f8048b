/*
 * Holds the article list behind the phone library and turns library changes, save events and taps
 * into a new view of it. start() subscribes and then loads; load() replaces articles_, names and
 * counts together and ends in recompose(), which rebuilds view_ and emits changed. Save events
 * edit pendingUrls_ and go through the same recompose(). Awaits inside a load are bound to this
 * object, and OwnerGone passes straight through because its members can't be touched after that.
 * Toasts, sheets and save events need a live context_.
 */
#include "app/features/shell/phone/library_screen_state.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "app/core/startup_ready.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/inbox/inbox_service.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/collections/collection_membership_sheet.h"
#include "app/features/library/widgets/add_article_sheet.h"
#include "app/features/library/widgets/article_delete_sheet.h"
#include "app/features/shell/phone/capture_fallback_sheet.h"
#include "app/features/sync/sync_gateway.h"
#include "app/ui/app_toast.h"

#include <QTimer>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {

const QString kLibraryTag = u"LibraryScreen"_s;

nlohmann::ordered_json libraryLogInput(std::initializer_list<std::pair<const char*, QString>> fields)
{
    nlohmann::ordered_json input = nlohmann::ordered_json::object();
    for (const auto& [key, value] : fields)
        input[key] = value.toStdString();
    return input;
}

} // namespace

// Runs in the constructor's initializer list, so a missing service stops construction and the code
// below uses these pointers without null tests. The exception names only the first missing part.
LibraryScreenDeps LibraryScreenDeps::checked() const
{
    const auto require = [](bool given, const char* part) {
        if (!given)
            throw std::invalid_argument(std::string("the library screen needs its ") + part);
    };
    require(repository != nullptr, "repository");
    require(collections != nullptr, "collections");
    require(annotationStore != nullptr, "annotation store");
    require(recycleBin != nullptr, "recycle bin");
    require(saveBus != nullptr, "save bus");
    require(theme != nullptr, "paper theme");
    require(toast != nullptr, "toast");
    require(clock != nullptr, "clock");
    return *this;
}

LibraryScreenState::LibraryScreenState(LibraryScreenDeps deps, QObject* parent)
    : QObject(parent)
    , deps_(deps.checked())
{}

LibraryScreenState::~LibraryScreenState() = default;

void LibraryScreenState::start(StartupReady* startupReady)
{
    deps_.saveBus->listen(this, [this](const SaveEvent& event) { handleSaveEvent(event); });
    // Subscribed before the first load, so a change that arrives during that load starts a newer
    // one instead of being missed.
    changes_.emplace(deps_.repository->store(), [this](const LibraryChange&) { startReload(); });
    if (deps_.settings)
        connect(deps_.settings, &Notifier::changed, this, &LibraryScreenState::recompose);
    QPointer<StartupReady> ready = startupReady;
    // The lambda takes its values as parameters because those are copied into the coroutine frame;
    // captures would die with the temporary lambda while the coroutine is still suspended.
    startDetached(
        [](QPointer<StartupReady> ready, LibraryScreenState* state) -> QCoro::Task<> {
            if (ready && !ready->isReady()) {
                QCoro::Task<bool> waiting = ready->wait();
                const bool done = co_await boundTo(state, std::move(waiting));
                if (!done)
                    UnifiedLog::warn(kLibraryTag, u"startup ready failed: the shell went away"_s);
            }
            QCoro::Task<> loading = state->reload();
            co_await std::move(loading);
        }(ready, this),
        kLibraryTag);
}

// A stale row carries an index into articles_, not an article. The index stays valid because
// load() swaps articles_ and rebuilds view_ without suspending in between.
std::optional<Article> LibraryScreenState::staleArticle() const
{
    for (const LibraryRow& row : view_.rows) {
        if (row.kind == LibraryRow::Kind::stale)
            return articles_[row.index];
    }
    return std::nullopt;
}

QList<Article> LibraryScreenState::selectedArticles() const
{
    QList<Article> selected;
    for (const Article& article : view_.visible) {
        if (selection_.contains(article.id))
            selected.append(article);
    }
    return selected;
}

bool LibraryScreenState::allVisibleSelected() const
{
    // Without this test the loop would find nothing unselected in an empty list and the answer
    // would be true.
    if (view_.visible.isEmpty())
        return false;
    for (const Article& article : view_.visible) {
        if (!selection_.contains(article.id))
            return false;
    }
    return true;
}

void LibraryScreenState::setFilter(LibraryFilter filter)
{
    if (filter_ == filter)
        return;
    filter_ = filter;
    recompose();
}

void LibraryScreenState::recompose()
{
    const bool staleOn = !deps_.settings || deps_.settings->state().staleSalvageEnabled;
    // Picked before the list is composed, because composeLibraryList takes the result as an input.
    stale_ = staleOn ? pickStalestArticle(articles_, deps_.clock->now()) : std::nullopt;
    view_ = composeLibraryList(articles_, filter_, pendingUrls_, stale_);
    Q_EMIT changed();
    // A new set of visible articles can change what selectedArticles() and allVisibleSelected()
    // return, even when selection_ itself is the same.
    if (multiSelect_)
        Q_EMIT selectionChanged();
}

void LibraryScreenState::startReload()
{
    startDetached(reload(), kLibraryTag);
}

QCoro::Task<> LibraryScreenState::reload()
{
    QCoro::Task<> loading = load();
    co_await std::move(loading);
}

QCoro::Task<> LibraryScreenState::load()
{
    // The number is this load's place in the start order and is compared again after the awaits.
    // With loads 1 and 2 running, load 1 is dropped whether it ends before or after load 2.
    const quint64 generation = ++loadsStarted_;
    ++loadsRunning_;
    QList<Article> articles;
    QHash<QString, QString> names;
    bool failed = false;
    try {
        QCoro::Task<QList<Article>> listing =
            deps_.listArticles ? deps_.listArticles() : deps_.repository->list();
        articles = co_await boundTo(this, std::move(listing));
    } catch (const OwnerGone&) {
        // Handled ahead of std::exception so that a vanished owner is never taken for a failed
        // listing, which would go on to write members.
        throw;
    } catch (const std::exception&) {
        logCaught(kLibraryTag, u"list load failed: "_s, {.level = LogLevel::Warn});
        failed = true;
    }
    if (!failed) {
        QStringList ids;
        ids.reserve(articles.size());
        for (const Article& article : std::as_const(articles))
            ids.append(article.id);
        try {
            QCoro::Task<QHash<QString, QString>> naming =
                deps_.collections->primaryCollectionNames(std::move(ids));
            names = co_await boundTo(this, std::move(naming));
        } catch (const OwnerGone&) {
            throw;
        } catch (const std::exception&) {
            // A failure here doesn't fail the load: names stays empty and the articles are still
            // shown.
            logCaught(kLibraryTag, u"collections load failed: "_s, {.level = LogLevel::Warn});
        }
    }
    --loadsRunning_;
    // Only the newest load shows: an older one that ends late would bring back a past library.
    if (generation != loadsStarted_) {
        // A dropped load signals only when no other is running, so that readers of loadsRunning()
        // learn it has reached zero. With load 3 stored while 1 and 2 still run, the end of 1 is
        // silent and the end of 2 signals.
        if (loadsRunning_ == 0)
            Q_EMIT changed();
        co_return;
    }
    loadStored_ = generation;
    if (failed) {
        // Articles, names and counts from an earlier good load are kept.
        loadFailed_ = true;
        Q_EMIT changed();
        co_return;
    }
    loadFailed_ = false;
    loaded_ = true;
    // A pending URL goes once an article with exactly that URL has arrived. Doing this before
    // recompose() lets one rebuild drop the pending entry and add the article.
    if (!pendingUrls_.isEmpty()) {
        QSet<QString> urls;
        for (const Article& article : std::as_const(articles))
            urls.insert(article.url);
        pendingUrls_.removeIf([&urls](const QString& url) { return urls.contains(url); });
    }
    articles_ = std::move(articles);
    collectionNames_ = std::move(names);
    counts_ = countLibrary(articles_);
    // A selected article that left the library is no longer selected.
    if (multiSelect_) {
        QSet<QString> live;
        for (const Article& article : std::as_const(articles_))
            live.insert(article.id);
        selection_.intersect(live);
    }
    recompose();
}

void LibraryScreenState::reloadAfterReader()
{
    if (!context_)
        return;
    startReload();
    // With this as the timer's context object, the second reload is cancelled if the state is
    // destroyed first.
    QTimer::singleShot(300, this, [this] {
        if (context_)
            startReload();
    });
}

void LibraryScreenState::showToast(const QString& text, bool failure)
{
    if (!context_)
        return;
    ToastOptions options;
    options.duration = std::chrono::milliseconds(kToastMs);
    deps_.toast->show(context_, text, failure ? failureToastOptions(options) : options);
}

void LibraryScreenState::showFailureToast(const QString& text)
{
    showToast(text, true);
}

void LibraryScreenState::logFailure(const QString& message)
{
    logCaught(kLibraryTag, message);
}

// Multi-select ---------------------------------------------------------------------------------

void LibraryScreenState::enterMultiSelect(const QString& articleId)
{
    multiSelect_ = true;
    selection_ = {articleId};
    Q_EMIT changed();
    Q_EMIT selectionChanged();
    showToast(u"已进入多选，点击卡片继续添加"_s);
}

void LibraryScreenState::exitMultiSelect()
{
    if (!multiSelect_)
        return;
    multiSelect_ = false;
    selection_.clear();
    Q_EMIT changed();
    Q_EMIT selectionChanged();
}

void LibraryScreenState::toggleSelection(const QString& articleId)
{
    // QSet::remove returns false when the id was absent, and only then is it added. Removing the
    // last id leaves multi-select on.
    if (!selection_.remove(articleId))
        selection_.insert(articleId);
    Q_EMIT changed();
    Q_EMIT selectionChanged();
}

// Adding covers only the visible articles, but clearing empties the whole selection. With a and b
// visible and a and c selected, the first call gives a, b, c and the second gives none.
void LibraryScreenState::toggleSelectAll()
{
    if (allVisibleSelected()) {
        selection_.clear();
    } else {
        for (const Article& article : std::as_const(view_.visible))
            selection_.insert(article.id);
    }
    Q_EMIT changed();
    Q_EMIT selectionChanged();
}

// Save progress --------------------------------------------------------------------------------

void LibraryScreenState::handleSaveEvent(const SaveEvent& event)
{
    if (!context_)
        return;
    switch (event.phase) {
    case SavePhase::Parsing:
        savesSeenStarting_.insert(event.url);
        if (!pendingUrls_.contains(event.url))
            pendingUrls_.append(event.url);
        if (filter_ == LibraryFilter::reading || filter_ == LibraryFilter::read ||
            filter_ == LibraryFilter::starred) {
            UnifiedLog::behavior(
                u"library_filter_auto_switch"_s,
                {.input = libraryLogInput({{"from", libraryFilterName(filter_)},
                                           {"to", libraryFilterName(LibraryFilter::unread)}})});
            // Set directly instead of through setFilter(), so that the one recompose() below
            // covers both the new filter and the pending URL.
            filter_ = LibraryFilter::unread;
        }
        recompose();
        return;
    case SavePhase::Done: {
        const bool startedHere = savesSeenStarting_.remove(event.url);
        // The list reloads on the change this save announced; the bus tells only its progress.
        if (pendingUrls_.removeAll(event.url) > 0)
            recompose();
        Q_EMIT revealNewest();
        // The first match wins: a restored article gets its own toast even without contentPath,
        // other articles without contentPath get the capture prompt, and the plain saved toast is
        // left for saves whose start was seen here.
        if (event.restored)
            showToast(u"已在回收站找到，已恢复原文与划线"_s);
        else if (event.article && !event.article->contentPath)
            startDetached(promptCaptureFallback(*event.article, u"save"_s), kLibraryTag);
        else if (startedHere)
            showToast(u"已存进手机"_s);
        return;
    }
    case SavePhase::Failed:
        savesSeenStarting_.remove(event.url);
        if (pendingUrls_.removeAll(event.url) > 0)
            recompose();
        showFailureToast(u"保存失败，请稍后重试"_s);
        return;
    case SavePhase::Duplicate:
        showToast(duplicateToastText(event.article));
        return;
    }
}

QCoro::Task<> LibraryScreenState::promptCaptureFallback(Article article, QString surface)
{
    if (capturePrompt_) {
        showFailureToast(u"链接已存，正文抓取失败"_s);
        co_return;
    }
    // Stays set while the sheet is open and on through openOriginal, so another article that
    // arrives meanwhile gets only the failure toast.
    capturePrompt_ = true;
    try {
        UnifiedLog::behavior(u"capture_prompt_shown"_s,
                             {.input = libraryLogInput({{"id", article.id}, {"surface", surface}})});
        QCoro::Task<bool> asking = showCaptureFallbackSheet(context_, article);
        const bool accepted = co_await boundTo(this, std::move(asking));
        // The widget can disappear while the sheet is open, so context_ is tested again before it
        // is used.
        if (!accepted || !context_) {
            capturePrompt_ = false;
            co_return;
        }
        UnifiedLog::behavior(u"capture_fallback_accepted"_s,
                             {.input = libraryLogInput({{"id", article.id}, {"surface", surface}})});
        if (deps_.openOriginal) {
            QCoro::Task<> browsing = deps_.openOriginal(context_, article, true);
            co_await boundTo(this, std::move(browsing));
        } else {
            showToast(u"内置浏览器即将推出"_s);
        }
        reloadAfterReader();
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        // Without this reset an exception would leave the flag set and block later prompts. The
        // OwnerGone branch skips it because the flag is gone with its object.
        capturePrompt_ = false;
        throw;
    }
    capturePrompt_ = false;
}

void LibraryScreenState::saveClipboardUrl(QString url)
{
    if (!deps_.inbox)
        return;
    // The offer is marked and cleared before the save starts, and a failed save doesn't put it
    // back.
    deps_.inbox->markClipboardHandled(url);
    deps_.inbox->clearClipboardUrl();
    // Takes the repository instead of this, so the save can run on after the screen state is
    // destroyed. A std::exception ends here in the log.
    startDetached(
        [](ArticleRepository* repository, QString url) -> QCoro::Task<> {
            try {
                QCoro::Task<Article> saving = repository->saveFromUrl(url);
                co_await std::move(saving);
            } catch (const std::exception&) {
                logCaught(kLibraryTag, u"clipboard save failed: "_s + url);
            }
        }(deps_.repository, url),
        kLibraryTag);
}

void LibraryScreenState::dismissClipboardUrl()
{
    if (!deps_.inbox)
        return;
    if (const std::optional<QString> offered = deps_.inbox->clipboardUrl()) {
        deps_.inbox->markClipboardHandled(*offered);
        deps_.inbox->clearClipboardUrl();
    }
}
