// The workspace's full-text hits of the article search below the filter's matches, and the rows
// selected together (Shift/Ctrl-click) with the batch delete they lead to.

#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/library_search.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/library/widgets/article_delete_sheet.h"

#include <QPointer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kSelectionTag = u"DesktopWorkspace"_s;

QCoro::Task<DesktopDeleteChoice> askBatchDelete(const DesktopWorkspaceDeps& deps, QWidget* context, int count)
{
    if (deps.screens->confirmBatchDelete) {
        QCoro::Task<DesktopDeleteChoice> asking = deps.screens->confirmBatchDelete(context, count);
        co_return co_await std::move(asking);
    }
    QCoro::Task<ArticleDeleteDecision> asking = showBatchArticleDeleteSheet(context, count);
    co_return desktopDeleteChoiceOf(co_await std::move(asking));
}

} // namespace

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
    selection_->dropUnlisted();
}

void DesktopWorkspaceShellState::scheduleFullTextSearch()
{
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

QCoro::Task<> DesktopWorkspaceShellState::runFullTextSearch(quint64 generation, QString query)
{
    QList<ArticleSearchResult> results;
    try {
        QCoro::Task<QList<ArticleSearchResult>> searching = deps_.search->search(query);
        results = co_await boundTo(this, std::move(searching));
    } catch (const std::exception&) {
        logCaught(kSelectionTag, u"full-text search failed ("_s + query + u"): "_s,
                  {.level = LogLevel::Warn});
        co_return;
    }
    // A later query, or a blank one, has taken over.
    if (generation != searchGeneration_ || query_.trimmed() != query)
        co_return;
    searchResults_ = std::move(results);
    refreshListed();
    Q_EMIT changed();
}

QCoro::Task<> DesktopWorkspaceShellState::deleteSelection()
{
    if (!section_.isLibraryView())
        co_return;
    const QStringList& together = selection_->multiSelection();
    if (together.size() >= 2) {
        QList<Article> chosen;
        for (const Article& article : listedArticles()) {
            if (together.contains(article.id))
                chosen.append(article);
        }
        co_await deleteTogether(std::move(chosen));
        co_return;
    }
    if (const std::optional<Article> selected = selectedArticle(); selected && isListed(selected->id))
        co_await deleteArticle(*selected);
}

QCoro::Task<> DesktopWorkspaceShellState::deleteFromList(Article article)
{
    const QStringList& together = selection_->multiSelection();
    if (together.size() >= 2 && together.contains(article.id)) {
        co_await deleteSelection();
        co_return;
    }
    co_await deleteArticle(std::move(article));
}

QCoro::Task<> DesktopWorkspaceShellState::deleteTogether(QList<Article> articles)
{
    QPointer<DesktopWorkspaceShellState> self = this;
    const int count = int(articles.size());
    QCoro::Task<DesktopDeleteChoice> asking = askBatchDelete(deps_, context_, count);
    const DesktopDeleteChoice choice = co_await std::move(asking);
    if (choice == DesktopDeleteChoice::Cancel || !self)
        co_return;
    ArticleRepository& repository = *deps_.repository;
    RecycleBin& bin = *deps_.recycleBin;
    const bool recycle = choice == DesktopDeleteChoice::Recycle;
    for (const Article& article : std::as_const(articles)) {
        bool failed = false;
        try {
            QCoro::Task<> deleting = recycle ? repository.deleteArticle(article.id) : bin.purge(article.id);
            co_await std::move(deleting);
        } catch (const std::exception&) {
            logCaught(kSelectionTag, u"batch delete failed ("_s + article.id + u")"_s);
            failed = true;
        }
        if (!self)
            co_return;
        if (failed) {
            // What went before stays gone; the list shows what is left.
            showToast(u"删除失败，请重试"_s);
            co_await reload();
            co_return;
        }
    }
    selection_->clearMultiSelection();
    const QString shown = QString::number(count);
    showToast(recycle ? u"已将 "_s + shown + u" 篇文章移入回收站"_s
                      : u"已彻底删除 "_s + shown + u" 篇文章"_s);
    co_await reload();
}
