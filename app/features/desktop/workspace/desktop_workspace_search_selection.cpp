// The workspace's full-text hits of the article search below the filter's matches, and the rows
// listed with them.

#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"
#include "app/features/library/library_search.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kSelectionTag = u"DesktopWorkspace"_s;

} // namespace

// The filter's matches come first and the hits follow. The two parts share no id as long as
// refreshListed() has run since either source changed.
QList<Article> DesktopWorkspaceShellState::listedArticles() const
{
    if (fullTextHits_.isEmpty())
        return visible_;
    QList<Article> listed = visible_;
    listed.reserve(visible_.size() + fullTextHits_.size());
    for (const ArticleSearchResult& hit : fullTextHits_)
        listed.append(hit.article);
    return listed;
}

void DesktopWorkspaceShellState::refreshListed()
{
    // The set is only filled when there are results to test against it; without results the loop
    // below has nothing to do.
    QSet<QString> visibleIds;
    if (!searchResults_.isEmpty()) {
        visibleIds.reserve(visible_.size());
        for (const Article& article : std::as_const(visible_))
            visibleIds.insert(article.id);
    }
    fullTextHits_.clear();
    for (const ArticleSearchResult& result : std::as_const(searchResults_)) {
        if (!visibleIds.contains(result.article.id))
            fullTextHits_.append(result);
    }
    // Comes last, because the selection tests its rows against the list that the lines above have
    // just settled.
    selection_->dropUnlisted();
}

void DesktopWorkspaceShellState::scheduleFullTextSearch()
{
    // Raised for a blank query too, so a search still running finds itself outdated. If "qt"
    // starts as generation 1 and "qt6" is typed before it ends, the counter stands at 2 and the
    // hits for "qt" are dropped.
    const quint64 generation = ++searchGeneration_;
    searchTimer_.reset();
    const QString query = query_.trimmed();
    if (query.isEmpty()) {
        searchResults_.clear();
        refreshListed();
        return;
    }
    // The hits of the previous query stay until the new ones arrive.
    searchTimer_ = deps_.clock->startTimer(
        kFullTextDelay, [this, generation, query] { runDetached(runFullTextSearch(generation, query)); });
}

// The query is taken by value, so the coroutine keeps its own copy across the wait while query_
// goes on changing.
QCoro::Task<> DesktopWorkspaceShellState::runFullTextSearch(quint64 generation, QString query)
{
    QList<ArticleSearchResult> results;
    try {
        QCoro::Task<QList<ArticleSearchResult>> searching = deps_.search->search(query);
        results = co_await boundTo(this, std::move(searching));
    } catch (const std::exception&) {
        logCaught(kSelectionTag, u"full-text search failed ("_s + query + u"): "_s,
                  {.level = LogLevel::Warn});
        // A failed search leaves the earlier hits listed and asks for no rebuild.
        co_return;
    }
    // A later query, or a blank one, has taken over.
    if (generation != searchGeneration_ || query_.trimmed() != query)
        co_return;
    searchResults_ = std::move(results);
    refreshListed();
    Q_EMIT changed();
}
