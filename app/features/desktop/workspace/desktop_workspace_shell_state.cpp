#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"

#include "account/src/async/background_work.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/core/platform/freed_memory.h"
#include "app/core/startup_ready.h"
#include "app/features/library/article_repository.h"
#include "app/features/thoughts/thoughts_badge.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool containsId(const QList<Article>& articles, const QString& id)
{
    return std::any_of(articles.cbegin(), articles.cend(), [&id](const Article& a) { return a.id == id; });
}

} // namespace

DesktopWorkspaceShellState::DesktopWorkspaceShellState(DesktopWorkspaceDeps deps, DesktopLayoutMode mode,
                                                       QObject* parent)
    : QObject(parent)
    , deps_(std::move(deps))
    , columns_(std::make_unique<DesktopWorkspaceColumns>(*this, mode))
    , selection_(std::make_unique<DesktopWorkspaceSelection>(*this))
    , actions_(std::make_unique<DesktopWorkspaceActions>(*this))
    , search_(std::make_unique<DesktopWorkspaceFullTextSearch>(*this))
    , reloads_(std::make_unique<DesktopWorkspaceReloads>(*this))
    , saves_(std::make_unique<DesktopWorkspaceSaves>(*this))
{
    connect(columns_.get(), &DesktopWorkspaceColumns::changed, this, &DesktopWorkspaceShellState::changed);
    connect(selection_.get(), &DesktopWorkspaceSelection::changed, this,
            &DesktopWorkspaceShellState::changed);
    connect(saves_.get(), &DesktopWorkspaceSaves::changed, this, &DesktopWorkspaceShellState::changed);
    connect(search_.get(), &DesktopWorkspaceFullTextSearch::resultsArrived, this, [this] {
        refreshListed();
        Q_EMIT changed();
    });
}

DesktopWorkspaceShellState::~DesktopWorkspaceShellState() = default;

void DesktopWorkspaceShellState::start(StartupReady* startupReady)
{
    if (started_)
        return;
    started_ = true;
    changes_.emplace(deps_.repository->store(),
                     [this](const LibraryChange& change) { followChange(change); });
    deps_.saveBus->listen(this, [this](const SaveEvent& event) { handleSaveEvent(event); });

    QPointer<StartupReady> ready = startupReady;
    runDesktopWorkspaceTask(
        [](QPointer<StartupReady> ready, DesktopWorkspaceShellState* state) -> QCoro::Task<> {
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
        logCaught(kDesktopWorkspaceErrorZone, u"the first article was not opened ahead of the library: "_s,
                  {.level = LogLevel::Warn});
        co_return;
    }
    // What the first load would select without a choice of the user's: all articles, unfiltered.
    const bool unchosen = loading_ && !selectedId() && !reloads_->choicePending() &&
                          section_ == DesktopNavSection::all && query_.isEmpty();
    if (!first || !unchosen)
        co_return;
    openedAhead_ = std::move(first);
    selection_->setSelectedQuietly(openedAhead_->id);
    Q_EMIT changed();
}

std::optional<Article> DesktopWorkspaceShellState::selectedArticle() const
{
    const std::optional<QString>& id = selectedId();
    if (!id)
        return std::nullopt;
    for (const Article& article : articles()) {
        if (article.id == *id)
            return article;
    }
    if (openedAhead_ && openedAhead_->id == *id)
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
    return reloads_->reload(navigation, std::move(requestedId));
}

void DesktopWorkspaceShellState::startReload(bool navigation, std::optional<QString> requestedId)
{
    runDesktopWorkspaceTask(reload(navigation, std::move(requestedId)));
}

void DesktopWorkspaceShellState::setRecycleBinCount(int count)
{
    if (count == recycleBinCount_)
        return;
    recycleBinCount_ = count;
    Q_EMIT changed();
}

QCoro::Task<> DesktopWorkspaceShellState::readLibrary(quint64 generation)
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
        reloads_->recountRecycleBin();
        return;
    }
    if (!change.rowOnly) {
        startReload();
        return;
    }
    reloads_->followRow(*change.rowOnly);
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
    search_->replaceRow(article);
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
    for (const Article& article : reloads_->takeChangedRows())
        patched = replaceRow(article) || patched;
    // A search typed while the view was being worked out, or rows changed since the read.
    if (query_ != derivedFor || patched)
        rederive();
    else
        refreshListed();

    const bool navigation = reloads_->takeNavigation(generation);
    const std::optional<QString> requested = reloads_->takeRequest(generation);
    if (requested && isListed(*requested))
        selection_->setSelectedQuietly(*requested);
    else
        selection_->setSelectedQuietly(
            resolveSelectedAfterReload(selectedId(), articles(), navigation, listedArticles()));
    loading_ = false;
    Q_EMIT changed();
    // The lists just replaced held every article of the library.
    releaseFreedMemorySoon();
    // The library changed: the full-text hits are read again at once.
    if (!query_.trimmed().isEmpty())
        search_->searchNow(query_);
}

void DesktopWorkspaceShellState::rederive()
{
    visible_ = filter_->visible(section_, collectionArticleIds_, query_);
    refreshListed();
}

QList<Article> DesktopWorkspaceShellState::listedArticles() const
{
    const QList<ArticleSearchResult>& hits = search_->hits();
    if (hits.isEmpty())
        return visible_;
    QList<Article> listed = visible_;
    listed.reserve(visible_.size() + hits.size());
    for (const ArticleSearchResult& hit : hits)
        listed.append(hit.article);
    return listed;
}

void DesktopWorkspaceShellState::refreshListed()
{
    search_->setVisible(visible_);
    selection_->dropUnlisted();
}

bool DesktopWorkspaceShellState::isListed(const QString& id) const
{
    const QList<ArticleSearchResult>& hits = search_->hits();
    return containsId(visible_, id) ||
           std::any_of(hits.cbegin(), hits.cend(),
                       [&id](const ArticleSearchResult& hit) { return hit.article.id == id; });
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
    selection_->setSelectedQuietly(id);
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
        reloads_->requestOfRunning(article.id);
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
    reloads_->forgetRequest();
    selection_->clearMultiSelection();
    showListForArticle(article.id);
    Q_EMIT changed();
}

void DesktopWorkspaceShellState::setQuery(const QString& query)
{
    if (query == query_)
        return;
    query_ = query;
    // First: a blank query drops the hits before the rows are listed again.
    search_->schedule(query_);
    rederive();
    Q_EMIT changed();
}

void DesktopWorkspaceShellState::forgetRequestedArticle()
{
    reloads_->forgetRequest();
}

void DesktopWorkspaceShellState::handleSaveEvent(const SaveEvent& event)
{
    saves_->follow(event);
}

void DesktopWorkspaceShellState::showToast(const QString& text) const
{
    deps_.toast(context_, text);
}

void DesktopWorkspaceShellState::showFailureToast(const QString& text) const
{
    deps_.failureToast(context_, text);
}
