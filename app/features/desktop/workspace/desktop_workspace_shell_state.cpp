#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "app/core/platform/freed_memory.h"
#include "app/core/startup_ready.h"
#include "app/features/desktop/workspace/desktop_column_fit.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/sync/sync_gateway.h"
#include "app/features/thoughts/thoughts_badge.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Failures the workspace does not catch go where the application's error zone logs them.
const QString kErrorZoneTag = u"ContentOrlo"_s;
const QString kReloadTag = u"DesktopWorkspace"_s;

bool containsId(const QList<Article>& articles, const QString& id)
{
    return std::any_of(articles.cbegin(), articles.cend(), [&id](const Article& a) { return a.id == id; });
}

} // namespace

DesktopWorkspaceShellState::DesktopWorkspaceShellState(DesktopWorkspaceDeps deps, DesktopLayoutMode mode,
                                                       QObject* parent)
    : QObject(parent)
    , deps_(std::move(deps))
    , mode_(mode)
    , sidebarCollapsed_(mode != DesktopLayoutMode::ThreePane)
{}

DesktopWorkspaceShellState::~DesktopWorkspaceShellState()
{
    if (changeListener_ != 0)
        deps_.repository->store().removeChangeListener(changeListener_);
}

void DesktopWorkspaceShellState::start(StartupReady* startupReady)
{
    if (started_)
        return;
    started_ = true;
    changeListener_ = deps_.repository->store().addChangeListener(
        [this](const LibraryChange& change) { followChange(change); });
    connect(deps_.sync, &SyncGateway::stateChanged, this, [this] {
        if (deps_.sync->phase() == SyncGateway::Phase::Ok)
            startReload();
    });
    deps_.saveBus->listen(this, [this](const SaveEvent& event) { handleSaveEvent(event); });

    QPointer<StartupReady> ready = startupReady;
    runDetached([](QPointer<StartupReady> ready, DesktopWorkspaceShellState* state) -> QCoro::Task<> {
        if (ready) {
            QCoro::Task<bool> waiting = ready->wait();
            const bool started = co_await boundTo(state, std::move(waiting));
            // The shell went away before its start-up completed: there is nothing to load for.
            if (!started)
                co_return;
        }
        // A list of tens of thousands of rows takes a while: the reader need not wait for it, nor
        // its reads for that list's in the database's queue.
        QCoro::Task<> opening = state->openFirstAhead();
        co_await std::move(opening);
        co_await state->reload();
    }(ready, this));
}

QCoro::Task<> DesktopWorkspaceShellState::openFirstAhead()
{
    std::optional<Article> first;
    try {
        QCoro::Task<std::optional<Article>> reading = deps_.repository->firstListed();
        first = co_await boundTo(this, std::move(reading));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        // The first load selects it as before.
        logCaught(kErrorZoneTag, u"the first article was not opened ahead of the library: "_s,
                  {.level = LogLevel::Warn});
        co_return;
    }
    // What the first load would select without a choice of the user's: all articles, unfiltered.
    const bool unchosen = loading_ && !selectedId_ && !request_ && !navigationSince_ &&
                          section_ == DesktopNavSection::all && query_.isEmpty();
    if (!first || !unchosen)
        co_return;
    openedAhead_ = std::move(first);
    selectedId_ = openedAhead_->id;
    Q_EMIT changed();
}

std::optional<Article> DesktopWorkspaceShellState::selectedArticle() const
{
    if (!selectedId_)
        return std::nullopt;
    for (const Article& article : articles()) {
        if (article.id == *selectedId_)
            return article;
    }
    if (openedAhead_ && openedAhead_->id == *selectedId_)
        return openedAhead_;
    return std::nullopt;
}

std::optional<QString> DesktopWorkspaceShellState::currentCollectionName() const
{
    if (section_.kind() != DesktopNavKind::Collection || !section_.collectionId())
        return std::nullopt;
    for (const CollectionOverview& overview : collections_) {
        if (overview.collection.id == *section_.collectionId())
            return overview.collection.name;
    }
    return std::nullopt;
}

QCoro::Task<> DesktopWorkspaceShellState::reload(bool navigation, std::optional<QString> requestedId)
{
    // The reload that serves this call is the next to start: a running one may have read the
    // library before the change that asks for this one.
    const quint64 generation = reloadsStarted_ + 1;
    if (navigation && !navigationSince_)
        navigationSince_ = generation;
    if (requestedId)
        request_ = Request{*requestedId, generation};
    if (!nextReload_) {
        nextReload_ = std::make_shared<QPromise<void>>();
        nextReload_->start();
    }
    QFuture<void> served = nextReload_->future();
    if (!reloading_)
        runDetached(runReloads());
    const QPointer<DesktopWorkspaceShellState> self(this);
    co_await served;
    if (!self)
        throw OwnerGone();
}

void DesktopWorkspaceShellState::startReload(bool navigation, std::optional<QString> requestedId)
{
    runDetached(reload(navigation, std::move(requestedId)));
}

QCoro::Task<> DesktopWorkspaceShellState::runReloads()
{
    reloading_ = true;
    while (nextReload_) {
        // Calls from now on wait for the reload after this one. Should the state go, the promise
        // goes with this coroutine and its waiters resume to find the owner gone.
        const std::shared_ptr<QPromise<void>> serving = std::move(nextReload_);
        QElapsedTimer stopwatch;
        stopwatch.start();
        try {
            QCoro::Task<> running = reloadOnce(++reloadsStarted_);
            co_await std::move(running);
            UnifiedLog::info(kReloadTag, u"reload %1: %2 articles in %3 ms"_s.arg(reloadsStarted_)
                                             .arg(articles().size())
                                             .arg(stopwatch.elapsed()));
        } catch (const OwnerGone&) {
            throw;
        } catch (const std::exception&) {
            // The next change reads the library again; the list keeps what it shows.
            logCaught(kErrorZoneTag, u"workspace reload failed"_s);
        }
        serving->finish();
    }
    reloading_ = false;
    if (std::exchange(recountBin_, false))
        runDetached(recountRecycleBin());
}

QCoro::Task<> DesktopWorkspaceShellState::recountRecycleBin()
{
    QCoro::Task<int> counting = deps_.recycleBin->recycleBinCount();
    const int count = co_await boundTo(this, std::move(counting));
    // A reload started meanwhile reads it too, and recounts after itself when it may be older.
    if (reloading_ || count == recycleBinCount_)
        co_return;
    recycleBinCount_ = count;
    Q_EMIT changed();
}

QCoro::Task<> DesktopWorkspaceShellState::reloadOnce(quint64 generation)
{
    DesktopNavSection loadedFor = section_;
    // A copy: the state may be gone while it runs.
    const auto load = deps_.loadSnapshot;

    QCoro::Task<DesktopLibrarySnapshot> loading = load(loadedFor);
    DesktopLibrarySnapshot snapshot = co_await boundTo(this, std::move(loading));
    if (section_ != loadedFor)
        co_return;
    if (snapshot.collectionMissing) {
        // The shown collection is gone: all articles, at once and without log event.
        section_ = DesktopNavSection::all;
        collectionArticleIds_.clear();
        collectionDescription_.reset();
        loadedFor = section_;
    }

    const QString derivedFor = query_;
    QCoro::Task<DesktopLibraryView> deriving = deriveDesktopLibraryView(
        snapshot.filter, snapshot.counts, loadedFor, snapshot.collectionArticleIds, derivedFor);
    DesktopLibraryView view = co_await boundTo(this, std::move(deriving));
    if (section_ != loadedFor)
        co_return;
    applyReload(generation, std::move(snapshot), std::move(view), derivedFor);
}

void DesktopWorkspaceShellState::followChange(const LibraryChange& change)
{
    if (change.recycleBinOnly) {
        if (reloading_)
            recountBin_ = true;
        else
            runDetached(recountRecycleBin());
        return;
    }
    if (!change.rowOnly) {
        startReload();
        return;
    }
    if (reloading_)
        changedRows_.insert(change.rowOnly->id, *change.rowOnly);
    if (!replaceRow(*change.rowOnly))
        return;
    rederive();
    Q_EMIT changed();
}

bool DesktopWorkspaceShellState::replaceRow(const Article& article)
{
    const std::optional<qsizetype> row = filter_->rowToReplace(article);
    if (!row)
        return false;
    // The list of all articles shares the filter's rows: let go of it first, or the change would
    // copy every row.
    visible_.clear();
    filter_->replace(*row, article);
    counts_ = countDesktopArticles(filter_->articles());
    for (ArticleSearchResult& result : searchResults_) {
        if (result.article.id == article.id)
            result.article = article;
    }
    return true;
}

void DesktopWorkspaceShellState::applyReload(quint64 generation, DesktopLibrarySnapshot snapshot,
                                             DesktopLibraryView view, const QString& derivedFor)
{
    openedAhead_.reset();
    collections_ = std::move(snapshot.collections);
    collectionArticleIds_ = std::move(snapshot.collectionArticleIds);
    collectionDescription_ = std::move(snapshot.collectionDescription);
    recycleBinCount_ = snapshot.recycleBinCount;
    counts_ = view.counts;
    // The lists replaced here hold every article of the library: freeing them is no work for the
    // UI thread.
    releaseInBackground(std::exchange(filter_, std::move(view.filter)),
                        std::exchange(visible_, std::move(view.visible)),
                        std::exchange(primaryCollectionNames_, std::move(snapshot.primaryCollectionNames)));
    // The rows this read found are the filter's now.
    snapshot.articles.clear();
    bool patched = false;
    for (const Article& article : std::as_const(changedRows_))
        patched = replaceRow(article) || patched;
    changedRows_.clear();
    // A search typed while the view was being worked out, or rows changed since the read.
    if (query_ != derivedFor || patched)
        rederive();
    else
        refreshListed();

    const bool navigation = navigationSince_ && *navigationSince_ <= generation;
    if (navigation)
        navigationSince_.reset();
    std::optional<Request> request;
    if (request_ && request_->since <= generation) {
        request = request_;
        request_.reset();
    }
    if (request && isListed(request->id))
        selectedId_ = request->id;
    else
        selectedId_ = resolveSelectedAfterReload(selectedId_, articles(), navigation, listedArticles());
    loading_ = false;
    Q_EMIT changed();
    // The lists just replaced held every article of the library.
    releaseFreedMemorySoon();
    // The library changed: the full-text hits are read again at once.
    if (!query_.trimmed().isEmpty())
        runDetached(runFullTextSearch(++searchGeneration_, query_.trimmed()));
}

void DesktopWorkspaceShellState::rederive()
{
    visible_ = filter_->visible(section_, collectionArticleIds_, query_);
    refreshListed();
}

bool DesktopWorkspaceShellState::isListed(const QString& id) const
{
    return containsId(visible_, id) ||
           std::any_of(fullTextHits_.cbegin(), fullTextHits_.cend(),
                       [&id](const ArticleSearchResult& hit) { return hit.article.id == id; });
}

bool DesktopWorkspaceShellState::isLoaded(const QString& id) const
{
    return containsId(articles(), id);
}

void DesktopWorkspaceShellState::selectSection(const DesktopNavSection& section)
{
    if (section == DesktopNavSection::thoughts && deps_.thoughtsBadge)
        deps_.thoughtsBadge->markSeen();
    UnifiedLog::behavior(
        u"desktop_section_selected"_s,
        {.input = nlohmann::ordered_json{{"kind", desktopNavKindWireName(section.kind()).toStdString()}}});
    setSectionQuietly(section);
    startReload(section.isLibraryView());
}

void DesktopWorkspaceShellState::setSectionQuietly(const DesktopNavSection& section)
{
    section_ = section;
    if (section.kind() != DesktopNavKind::Collection) {
        collectionArticleIds_.clear();
        collectionDescription_.reset();
    }
    rederive();
    Q_EMIT changed();
}

void DesktopWorkspaceShellState::showListForArticle(const QString& id)
{
    if (!section_.isLibraryView()) {
        section_ = DesktopNavSection::all;
        collectionArticleIds_.clear();
        collectionDescription_.reset();
        rederive();
    }
    selectedId_ = id;
}

void DesktopWorkspaceShellState::openArticleById(const QString& id)
{
    showListForArticle(id);
    Q_EMIT changed();
    startReload(false, id);
}

void DesktopWorkspaceShellState::openArticle(const Article& article)
{
    const QList<Article>& loaded = articles();
    const auto held = std::find_if(loaded.cbegin(), loaded.cend(),
                                   [&article](const Article& a) { return a.id == article.id; });
    if (loading_ && started_) {
        // The first read of the library, running or waiting for the start-up, brings it along.
        showListForArticle(article.id);
        request_ = Request{article.id, reloadsStarted_};
        Q_EMIT changed();
        return;
    }
    // Reading the whole library again costs seconds and tens of megabytes at tens of thousands of
    // articles; it is needed only when the list does not hold this version of the article.
    if (loading_ || held == loaded.cend() || *held != article) {
        openArticleById(article.id);
        return;
    }
    // Like a click on its row: a selection asked of a running reload, or of several rows, ends.
    request_.reset();
    multiSelection_.clear();
    showListForArticle(article.id);
    Q_EMIT changed();
}

void DesktopWorkspaceShellState::setQuery(const QString& query)
{
    if (query == query_)
        return;
    query_ = query;
    rederive();
    scheduleFullTextSearch();
    Q_EMIT changed();
}

void DesktopWorkspaceShellState::select(const QString& id)
{
    // The user's choice outranks a selection that a running reload was asked for.
    request_.reset();
    if (selectedId_ == id && multiSelection_.isEmpty())
        return;
    selectedId_ = id;
    multiSelection_.clear();
    Q_EMIT changed();
}

void DesktopWorkspaceShellState::moveSelection(int step)
{
    if (!section_.isLibraryView())
        return;
    const std::optional<QString> target = nextSelectionAfterMove(listedArticles(), selectedId_, step);
    if (target && target != selectedId_)
        select(*target);
}

void DesktopWorkspaceShellState::commitSearchSelection()
{
    const QList<Article> listed = listedArticles();
    if (!section_.isLibraryView() || listed.isEmpty())
        return;
    if (!selectedId_ || !isListed(*selectedId_))
        select(listed.first().id);
}

void DesktopWorkspaceShellState::setLayoutMode(DesktopLayoutMode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    if (mode == DesktopLayoutMode::ThreePane)
        sidebarCollapsed_ = false;
    else if (mode == DesktopLayoutMode::TwoPane)
        // Without a list pane the sidebar is the only navigation.
        sidebarCollapsed_ = section_.isLibraryView();
    fitColumns();
    Q_EMIT changed();
}

void DesktopWorkspaceShellState::toggleSidebar()
{
    sidebarCollapsed_ = !sidebarCollapsed_;
    if (!sidebarCollapsed_ && inspectorShown() && !readerFits(true, false, true)) {
        // The latest choice wins: the sidebar asked for stays, the inspector goes.
        setInspectorOpen(false);
        return;
    }
    Q_EMIT changed();
}

void DesktopWorkspaceShellState::setInspectorOpen(bool open)
{
    if (open == inspectorOpen_)
        return;
    inspectorOpen_ = open;
    if (inspectorShown() && !sidebarCollapsed_ && !readerFits(true, true, true))
        sidebarCollapsed_ = true;
    Q_EMIT changed();
    UnifiedLog::behavior(u"desktop_inspector_toggled"_s, {.input = nlohmann::ordered_json{{"open", open}}});
}

void DesktopWorkspaceShellState::setAvailableWidth(int width)
{
    if (width == availableWidth_)
        return;
    const bool sidebarBefore = sidebarCollapsed_;
    const bool listBefore = listPaneShown();
    const int inspectorBefore = inspectorShown() ? inspectorWidth() : 0;
    availableWidth_ = width;
    fitColumns();
    if (sidebarBefore != sidebarCollapsed_ || listBefore != listPaneShown() ||
        inspectorBefore != (inspectorShown() ? inspectorWidth() : 0))
        Q_EMIT changed();
}

bool DesktopWorkspaceShellState::inspectorShown() const
{
    if (!inspectorOpen_ || !section_.isLibraryView() || !deps_.screens || !deps_.screens->inspector)
        return false;
    const std::optional<Article> selected = selectedArticle();
    return selected && selected->contentPath;
}

bool DesktopWorkspaceShellState::listPaneShown() const
{
    return !inspectorShown() || readerFits(!sidebarCollapsed_, true, true);
}

int DesktopWorkspaceShellState::inspectorWidth() const
{
    if (availableWidth_ <= 0)
        return kDesktopInspectorWidth;
    return desktopInspectorWidth(availableWidth_, !sidebarCollapsed_, listPaneShown());
}

bool DesktopWorkspaceShellState::readerFits(bool sidebar, bool listPane, bool inspector) const
{
    return availableWidth_ <= 0 || desktopReaderFits(availableWidth_, sidebar, listPane, inspector);
}

void DesktopWorkspaceShellState::fitColumns()
{
    if (inspectorShown() && !sidebarCollapsed_ && !readerFits(true, false, true))
        sidebarCollapsed_ = true;
}

void DesktopWorkspaceShellState::toggleInspectorForSelection()
{
    if (selectedId_)
        setInspectorOpen(!inspectorOpen_);
}

void DesktopWorkspaceShellState::showToast(const QString& text) const
{
    deps_.toast(context_, text);
}

void DesktopWorkspaceShellState::showFailureToast(const QString& text) const
{
    deps_.failureToast(context_, text);
}

void DesktopWorkspaceShellState::runDetached(QCoro::Task<> task)
{
    startDetached(std::move(task), kErrorZoneTag);
}
