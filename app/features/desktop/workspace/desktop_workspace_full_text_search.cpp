/*
 * Searches the whole library for the typed query and keeps two lists: the results as they arrived,
 * and the hits, which are those results less the rows already listed. Each schedule or immediate
 * search takes a new generation number, and run stores an answer only if its number is still the
 * latest and its query is still typed. After resultsArrived the hits are old until setVisible
 * derives them again.
 */
#include "app/features/desktop/workspace/desktop_workspace_full_text_search.h"

#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/utils/clock.h"
#include "app/features/desktop/workspace/desktop_workspace_host.h"
#include "app/features/library/library_search.h"

#include <QSet>

using namespace Qt::StringLiterals;

DesktopWorkspaceFullTextSearch::DesktopWorkspaceFullTextSearch(DesktopWorkspaceHost& host)
    : host_(host)
{}

DesktopWorkspaceFullTextSearch::~DesktopWorkspaceFullTextSearch() = default;

void DesktopWorkspaceFullTextSearch::schedule(const QString& query)
{
    // Raised for a blank query too, so that a search still running finds its number outdated and
    // drops its answer.
    const quint64 generation = ++generation_;
    // Typing "a" and, 100 ms later, "ab" searches only "ab", 250 ms after the first key.
    timer_.reset();
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        results_.clear();
        hits_.clear();
        return;
    }
    // The hits of the previous query stay until the new ones arrive.
    timer_ = host_.deps().clock->startTimer(
        kDelay, [this, generation, trimmed] { runDesktopWorkspaceTask(run(generation, trimmed)); });
}

void DesktopWorkspaceFullTextSearch::searchNow(const QString& query)
{
    runDesktopWorkspaceTask(run(++generation_, query.trimmed()));
}

void DesktopWorkspaceFullTextSearch::setVisible(const QList<Article>& visible)
{
    hits_.clear();
    if (results_.isEmpty())
        return;
    QSet<QString> visibleIds;
    visibleIds.reserve(visible.size());
    for (const Article& article : visible)
        visibleIds.insert(article.id);
    // results_ is kept whole, so an article the filter stops listing can return as a hit without a
    // new search.
    for (const ArticleSearchResult& result : std::as_const(results_)) {
        if (!visibleIds.contains(result.article.id))
            hits_.append(result);
    }
}

void DesktopWorkspaceFullTextSearch::replaceRow(const Article& article)
{
    // Only results_ is updated; the hits show the newer version after the next setVisible.
    for (ArticleSearchResult& result : results_) {
        if (result.article.id == article.id)
            result.article = article;
    }
}

QCoro::Task<> DesktopWorkspaceFullTextSearch::run(quint64 generation, QString query)
{
    QList<ArticleSearchResult> results;
    try {
        QCoro::Task<QList<ArticleSearchResult>> searching = host_.deps().search->search(query);
        results = co_await boundTo(this, std::move(searching));
    } catch (const std::exception&) {
        logCaught(kDesktopWorkspaceLogTag, u"full-text search failed ("_s + query + u"): "_s,
                  {.level = LogLevel::Warn});
        co_return;
    }
    // A later query, or a blank one, has taken over.
    if (generation != generation_ || host_.query().trimmed() != query)
        co_return;
    // Stored before the signal, so a setVisible called in answer to it works on the new results.
    results_ = std::move(results);
    Q_EMIT resultsArrived();
}
